#include "server/networkwatch.h"

NetworkWatch::NetworkWatch(QObject *parent) : QObject(parent)
{
}

bool NetworkWatch::watchPlatform()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return false;
    m_last = info->reachability();
    connect(
        info, &QNetworkInformation::reachabilityChanged, this, &NetworkWatch::reportReachability);
    return true;
}

void NetworkWatch::reportReachability(QNetworkInformation::Reachability reachability)
{
    const bool wasDown = m_last == QNetworkInformation::Reachability::Disconnected;
    m_last = reachability;
    if (wasDown && reachability != QNetworkInformation::Reachability::Disconnected)
        Q_EMIT reachableAgain();
}
