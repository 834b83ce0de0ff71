#pragma once

#include <QString>

// Where the menu entry keeps the database: the user's data folder ($XDG_DATA_HOME/vyapp, by
// default ~/.local/share/vyapp), not the home folder the menu starts the app in.
namespace DataFolder {

[[nodiscard]] QString path();

// Moves a database left in `fromDir` (VYAPP.s3db with its -wal and -shm, which may hold the
// last commits) into `toDir`, so no waiting punch is stranded there. Called under the lock of
// the new place; nothing moves when `toDir` has a database already, when another app holds the
// old one, or when the folders are the same. The log line that says what happened; empty when
// there was nothing to move.
[[nodiscard]] QString moveOldDatabase(const QString &fromDir, const QString &toDir);

} // namespace DataFolder
