#pragma once

#include <QObject>
#include <functional>

class PositionTracker;
class QTimer;

// The booking-reset timer Timer1: every preparation and booking on the first and the project
// tab restarts it; when it fires, the position sensor goes off and every booking area returns
// to its idle state together. Each tab registers how it resets its own area.
class BookingReset : public QObject {
    Q_OBJECT
public:
    explicit BookingReset(PositionTracker &position, QObject *parent = nullptr);

    [[nodiscard]] QTimer &timer() { return *m_timer; }
    void addArea(std::function<void()> reset) { m_resets.push_back(std::move(reset)); }

    // Hooks the handler to the timer; done once, as the last step of the start-up.
    void attach();
    [[nodiscard]] bool isAttached() const { return m_attached; }

public Q_SLOTS:
    void Timer1Timer();

private:
    PositionTracker &m_position;
    QTimer *m_timer = nullptr;
    std::vector<std::function<void()>> m_resets;
    bool m_attached = false;
};
