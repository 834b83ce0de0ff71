#pragma once

#include <QStringList>

// The identifier, the name, the server and the waiting punches are personal data: every file
// and folder the app makes is for its user alone (files 0600, folders 0700), whatever the umask
// it was started with.
namespace PrivateFiles {

// Sets the process's umask so that what it creates from now on is private (Unix).
void restrictNewFiles();
// Files an older version left readable by others (0644) become 0600; missing ones are passed
// over. The paths that could not be changed.
QStringList tighten(const QStringList &paths);

} // namespace PrivateFiles
