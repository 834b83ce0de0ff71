/*
 * Wraps an optional position source that is made lazily from a factory, started and stopped with
 * the sensor state, and filters its fixes before passing them on. Each fix must have usable
 * coordinates and lie far enough from the last queued fix; it is then posted to the event loop
 * tagged with the current generation. dropQueued() bumps that generation, so any fix posted
 * earlier is discarded when it finally runs. Replacing the source, switching off and holding fixes
 * all drop queued fixes.
 */
#include "booking/positiontracker.h"

#include "base/log.h"
#include "booking/buchrec.h"

#include <QFile>
#include <QGeoPositionInfo>
#include <QNmeaPositionInfoSource>
#include <cmath>
#include <utility>

PositionTracker::PositionTracker(Log &log, QObject *parent) : QObject(parent), m_log(log)
{
}

PositionTracker::~PositionTracker() = default;

void PositionTracker::setSourceFactory(std::function<QGeoPositionInfoSource *()> make)
{
    // The old source is deleted and its queued fixes dropped first: setSource() clears
    // m_makeSource, so the new factory must be stored after this call.
    setSource(nullptr);
    m_makeSource = std::move(make);
    if (m_active)
        makeSource();
}

void PositionTracker::makeSource() const
{
    if (!m_makeSource)
        return;
    // The factory is taken out before it runs, so it runs at most once even if make() leads back
    // here.
    const auto make = std::exchange(m_makeSource, nullptr);
    // Asking for the name of a source not yet made makes it: the same tracker, state and all.
    const_cast<PositionTracker *>(this)->setSource(make());
}

void PositionTracker::setSource(QGeoPositionInfoSource *source)
{
    m_makeSource = nullptr;
    // Passing the source already held does nothing; otherwise it would be deleted and then kept.
    if (source == m_source)
        return;
    if (m_source) {
        if (m_active)
            m_source->stopUpdates();
        delete m_source;
    }
    m_source = source;
    // Fixes queued from the old source are dropped, and distances are measured again from the last
    // fix passed on.
    dropQueued();
    if (!m_source)
        return;
    // From here the tracker owns the source: it goes with the tracker or with the next
    // setSource().
    m_source->setParent(this);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this,
        &PositionTracker::positionUpdated);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, &PositionTracker::sourceError);
    if (m_active)
        m_source->startUpdates();
}

QString PositionTracker::sourceName() const
{
    makeSource();
    if (!m_source)
        return QStringLiteral("none");
    const QString name = m_source->sourceName();
    if (!name.isEmpty())
        return name;
    return qobject_cast<QNmeaPositionInfoSource *>(m_source) ? QStringLiteral("nmea")
                                                             : QStringLiteral("unnamed");
}

void PositionTracker::setSensorActive(bool on)
{
    if (on == m_active)
        return;
    if (on)
        makeSource(); // before the state changes: setSource() then starts nothing
    m_active = on;
    if (!on) {
        dropQueued();
        if (m_source)
            m_source->stopUpdates();
        return;
    }
    if (!m_source) {
        // A factory that made nothing leaves m_source null; the sensor counts as on, but no fix
        // arrives.
        reportOnce(QStringLiteral("keine Positionsquelle"));
        return;
    }
    // A source may deliver its first fix, or fail, inside this call.
    m_source->startUpdates();
}

void PositionTracker::holdFixes(bool held)
{
    m_held = held;
    if (held)
        dropQueued();
}

bool PositionTracker::isUsable(const QGeoCoordinate &c)
{
    const double lat = c.latitude();
    const double lon = c.longitude();
    return c.isValid() && std::isfinite(lat) && std::isfinite(lon) && lat >= -90 && lat <= 90
        && lon >= -180 && lon <= 180;
}

void PositionTracker::positionUpdated(const QGeoPositionInfo &info)
{
    if (!m_active || m_held)
        return;
    const QGeoCoordinate c = info.coordinate();
    if (!isUsable(c))
        return;
    // The distance is taken from the last queued fix, not the last passed one, so a burst of fixes
    // 3 m apart queues only the first.
    if (m_lastQueued.isValid() && m_lastQueued.distanceTo(c) < MinDistanceMetres)
        return;
    m_lastQueued = c;
    const quint64 generation = m_generation;
    const Location next{c.latitude(), c.longitude()};
    QMetaObject::invokeMethod(
        this,
        [this, generation, next, c] {
            // A switch-off, a hold or a new source between posting and running bumps m_generation,
            // and this fix is dropped.
            if (generation != m_generation || !m_active || m_held)
                return;
            m_lastPassed = c;
            Q_EMIT locationChanged(next);
        },
        Qt::QueuedConnection);
}

void PositionTracker::dropQueued()
{
    ++m_generation;
    // Example: A is passed, then B, 10 m from A, is queued and dropped; a later fix 3 m from B but
    // 8 m from A still passes, because it is compared with A.
    m_lastQueued = m_lastPassed;
}

void PositionTracker::sourceError(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        reportOnce(QStringLiteral("kein Zugriff auf ") + sourceName());
        break;
    case QGeoPositionInfoSource::ClosedError:
        reportOnce(sourceName() + QStringLiteral(" geschlossen"));
        break;
    default:
        break; // no fix for a while, or nothing at all: Location simply stays
    }
}

void PositionTracker::reportOnce(const QString &why)
{
    if (m_reported)
        return;
    // m_reported is never cleared here, so only the first reason in the tracker's life reaches the
    // log.
    m_reported = true;
    m_log.MemoAdd(QStringLiteral("error@LS1 ") + why + QStringLiteral(": Position 0, 0"));
}

QGeoPositionInfoSource *PositionTracker::createSource(const QString &nmeaFile)
{
    if (nmeaFile.isEmpty())
        return QGeoPositionInfoSource::createDefaultSource(nullptr);
    // The source has no parent yet; setSource() gives it one, and the file, parented to the
    // source, goes with it.
    auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
    // The source opens the file when it starts; one that cannot be opened reports AccessError.
    source->setDevice(new QFile(nmeaFile, source));
    return source;
}

QString PositionTracker::stateText() const
{
    // The coordinates come from m_location, not from the last fix, and asking for the source's
    // name runs a waiting factory.
    return QStringLiteral("%1 %2 | sensor %3 | %4")
        .arg(FormatCoord(m_location.latitude), FormatCoord(m_location.longitude),
            m_active ? QStringLiteral("on") : QStringLiteral("off"), sourceName());
}
