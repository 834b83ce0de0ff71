#pragma once

#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QObject>
#include <QString>
#include <functional>

class Log;

// The last known position of the device; latitude and longitude both 0 until one arrives.
struct Location {
    double latitude = 0;
    double longitude = 0;
};

// The position sensor LS1 and the last position it delivered.
//
// The sensor runs only while a punch is being prepared on the first tab with "Location
// enabled": the preparation switches it on, a booking and the booking reset switch it off.
// It owns an optional platform source (none, the platform's default, or an NMEA file); without
// one, or when the platform refuses access, nothing waits and nothing is shown: Location keeps
// its last value and punches carry it. The reason is logged once per run, so the admin can see
// why punches carry 0, 0.
//
// A fix is passed on as locationChanged() only when its coordinate is valid (a NaN or an
// out-of-range value would go to the server as "nan" and into the offline table as NULL) and
// it lies at least MinDistanceMetres from the last fix passed on. It is passed on queued:
// a source may deliver its first fix inside startUpdates(), that is inside the preparation
// that switched it on, and the handler prepares the punch again. Switching the sensor off
// drops the fixes still queued, and while fixes are held (a punch on its way) every fix is
// dropped: no fix may turn a booked area back into a bookable preview.
//
// location() is only written through setLocation(), by the position handler and by tests.
class PositionTracker : public QObject {
    Q_OBJECT
public:
    explicit PositionTracker(Log &log, QObject *parent = nullptr);
    ~PositionTracker() override;

    static constexpr double MinDistanceMetres = 5.0;

    [[nodiscard]] Location location() const { return m_location; }
    // Sets the position without any notification.
    void setLocation(const Location &l) { m_location = l; }

    // Takes the source (and deletes the one it had); nullptr: no position source.
    void setSource(QGeoPositionInfoSource *source);
    // The source is made by `make` when it is first needed: when the sensor is first switched
    // on, or its name is asked. The platform's source loads a plugin and talks to the location
    // service, which a start without a prepared punch does not need.
    void setSourceFactory(std::function<QGeoPositionInfoSource *()> make);
    [[nodiscard]] QGeoPositionInfoSource *source() const { return m_source; }
    // The source's name ("geoclue2", "nmea"), or "none".
    [[nodiscard]] QString sourceName() const;

    // Starts or stops the source; only a change of state reaches it. Off drops queued fixes.
    void setSensorActive(bool on);
    [[nodiscard]] bool sensorActive() const { return m_active; }

    // While held, fixes are dropped, those already queued included.
    void holdFixes(bool held);
    [[nodiscard]] bool fixesHeld() const { return m_held; }

    // Whether a fix may be used: a finite coordinate within -90..90 and -180..180.
    [[nodiscard]] static bool isUsable(const QGeoCoordinate &c);

    // The source of this run: an NMEA file replayed in simulation mode when one is named
    // (real-time mode on a file delivers nothing), otherwise the platform's default source,
    // which may be nullptr.
    [[nodiscard]] static QGeoPositionInfoSource *createSource(const QString &nmeaFile);

    // "Location: lat lon | sensor on/off | source", for the self-test's state dump.
    [[nodiscard]] QString stateText() const;

Q_SIGNALS:
    // A new usable position, far enough from the last one; always delivered queued.
    void locationChanged(const Location &location);

private:
    void positionUpdated(const QGeoPositionInfo &info);
    void sourceError(QGeoPositionInfoSource::Error error);
    void dropQueued();
    void reportOnce(const QString &why);
    void makeSource() const;

    Log &m_log;
    QGeoPositionInfoSource *m_source = nullptr;
    mutable std::function<QGeoPositionInfoSource *()> m_makeSource; // until it has run
    Location m_location;
    QGeoCoordinate m_lastPassed; // the last fix passed on, for the distance
    QGeoCoordinate m_lastQueued; // the last fix queued (passed on once the queue runs)
    quint64 m_generation = 0; // a queued fix of an older generation is dropped
    bool m_active = false;
    bool m_held = false;
    bool m_reported = false;
};
