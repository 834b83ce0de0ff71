#pragma once

#include <QDateTime>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>

// A position source that delivers what the test hands it, at once, and counts its starts and
// stops. startError: the error it reports when started (AccessError, ClosedError).
class ScriptedSource final : public QGeoPositionInfoSource {
public:
    ScriptedSource() : QGeoPositionInfoSource(nullptr) { }
    int starts = 0;
    int stops = 0;
    Error startError = NoError;
    Error lastError = NoError;

    void deliver(double latitude, double longitude)
    {
        Q_EMIT positionUpdated(
            QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()));
    }
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override
    {
        return AllPositioningMethods;
    }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return lastError; }
    void startUpdates() override
    {
        ++starts;
        if (startError != NoError) {
            lastError = startError;
            Q_EMIT errorOccurred(startError);
        }
    }
    void stopUpdates() override { ++stops; }
    void requestUpdate(int) override { }
};
