/*
 * Owns a single-shot, one-second booking-reset timer; once attached, it turns the position sensor
 * off and runs every registered area reset when the timer fires.
 */
#include "booking/bookingreset.h"

#include "booking/positiontracker.h"

#include <QTimer>

BookingReset::BookingReset(PositionTracker &position, QObject *parent)
    : QObject(parent), m_position(position), m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
}

void BookingReset::attach()
{
    if (m_attached)
        return;
    // Connected only once, guarded by m_attached; a second connection would run every reset twice
    // per timeout.
    connect(m_timer, &QTimer::timeout, this, &BookingReset::Timer1Timer);
    m_attached = true;
}

void BookingReset::Timer1Timer()
{
    m_position.setSensorActive(false);
    m_timer->stop();
    for (const auto &reset : m_resets)
        reset();
}
