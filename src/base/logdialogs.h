#pragma once

#include "base/dialogs.h"
#include "base/log.h"

// Messages that go to the log instead of a box: for work nobody asked for at that moment
// (the send of stored punches when the network comes back), which must not pop up boxes.
// A question is answered No.
class LogDialogs final : public Dialogs {
public:
    explicit LogDialogs(Log &log) : m_log(log) { }
    QCoro::Task<> showMessage(QString text) override
    {
        write(text);
        co_return;
    }
    QCoro::Task<bool> confirm(QString text) override
    {
        write(text);
        co_return false;
    }
    void write(const QString &text)
    {
        m_log.MemoAdd(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

private:
    Log &m_log;
};
