#pragma once

#include <QDateTime>

// "Now" for the whole app. Tests replace it with a fixed clock.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime t = {}) : m_now(std::move(t)) { }
    void set(const QDateTime &t) { m_now = t; }
    [[nodiscard]] QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};
