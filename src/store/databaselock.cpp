#include "store/databaselock.h"

DatabaseLock::DatabaseLock(const QString &databasePath)
    : m_path(databasePath + QStringLiteral(".lock")), m_lock(m_path)
{
    // Only a lock whose process is gone is stale: an app left running for days keeps it.
    m_lock.setStaleLockTime(0);
}

DatabaseLock::Outcome DatabaseLock::tryLock()
{
    if (m_lock.tryLock(0))
        return Outcome::Taken;
    if (m_lock.error() != QLockFile::LockFailedError)
        return Outcome::Unavailable;
    qint64 pid = 0;
    QString host;
    QString app;
    if (m_lock.getLockInfo(&pid, &host, &app))
        m_holder = QStringLiteral("process %1 on %2").arg(pid).arg(host);
    return Outcome::HeldByAnother;
}
