/*
 * Keeps the app's files private to its user: on Unix, new files get no group or other permissions,
 * and existing regular files are cut back to owner read and write, returning the paths that could
 * not be changed.
 */
#include "app/privatefiles.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace PrivateFiles {

void restrictNewFiles()
{
#ifdef Q_OS_UNIX
    ::umask(S_IRWXG | S_IRWXO);
#endif
}

QStringList tighten(const QStringList &paths)
{
    QStringList failed;
    constexpr auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile() || info.isSymLink())
            continue;
        // Skip the file when it has no bit beyond read and write for its owner: a 0644 file
        // carries group and other read, so it becomes 0600.
        if ((info.permissions() & ~(owner | QFileDevice::ReadUser | QFileDevice::WriteUser)) == 0)
            continue;
        if (!QFile::setPermissions(path, owner))
            failed << path;
    }
    return failed;
}

} // namespace PrivateFiles
