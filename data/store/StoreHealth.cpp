#include "data/store/StoreHealth.h"

#include "base/BroadcastNames.h"
#include "base/NotificationCenter.h"
#include "data/store/StoreLog.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>
#include <QVariantMap>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace {
QMutex g_mutex;
std::optional<StoreHealth::Trouble> g_first;
// From a refusal for want of room until room is seen again.
std::atomic<bool> g_heldForRoom{false};

// Less free room than this on the disk of the file is no room: the store's index of its
// write-ahead log alone takes 32 KB.
constexpr qint64 kNoRoomBytes = 1024 * 1024;

// Whether the disk that holds (or would hold) the file has no room left for this user:
// the failure's own error number may not say so (another call can have set it since).
// Root writes into the share of the disk kept for root as well: for root, all the free
// room counts.
bool noRoomFor(const QString &path)
{
    QDir folder = QFileInfo(path).absoluteDir();
    while (!folder.exists() && folder.cdUp()) {
    }
    const QStorageInfo disk(folder);
    const qint64 room = ::geteuid() == 0 ? disk.bytesFree() : disk.bytesAvailable();
    return disk.isValid() && room < kNoRoomBytes;
}
}

bool StoreHealth::isFileFault(int resultCode)
{
    switch (resultCode & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
        return true;
    default:
        return false;
    }
}

StoreHealth::Fault StoreHealth::faultOf(int resultCode, int systemErrno)
{
    // No room: the disk is full, or the user's share of it is used up; each is mended by
    // room on the disk. The error number tells only with a failure of a system call (an
    // input/output error, a file that cannot be opened): SQLite keeps it for other
    // faults too, from whatever failed before. A file that may grow no more (a limit of
    // the process's file size) is no full disk: room on the disk does not mend it.
    const int primary = resultCode & 0xff;
    if (primary == SQLITE_FULL)
        return Fault::NoRoom;
    if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && (systemErrno == ENOSPC || systemErrno == EDQUOT))
        return Fault::NoRoom;
    return Fault::Unreadable;
}

namespace {
bool noted()
{
    QMutexLocker lock(&g_mutex);
    return g_first.has_value();
}

// Keeps the first trouble of the run, and says it in the log and on kStoreUnreadable.
void keepFirst(const StoreHealth::Trouble &trouble)
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_first)
            return;
        g_first = trouble;
    }
    const char *said = "the store cannot be read:";
    QString fault = QStringLiteral("unreadable");
    if (trouble.fault == StoreHealth::Fault::NoRoom) {
        said = "the store cannot be read: the disk is full:";
        fault = QStringLiteral("noRoom");
    } else if (trouble.fault == StoreHealth::Fault::NoRoomToWrite) {
        said = "the store cannot be written: the disk is full:";
        fault = QStringLiteral("noRoomToWrite");
    }
    qCWarning(lcStore).noquote() << said << trouble.reason << "(" + trouble.path + ")";
    NotificationCenter::defaultCenter().post(
        BroadcastNames::kStoreUnreadable,
        QVariantMap{{QStringLiteral("fault"), fault}, {QStringLiteral("path"), trouble.path}});
}
}

namespace {
// The first refusal for want of room since room was last seen is told to whoever waits
// for room (the hub, which then looks at the disk).
void holdForRoom(const QString &path)
{
    if (g_heldForRoom.exchange(true))
        return;
    qCInfo(lcStore).noquote() << "the store refuses what is new for want of room, until the disk has room:" << path;
    NotificationCenter::defaultCenter().post(BroadcastNames::kStoreHeldForRoom,
                                             QVariantMap{{QStringLiteral("path"), path}});
}
}

void StoreHealth::noteFailure(const QString &path, int resultCode, int systemErrno, const QString &reason)
{
    if (!isFileFault(resultCode) || (noted() && heldForRoom()))
        return;
    Trouble trouble{faultOf(resultCode, systemErrno), path, reason};
    if (trouble.fault == Fault::Unreadable && noRoomFor(path))
        trouble.fault = Fault::NoRoom;
    if (trouble.fault == Fault::NoRoom)
        holdForRoom(path);
    keepFirst(trouble);
}

void StoreHealth::noteWriteFailure(const QString &path, int resultCode, int systemErrno, const QString &reason)
{
    // The error number is looked at only for a fault of the file: a constraint's failure
    // may follow an earlier one's number.
    if (!isFileFault(resultCode) || faultOf(resultCode, systemErrno) != Fault::NoRoom)
        return;
    holdForRoom(path);
    keepFirst({Fault::NoRoomToWrite, path, reason});
}

bool StoreHealth::heldForRoom()
{
    return g_heldForRoom.load();
}

bool StoreHealth::hasRoomFor(const QString &path)
{
    return !noRoomFor(path);
}

void StoreHealth::roomAgain()
{
    g_heldForRoom = false;
}

std::optional<StoreHealth::Trouble> StoreHealth::firstTrouble()
{
    QMutexLocker lock(&g_mutex);
    return g_first;
}

void StoreHealth::reset()
{
    QMutexLocker lock(&g_mutex);
    g_first.reset();
    g_heldForRoom = false;
}
