#pragma once

#include <QCoroTask>
#include <QString>

// The one way the app shows a message box or asks a question. The window uses message
// boxes; the self-test prints the texts; tests record them.
//
// Both are awaited: the caller resumes when the box is closed (an answer for a question), and
// the window keeps answering meanwhile; nothing runs a local event loop. A caller resumed
// after a box must check that it still exists, as after any wait. Once the end of the app has
// begun (Ending::begun()), a box or question asked for is not shown and its caller is never
// resumed; nor is the caller of a box still open then.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual QCoro::Task<> showMessage(QString text) = 0;
    virtual QCoro::Task<bool> confirm(QString text) = 0;
};
