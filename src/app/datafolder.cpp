/*
 * Names the user's data folder for the database and moves a database left elsewhere into it, with
 * its -wal and -shm files, while holding the old file's lock.
 */
#include "app/datafolder.h"

#include "store/databaselock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace DataFolder {

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/vyapp");
}

QString moveOldDatabase(const QString &fromDir, const QString &toDir)
{
    const QString name = QStringLiteral("VYAPP.s3db");
    const QString from = QDir(fromDir).filePath(name);
    const QString to = QDir(toDir).filePath(name);
    // Nothing is moved when there is no old file or when both paths resolve to the same file.
    if (!QFileInfo::exists(from)
        || QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return {};
    if (QFileInfo::exists(to))
        return QStringLiteral("kept@start ") + from;
    DatabaseLock old(from);
    // A lock not taken means another instance uses the old database, so it stays where it is.
    if (old.tryLock() != DatabaseLock::Outcome::Taken)
        return QStringLiteral("kept@start ") + from;
    // The log files first, the database last: a database never stands without its log.
    QStringList moved;
    // The empty suffix is the database itself, which comes last.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QString()}) {
        if (!QFileInfo::exists(from + suffix))
            continue;
        if (!QFile::rename(from + suffix, to + suffix)) {
            // Undoes the renames already done, for example the -wal, so the old folder is whole
            // again.
            for (const QString &back : moved)
                QFile::rename(to + back, from + back);
            return QStringLiteral("error@start not moved: ") + from;
        }
        moved << suffix;
    }
    return QStringLiteral("moved@start ") + from;
}

} // namespace DataFolder
