/*
 * Wraps SQLite's default VFS in one that forwards every call to it and tallies, per file path,
 * disk syncs and write-ahead-log commits. install() saves the inner VFS and registers the outer
 * one as the new default. xOpen lays a File header in front of the inner file, in the one block
 * SQLite allocates, and records the path and the journal and log flags. It then picks the method
 * table that matches the inner file's version. xWrite notes a commit mark in a frame header, xSync
 * books syncs and pending commits under a mutex, and countsOf adds the map up by path prefix for
 * syncs() and commits().
 */
#include "countingvfs.h"

#include <QFileInfo>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <string>

namespace {

// Guards counts: connections on any thread sync through the same map.
std::mutex countsMutex;
struct Counts {
    long long syncs = 0;
    long long commits = 0;
};
// operator[] in count creates a zeroed entry on a path's first sync.
std::map<std::string, Counts> counts; // file path -> its syncs and commits

// Null until install() succeeds; non-null also tells install() that the work is done.
sqlite3_vfs *inner = nullptr;
// Static storage: SQLite keeps the pointer given to sqlite3_vfs_register, so this object must
// outlive every connection.
sqlite3_vfs outer;

// xSync passes commits as a bool, so each call adds 0 or 1 commits.
void count(const std::string &name, long long syncs, long long commits = 0)
{
    const std::lock_guard<std::mutex> lock(countsMutex);
    Counts &c = counts[name];
    c.syncs += syncs;
    c.commits += commits;
}

// The write-ahead log's frame header: page number, then the database's size in pages after
// the commit for a transaction's last frame, zero for the others (both big-endian).
constexpr int WalFrameHeader = 24;
// Size of the log's own header: frames start at byte 32, so a write at a lower offset is never a
// frame header.
constexpr long long WalHeader = 32;

// Our file: the inner VFS's file lives right behind it, in the same allocation.
struct File {
    // Must stay first: SQLite hands the outer methods a sqlite3_file pointer, which is cast back
    // to File.
    sqlite3_file base;
    // Points at file + 1, the bytes that szOsFile reserved for the inner VFS's file.
    sqlite3_file *real;
    // A pointer, not a std::string: SQLite hands over raw memory with no constructor run, so xOpen
    // allocates the name and xClose frees it.
    std::string *name;
    bool folderSyncPending; // a new journal or log: its first sync also syncs the folder
    bool wal; // a write-ahead log
    bool commitPending; // a frame with the commit mark was written since the last sync
};

sqlite3_file *real(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f)->real;
}

int xClose(sqlite3_file *f)
{
    auto *file = reinterpret_cast<File *>(f);
    // The inner file is closed only if it was opened; the name is freed either way.
    const int rc = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
    delete file->name;
    file->name = nullptr;
    return rc;
}
int xRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 off)
{
    return real(f)->pMethods->xRead(real(f), buf, n, off);
}
int xWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 off)
{
    auto *file = reinterpret_cast<File *>(f);
    const int rc = file->real->pMethods->xWrite(file->real, buf, n, off);
    // Pages are at least 512 bytes, so a 24-byte write past the log's header is a frame header.
    if (rc == SQLITE_OK && file->wal && n == WalFrameHeader && off >= WalHeader) {
        const auto *b = static_cast<const unsigned char *>(buf);
        // Bytes 4 to 7 hold the size after the commit; ORing them is nonzero exactly when that
        // value is. For example, 00 00 00 05 marks a commit that leaves 5 pages.
        if (b[4] | b[5] | b[6] | b[7])
            file->commitPending = true;
    }
    return rc;
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file *f, int flags)
{
    auto *file = reinterpret_cast<File *>(f);
    const int rc = file->real->pMethods->xSync(file->real, flags);
    // A sync counts even when it fails. The first sync of a new journal counts 2 (the file and its
    // folder) and later ones count 1. A commit is booked only when the sync succeeded.
    count(*file->name, file->folderSyncPending ? 2 : 1, file->commitPending && rc == SQLITE_OK);
    file->folderSyncPending = false;
    if (rc == SQLITE_OK)
        file->commitPending = false;
    return rc;
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file *f, sqlite3_int64 off, int n, void **out)
{
    return real(f)->pMethods->xFetch(real(f), off, n, out);
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 off, void *p)
{
    return real(f)->pMethods->xUnfetch(real(f), off, p);
}

// One method table per version the inner files use (the unix VFS: 3).
sqlite3_io_methods methodsFor(int version)
{
    // Zeroed first, so a version 1 table leaves the shm and fetch slots null; SQLite uses only the
    // slots that iVersion declares.
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = xClose;
    m.xRead = xRead;
    m.xWrite = xWrite;
    m.xTruncate = xTruncate;
    m.xSync = xSync;
    m.xFileSize = xFileSize;
    m.xLock = xLock;
    m.xUnlock = xUnlock;
    m.xCheckReservedLock = xCheckReservedLock;
    m.xFileControl = xFileControl;
    m.xSectorSize = xSectorSize;
    m.xDeviceCharacteristics = xDeviceCharacteristics;
    if (version >= 2) {
        m.xShmMap = xShmMap;
        m.xShmLock = xShmLock;
        m.xShmBarrier = xShmBarrier;
        m.xShmUnmap = xShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = xFetch;
        m.xUnfetch = xUnfetch;
    }
    return m;
}

