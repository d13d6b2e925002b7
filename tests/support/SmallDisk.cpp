/*
 * Gives a test a small file system of its own and controls how full it is. The program first
 * enters a private mount namespace; a process-wide flag remembers the outcome, and without it
 * neither constructor mounts anything. One constructor mounts a tmpfs, the other an ext2 image on
 * a loop device. Room is then taken and given back through a single filler file in the mounted
 * folder, which grows, shrinks or is deleted, and the destructor detaches the mount.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
bool g_ownMounts = false;

const char *const kFiller = "filler-of-the-test";

bool writeProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The text must go in with one write: the kernel takes an id map whole, not in pieces.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

QByteArray fillerPath(const QString &folder)
{
    return QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(kFiller)));
}
}

bool SmallDisk::enterOwnMounts()
{
    if (g_ownMounts)
        return true;
    // Read before unshare, because in a new user namespace the ids show as the overflow id until
    // the maps are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        g_ownMounts = ::unshare(CLONE_NEWNS) == 0;
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        // The same ids inside as outside: files keep their owner.
        g_ownMounts = writeProcFile("/proc/self/setgroups", "deny")
                      && writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
                      && writeProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1");
    }
    // Nothing mounted here reaches the namespace the program came from.
    g_ownMounts = g_ownMounts && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return g_ownMounts;
}

SmallDisk::SmallDisk(const QString &folder, qint64 bytes) : m_folder(QDir(folder).absolutePath())
{
    // Returning early leaves m_mounted false, which is what holds() reports.
    if (!g_ownMounts || !QDir().mkpath(m_folder))
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700,uid=" + QByteArray::number(::geteuid())
                               + ",gid=" + QByteArray::number(::getegid());
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData())
                == 0;
}

SmallDisk::SmallDisk(const QString &folder, qint64 bytes, int reservedPercent) : m_folder(QDir(folder).absolutePath())
{
    if (!g_ownMounts || ::geteuid() != 0 || !QDir().mkpath(m_folder))
        return;
    QTemporaryFile image(QDir::temp().filePath(QStringLiteral("small-disk-XXXXXX.img")));
    // The image has to outlive this local object, as the mount reads from it; the destructor
    // deletes it by m_image.
    image.setAutoRemove(false);
    if (!image.open() || !image.resize(bytes))
        return;
    m_image = image.fileName();
    image.close();
    const auto run = [](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    };
    // The mount command finds a loop device for the file, and lets it go with the disk.
    m_mounted = run(QStringLiteral("mke2fs"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-t"),
                                               QStringLiteral("ext2"), QStringLiteral("-m"),
                                               QString::number(reservedPercent), m_image})
                && run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), m_image, m_folder});
}

SmallDisk::~SmallDisk()
{
    // Whatever still has a file open there (a connection of the store) keeps the disk
    // until it lets go; the folder shows what it held at once.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    if (!m_image.isEmpty())
        QFile::remove(m_image);
}

bool SmallDisk::fill()
{
    if (!m_mounted)
        return false;
    // O_APPEND lets a second fill() after giveBack() go on from the filler's new end.
    const int fd = ::open(fillerPath(m_folder).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Large pieces while they fit, then ever smaller ones, down to a byte.
    static const QByteArray piece(1024 * 1024, '\0');
    // Dividing by 4 takes 1048576 through 262144 and so on down to exactly 1; the next division
    // gives 0 and ends the loop.
    for (qint64 size = piece.size(); size >= 1; size /= 4) {
        while (::write(fd, piece.constData(), size_t(size)) == size) {
        }
    }
    // Kept before close, which may change errno. It comes from the one-byte write that failed.
    const int error = errno;
    ::close(fd);
    return error == ENOSPC && bytesAvailable() == 0;
}

bool SmallDisk::makeRoom()
{
    // A missing filler counts as success, since there is nothing to give back.
    return m_mounted && (::unlink(fillerPath(m_folder).constData()) == 0 || errno == ENOENT);
}

bool SmallDisk::giveBack(qint64 bytes)
{
    const QByteArray filler = fillerPath(m_folder);
    struct stat info = {};
    // Cuts from the filler's end: 1000000 bytes less 4096 leaves 995904, and asking for more than
    // it holds empties it. The file system frees whole blocks, so a small amount may free nothing.
    return m_mounted && ::stat(filler.constData(), &info) == 0
           && ::truncate(filler.constData(), std::max<qint64>(0, info.st_size - bytes)) == 0;
}

qint64 SmallDisk::bytesAvailable() const
{
    struct statvfs disk = {};
    // Failure answers -1, so it cannot be mistaken for a full disk.
    if (::statvfs(QFile::encodeName(m_folder).constData(), &disk) != 0)
        return -1;
    // f_bavail leaves out the blocks reserved for root, and f_frsize is the unit it counts in.
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}
