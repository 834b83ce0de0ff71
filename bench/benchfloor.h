#pragma once

#include "booking/buchrec.h"
#include "booking/punchsender.h"
#include "countingvfs.h"
#include "server/serverlink.h"
#include "store/database.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

// The floors the punch benchmarks are measured against: what the same work costs at the least
// on this machine, in the same run, through the same server and on the same disk.
namespace Floor {

// One-row commits into a file of its own in `folder`, opened like the app's database and kept
// open, as the app keeps its own. They also check the counting VFS: it must see exactly the
// commits made here.
class Commits {
public:
    explicit Commits(const QString &folder)
        : m_db(QStringLiteral("floor")), m_path(folder + QStringLiteral("/floor.s3db"))
    {
        m_ok = m_db.open(m_path)
            && m_db.run(QStringLiteral(
                "create table if not exists F (LNR integer primary key, ZEIT text)"));
        m_countedBefore = CountingVfs::commits(m_path);
    }

    // Whether the counting VFS counted one commit for each commit made here so far, and at
    // least one was made: the commit counters of the benchmarks count what they claim.
    [[nodiscard]] bool countedAsMade() const
    {
        return m_made > 0 && CountingVfs::commits(m_path) - m_countedBefore == m_made;
    }

    // n commits; nanoseconds in all, -1 when the file cannot be used.
    qint64 run(int n)
    {
        if (!m_ok)
            return -1;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) {
            if (!m_db.run(QStringLiteral("insert into F (ZEIT) values (?)"),
                    {QStringLiteral("2024-12-09 08:00:00")}))
                return -1;
            ++m_made;
        }
        return t.nsecsElapsed();
    }

private:
    Database m_db;
    QString m_path;
    bool m_ok = false;
    long long m_made = 0;
    long long m_countedBefore = 0;
};

// n SavePunch calls straight through the request layer (the server's own commit included).
// Nanoseconds in all; -1 when one is not answered with "OK_".
inline qint64 savePunches(ServerLink &link, int n)
{
    Buchrec punch;
    punch.Zeit = DayTime::fromDateTime(QDateTime(QDate(2024, 12, 9), QTime(8, 0)));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        if (!QCoro::waitFor(link.call(QString::fromLatin1(ServerFunction::SavePunch),
                                PunchSender::savePunchArguments(link.kennungArg(), punch)))
                 .ok())
            return -1;
    }
    return t.nsecsElapsed();
}

// One getTime call. Nanoseconds; -1 when not answered.
inline qint64 serverTime(ServerLink &link)
{
    QElapsedTimer t;
    t.start();
    if (!QCoro::waitFor(link.call(QString::fromLatin1(ServerFunction::GetTime))).ok())
        return -1;
    return t.nsecsElapsed();
}

} // namespace Floor
