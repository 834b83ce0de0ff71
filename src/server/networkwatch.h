#pragma once

#include "server/platformnetwork.h"

#include <QObject>

// Tells when the network comes back: reachableAgain() on a change from "disconnected" to any
// other state. It listens to the platform's network information when a backend loads; tests
// report the states themselves.
class NetworkWatch : public QObject {
    Q_OBJECT
public:
    explicit NetworkWatch(QObject *parent = nullptr);

    // Listens to the platform from now on; false when no backend could be loaded.
    bool watchPlatform();

public Q_SLOTS:
    void reportReachability(Reachability reachability);

Q_SIGNALS:
    void reachableAgain();

private:
    Reachability m_last = Reachability::Unknown;
};
