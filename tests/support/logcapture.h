#pragma once

#include <QStringList>
#include <QtGlobal>

// Captures the debug-log lines of the category "vyapp" while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    [[nodiscard]] QStringList lines() const;
    void clear();

private:
    QtMessageHandler m_previous = nullptr;
};
