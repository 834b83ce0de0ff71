#pragma once

#include <QString>

// A thin SQLite VFS over the default one that counts disk syncs per file. Registered as the
// default VFS, it sees every connection of the process (QSQLITE uses the system libsqlite3),
// so the in-process demo server's syncs are counted too, but under its own file names.
//
// A sync counts each xSync call, plus the folder sync that the unix VFS adds to the first
// xSync of a newly created journal or write-ahead log (so a rollback-journal commit counts as
// four: journal twice, the folder, the database).
namespace CountingVfs {

// Registers the VFS as the default, once. False when SQLite has no default VFS to wrap.
bool install();

// Syncs of every file whose path begins with pathPrefix (the database, its -journal, -wal),
// since the start of the process.
long long syncs(const QString &pathPrefix);

} // namespace CountingVfs
