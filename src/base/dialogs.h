#pragma once

#include <QString>

// The one way the app shows a message box or asks a question. The window uses message
// boxes; the self-test prints the texts; tests record them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(const QString &text) = 0;
    [[nodiscard]] virtual bool confirm(const QString &text) = 0;
};
