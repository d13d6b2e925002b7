/*
 * Wraps SQLite's default file layer and counts, for each write-ahead log, the writes that no
 * successful sync has covered. install() registers the wrapper as the default; from then on
 * watchOpen puts a WatchFile in front of the real layer's file object, and the other callbacks
 * hand their calls through to it. watchWrite and watchSync keep the counters in g_logs under
 * g_mutex, and the public query functions read them by path. Databases opened before install()
 * stay on the old layer and are not counted.
 */
#include "support/SyncWatchVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {
struct LogState
{
    int unsynced = 0;
    int syncs = 0;
};

std::mutex g_mutex;
std::unordered_map<std::string, LogState> g_logs; // by the log's path
sqlite3_vfs *g_real = nullptr;
// 0 lets writes through; another value is the errno that watchWrite reports. Atomic, because
// SQLite may write from another thread than the one that calls refuseWrites.
std::atomic<int> g_refusal{0};
sqlite3_vfs g_vfs;

// Our part of a file, followed in the same block by the real layer's part.
struct WatchFile
{
    // Has to stay the first member: SQLite holds a sqlite3_file pointer to the block, and the
    // casts back to WatchFile rely on both having the same address.
    sqlite3_file base;
    sqlite3_file *real;
    const char *logPath; // set for a write-ahead log; SQLite keeps the name while open
};

sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<WatchFile *>(file)->real;
}

int watchClose(sqlite3_file *file)
{
    return real(file)->pMethods->xClose(real(file));
}
int watchRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}
int watchWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    // A refused write returns before the real layer is called, so nothing reaches the file and the
    // log's counter stays as it was.
    if (const int refusal = g_refusal.load()) {
        errno = refusal;
        return refusal == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    }
    const int rc = real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
    if (const char *path = reinterpret_cast<WatchFile *>(file)->logPath) {
        std::lock_guard lock(g_mutex);
        ++g_logs[path].unsynced;
    }
    return rc;
}
int watchTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    return real(file)->pMethods->xTruncate(real(file), size);
}
int watchSync(sqlite3_file *file, int flags)
{
    const char *path = reinterpret_cast<WatchFile *>(file)->logPath;
    int covered = 0;
    if (path) {
        std::lock_guard lock(g_mutex);
        // Read before the real sync starts, since a write that comes in while it runs may not be
        // covered by it.
        covered = g_logs[path].unsynced;
    }
    const int rc = real(file)->pMethods->xSync(real(file), flags);
    if (path && rc == SQLITE_OK) {
        std::lock_guard lock(g_mutex);
        LogState &state = g_logs[path];
        // Subtracts the number seen at the start instead of setting 0: with 3 writes before the
        // sync and 1 during it, 4 - 3 leaves 1 still unsynced. A failed sync changes neither
        // counter.
        state.unsynced -= covered;
        ++state.syncs;
    }
    return rc;
}
int watchFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}
int watchLock(sqlite3_file *file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}
int watchUnlock(sqlite3_file *file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}
int watchCheckReservedLock(sqlite3_file *file, int *out)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int watchFileControl(sqlite3_file *file, int op, void *arg)
{
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int watchSectorSize(sqlite3_file *file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}
int watchDeviceCharacteristics(sqlite3_file *file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
int watchShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, out);
}
int watchShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void watchShmBarrier(sqlite3_file *file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}
int watchShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}
int watchFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out)
{
    return real(file)->pMethods->xFetch(real(file), offset, amount, out);
}
int watchUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

// The entries are positional and have to follow the order of sqlite3_io_methods; version 3 is what
// tells SQLite that the shared-memory and fetch members are filled in.
const sqlite3_io_methods g_methods = {
    3,           watchClose,     watchRead,      watchWrite,           watchTruncate,
    watchSync,   watchFileSize,  watchLock,      watchUnlock,          watchCheckReservedLock,
    watchFileControl, watchSectorSize, watchDeviceCharacteristics, watchShmMap, watchShmLock,
    watchShmBarrier, watchShmUnmap, watchFetch,   watchUnfetch,
};

int watchOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *watch = reinterpret_cast<WatchFile *>(file);
    // The real layer's object begins right behind ours; install() asks for a block large enough
    // for both.
    watch->real = reinterpret_cast<sqlite3_file *>(watch + 1);
    // Other files, and a log opened without a name, get no path and are therefore not counted.
    watch->logPath = (flags & SQLITE_OPEN_WAL) && name ? name : nullptr;
    const int rc = g_real->xOpen(g_real, name, watch->real, flags, outFlags);
    // SQLite closes what has methods, also after a failed open.
    watch->base.pMethods = watch->real->pMethods ? &g_methods : nullptr;
    return rc;
}

int watchDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}
int watchAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_real->xAccess(g_real, name, flags, out);
}
int watchFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}
void *watchDlOpen(sqlite3_vfs *, const char *name)
{
    return g_real->xDlOpen(g_real, name);
}
void watchDlError(sqlite3_vfs *, int size, char *out)
{
    g_real->xDlError(g_real, size, out);
}
void (*watchDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_real->xDlSym(g_real, handle, symbol);
}
void watchDlClose(sqlite3_vfs *, void *handle)
{
    g_real->xDlClose(g_real, handle);
}
int watchRandomness(sqlite3_vfs *, int size, char *out)
{
    return g_real->xRandomness(g_real, size, out);
}
int watchSleep(sqlite3_vfs *, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}
int watchCurrentTime(sqlite3_vfs *, double *out)
{
    return g_real->xCurrentTime(g_real, out);
}
int watchGetLastError(sqlite3_vfs *, int size, char *out)
{
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}
int watchCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

LogState stateOf(const QString &databasePath)
{
    // The key has to be spelled as SQLite passed the log's name to watchOpen, so databasePath must
    // be the full path. A path that was never written or synced gives zeros, and the lookup adds
    // no entry.
    const std::string log = (databasePath + QStringLiteral("-wal")).toStdString();
    std::lock_guard lock(g_mutex);
    const auto it = g_logs.find(log);
    return it == g_logs.end() ? LogState() : it->second;
}
}

bool SyncWatchVfs::install()
{
    if (g_real)
        return true;
    // Looked up before registering: afterwards the default is g_vfs itself, and the forwarding
    // calls would end in endless recursion.
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real || g_real->iVersion < 2)
        return false;
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per open file: our part plus the real layer's.
    g_vfs.szOsFile = int(sizeof(WatchFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "syncwatch";
    g_vfs.xOpen = watchOpen;
    g_vfs.xDelete = watchDelete;
    g_vfs.xAccess = watchAccess;
    g_vfs.xFullPathname = watchFullPathname;
    g_vfs.xDlOpen = watchDlOpen;
    g_vfs.xDlError = watchDlError;
    g_vfs.xDlSym = watchDlSym;
    g_vfs.xDlClose = watchDlClose;
    g_vfs.xRandomness = watchRandomness;
    g_vfs.xSleep = watchSleep;
    g_vfs.xCurrentTime = watchCurrentTime;
    g_vfs.xGetLastError = watchGetLastError;
    g_vfs.xCurrentTimeInt64 = watchCurrentTimeInt64;
    return sqlite3_vfs_register(&g_vfs, 1) == SQLITE_OK;
}

int SyncWatchVfs::unsyncedLogWrites(const QString &databasePath)
{
    return stateOf(databasePath).unsynced;
}

int SyncWatchVfs::logSyncs(const QString &databasePath)
{
    return stateOf(databasePath).syncs;
}

void SyncWatchVfs::refuseWrites(int systemErrno)
{
    g_refusal = systemErrno;
}
