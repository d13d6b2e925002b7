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

#include <cerrno>

namespace {
QMutex g_mutex;
std::optional<StoreHealth::Trouble> g_first;

// Less free room than this on the disk of the file is no room: the store's index of its
// write-ahead log alone takes 32 KB.
constexpr qint64 kNoRoomBytes = 1024 * 1024;

// Whether the disk that holds (or would hold) the file has no room left for this user:
// the failure's own error number may not say so (another call can have set it since).
bool noRoomFor(const QString &path)
{
    QDir folder = QFileInfo(path).absoluteDir();
    while (!folder.exists() && folder.cdUp()) {
    }
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.bytesAvailable() < kNoRoomBytes;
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
    // No room: the disk is full, the user's share of it is used up, or the file may grow
    // no more; each is mended by room on the disk.
    if ((resultCode & 0xff) == SQLITE_FULL || systemErrno == ENOSPC || systemErrno == EDQUOT || systemErrno == EFBIG)
        return Fault::NoRoom;
    return Fault::Unreadable;
}

void StoreHealth::noteFailure(const QString &path, int resultCode, int systemErrno, const QString &reason)
{
    if (!isFileFault(resultCode))
        return;
    {
        QMutexLocker lock(&g_mutex);
        if (g_first)
            return;
    }
    Trouble trouble{faultOf(resultCode, systemErrno), path, reason};
    if (trouble.fault == Fault::Unreadable && noRoomFor(path))
        trouble.fault = Fault::NoRoom;
    {
        QMutexLocker lock(&g_mutex);
        if (g_first)
            return;
        g_first = trouble;
    }
    qCWarning(lcStore).noquote() << (trouble.fault == Fault::NoRoom ? "the store cannot be read: the disk is full:"
                                                                     : "the store cannot be read:")
                                 << reason << "(" + path + ")";
    NotificationCenter::defaultCenter().post(
        BroadcastNames::kStoreUnreadable,
        QVariantMap{{QStringLiteral("fault"),
                     trouble.fault == Fault::NoRoom ? QStringLiteral("noRoom") : QStringLiteral("unreadable")},
                    {QStringLiteral("path"), path}});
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
}
