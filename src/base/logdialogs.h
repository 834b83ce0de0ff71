#pragma once

#include "base/dialogs.h"
#include "base/log.h"

// Messages that go to the log instead of a box: for work nobody asked for at that moment
// (the send of stored punches when the network comes back), which must not pop up boxes.
// A question is answered No.
class LogDialogs final : public Dialogs {
public:
    explicit LogDialogs(Log &log) : m_log(log) { }
    void showMessage(const QString &text) override
    {
        m_log.MemoAdd(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    bool confirm(const QString &text) override
    {
        showMessage(text);
        return false;
    }

private:
    Log &m_log;
};
