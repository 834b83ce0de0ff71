/*
 * Remembers the last reachability and emits reachableAgain only on a step out of Disconnected;
 * watchPlatform seeds that state from the platform before subscribing to its changes.
 */
#include "server/networkwatch.h"

NetworkWatch::NetworkWatch(QObject *parent) : QObject(parent)
{
}

bool NetworkWatch::watchPlatform()
{
    PlatformNetwork *network = platformNetwork();
    if (!network)
        return false;
    m_last = network->reachability();
    network->watch(this, [this](Reachability r) { reportReachability(r); });
    return true;
}

void NetworkWatch::reportReachability(Reachability reachability)
{
    const bool wasDown = m_last == Reachability::Disconnected;
    m_last = reachability;
    if (wasDown && reachability != Reachability::Disconnected)
        Q_EMIT reachableAgain();
}
