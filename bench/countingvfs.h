#pragma once

#include <QString>

// A thin SQLite VFS over the default one that counts disk syncs and commits per file.
// Registered as the
// default VFS, it sees every connection of the process (QSQLITE uses the system libsqlite3),
// so the in-process demo server's syncs are counted too, but under its own file names.
//
// A sync counts each xSync call, plus the folder sync that the unix VFS adds to the first
// xSync of a newly created journal or write-ahead log (so a rollback-journal commit counts as
// four: journal twice, the folder, the database).
//
// A commit counts a transaction that reached the disk through a write-ahead log: SQLite
// writes each frame of the log as a 24-byte header and then the page, and the header of a
// transaction's last frame carries the database's size after the commit (zero in every other
// frame); the commit is on the disk with the next sync of the log. So one commit is one sync
// of a -wal file after at least one such header was written to it. A write transaction that
// changed no page writes no frame and is no commit here (it costs no sync either); syncs of
// the log without a new commit mark (a checkpoint, the header of a restarted log) are none.
// A file in rollback-journal mode shows no commits.
namespace CountingVfs {

// Registers the VFS as the default, once. False when SQLite has no default VFS to wrap.
bool install();

// Syncs of every file whose path begins with pathPrefix (the database, its -journal, -wal),
// since the start of the process.
long long syncs(const QString &pathPrefix);

// Commits to every file whose path begins with pathPrefix, since the start of the process.
long long commits(const QString &pathPrefix);

} // namespace CountingVfs
