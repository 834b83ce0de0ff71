#pragma once

#include <QObject>

// The last known position of the device; latitude and longitude both 0 until one arrives.
struct Location
{
    double latitude = 0;
    double longitude = 0;
};

// The position sensor. Punch preparation switches it on when "Location enabled" is set, a
// booking and the reset switch it off again.
class PositionTracker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] Location location() const { return m_location; }
    void setLocation(const Location &l)
    {
        m_location = l;
        Q_EMIT positionChanged();
    }

    // The sensor switches come with the position room; until then they only record the wish.
    void setSensorActive(bool on) { m_active = on; }
    [[nodiscard]] bool sensorActive() const { return m_active; }

Q_SIGNALS:
    void positionChanged();

private:
    Location m_location;
    bool m_active = false;
};