// Built once at static initialisation; each open file points at one of these for its whole life.
const sqlite3_io_methods methods1 = methodsFor(1);
const sqlite3_io_methods methods2 = methodsFor(2);
const sqlite3_io_methods methods3 = methodsFor(3);

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *file = reinterpret_cast<File *>(f);
    // Stays null unless the open succeeds, which tells SQLite there is nothing to close.
    file->base.pMethods = nullptr;
    // The space for the inner file is reserved by szOsFile.
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->real->pMethods = nullptr;
    file->name = nullptr;
    file->wal = false;
    file->commitPending = false;
    const int rc = inner->xOpen(inner, name, file->real, flags, outFlags);
    // On failure, or when the inner VFS opened no file, no name is allocated and the outer methods
    // stay unset.
    if (rc != SQLITE_OK || !file->real->pMethods)
        return rc;
    // A null name, as for a temporary file, is stored as an empty string, so all such files share
    // one entry.
    file->name = new std::string(name ? name : "");
    const bool journal
        = flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL);
    // Only a newly created main journal, log or super journal owes a folder sync; the database
    // file never does.
    file->folderSyncPending = journal && (flags & SQLITE_OPEN_CREATE);
    file->wal = flags & SQLITE_OPEN_WAL;
    const int version = file->real->pMethods->iVersion;
    // The table follows the inner file's version: 3 or more gets methods3, 2 gets methods2, and
    // anything lower gets methods1.
    file->base.pMethods = version >= 3 ? &methods3 : version == 2 ? &methods2 : &methods1;
    return rc;
}

int xDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    // A delete that syncs the folder counts as one sync of the deleted file's path.
    if (syncDir && name)
        count(name, 1);
    return inner->xDelete(inner, name, syncDir);
}
int xAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return inner->xAccess(inner, name, flags, out);
}
int xFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return inner->xFullPathname(inner, name, n, out);
}
void *xDlOpen(sqlite3_vfs *, const char *name)
{
    return inner->xDlOpen(inner, name);
}
void xDlError(sqlite3_vfs *, int n, char *msg)
{
    inner->xDlError(inner, n, msg);
}
void (*xDlSym(sqlite3_vfs *, void *h, const char *sym))(void)
{
    return inner->xDlSym(inner, h, sym);
}
void xDlClose(sqlite3_vfs *, void *h)
{
    inner->xDlClose(inner, h);
}
int xRandomness(sqlite3_vfs *, int n, char *out)
{
    return inner->xRandomness(inner, n, out);
}
int xSleep(sqlite3_vfs *, int us)
{
    return inner->xSleep(inner, us);
}
int xCurrentTime(sqlite3_vfs *, double *out)
{
    return inner->xCurrentTime(inner, out);
}
int xGetLastError(sqlite3_vfs *, int n, char *out)
{
    return inner->xGetLastError(inner, n, out);
}
int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return inner->xCurrentTimeInt64(inner, out);
}

} // namespace

// A second call returns true at once, without registering again.
bool CountingVfs::install()
{
    if (inner)
        return true;
    // Makes sure the default VFS exists before it is looked up.
    sqlite3_initialize();
    inner = sqlite3_vfs_find(nullptr);
    if (!inner)
        return false;
    // Reset, so that slots not assigned below stay null; iVersion 2 declares members up to
    // xCurrentTimeInt64.
    outer = sqlite3_vfs{};
    outer.iVersion = 2;
    // Room for both headers. If the inner file needs 100 bytes, each outer file takes sizeof(File)
    // + 100.
    outer.szOsFile = int(sizeof(File)) + inner->szOsFile;
    outer.mxPathname = inner->mxPathname;
    outer.zName = "vycounting";
    outer.xOpen = xOpen;
    outer.xDelete = xDelete;
    outer.xAccess = xAccess;
    outer.xFullPathname = xFullPathname;
    outer.xDlOpen = xDlOpen;
    outer.xDlError = xDlError;
    outer.xDlSym = xDlSym;
    outer.xDlClose = xDlClose;
    outer.xRandomness = xRandomness;
    outer.xSleep = xSleep;
    outer.xCurrentTime = xCurrentTime;
    outer.xGetLastError = xGetLastError;
    outer.xCurrentTimeInt64 = xCurrentTimeInt64;
    // The 1 makes this VFS the default for every later open.
    return sqlite3_vfs_register(&outer, 1) == SQLITE_OK;
}

namespace {

// The counts of every file whose path begins with pathPrefix, added up.
Counts countsOf(const QString &pathPrefix)
{
    // SQLite names files by their full path; the folder may be reached through a link.
    const QFileInfo info(pathPrefix);
    const std::string absolute = info.absoluteFilePath().toStdString();
    // Empty when the path does not exist, and then it is skipped below.
    const std::string canonical = info.canonicalFilePath().toStdString();
    Counts total;
    const std::lock_guard<std::mutex> lock(countsMutex);
    for (const auto &[name, c] : counts) {
        // A prefix match: the database's path also matches its -journal and -wal files.
        if (name.rfind(absolute, 0) == 0 || (!canonical.empty() && name.rfind(canonical, 0) == 0)) {
            total.syncs += c.syncs;
            total.commits += c.commits;
        }
    }
    return total;
}

} // namespace

long long CountingVfs::syncs(const QString &pathPrefix)
{
    return countsOf(pathPrefix).syncs;
}

long long CountingVfs::commits(const QString &pathPrefix)
{
    return countsOf(pathPrefix).commits;
}
