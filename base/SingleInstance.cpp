#include "base/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "xingyuan.platform.instance")

namespace {
// The two lines between two starts on a folder: the later one asks, the running one
// answers once its window is shown.
const QByteArray kShowLine = QByteArrayLiteral("show\n");
const QByteArray kShownLine = QByteArrayLiteral("shown\n");
// Between two tries to reach the running start: short beside the wait, long enough not to spin.
constexpr int kRetryMs = 100;
// A peer that has not said its line by then is let go.
constexpr int kMessageWaitMs = 2000;
// Sixteen hex digits of the hash: a name unique enough, and a socket path far below its limit.
constexpr int kNameDigits = 16;
// The lines of the lock file's note before the socket's: those QLockFile writes.
constexpr int kQLockFileLines = 5;
// More than a note ever holds.
constexpr qint64 kNoteLimit = 4096;

int msLeft(const QDeadlineTimer &deadline)
{
    return int(deadline.remainingTime());
}

// The socket's name in its folder, from the data folder's canonical path.
QString socketName(const QString &canonicalFolder)
{
    const QByteArray hash = QCryptographicHash::hash(canonicalFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("xingyuan-") + QString::fromLatin1(hash.left(kNameDigits));
}

// Whether a socket can be bound at the path: it fits a socket address with its ending zero.
bool fitsSocketAddress(const QString &path)
{
    return size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

// Whether the folder is this user's alone: a folder (not a link to one) of this user,
// which nobody else may read, write or enter.
bool isPrivateFolder(const QString &folder)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The runtime folder the session gives the user (XDG_RUNTIME_DIR), when it is the user's
// alone; empty otherwise (none given, or one of another user, as after su).
QString runtimeFolder()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !isPrivateFolder(folder))
        return QString();
    return QDir::cleanPath(folder);
}

// The fallback folder of the user: short and the same in every environment, for no
// runtime folder's name is read. Not made.
QString fallbackFolder()
{
    return QStringLiteral("/tmp/xingyuan-%1").arg(::geteuid());
}

// Makes the fallback folder when missing (0700), closes one of the user's own to others,
// and answers whether it is the user's alone: one of another account, or a link, is not used.
bool ensureFallbackFolder()
{
    const QString folder = fallbackFolder();
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info = {};
    if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) != 0)
        ::chmod(path.constData(), 0700); // the user's own, but left open to others: closed now
    if (isPrivateFolder(folder))
        return true;
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        qCWarning(lcInstance).noquote() << "the folder for the hand-over socket is not this user's alone, so it is not used:"
                                        << folder;
    return false;
}

// Whether the descriptor and the name are the same file.
bool sameFile(int fd, const QByteArray &path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

// Where another account made the fallback folder first: a folder of the user's own beside
// it, under a name nobody can take first (mkdtemp makes it 0700, and fails rather than
// use one that is there), and held by this start: the folder's own file lock, on `heldFd`,
// tells later starts that it lives. Empty when none can be made.
QString makeFolderOfItsOwn(int &heldFd)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        QByteArray path = QFile::encodeName(fallbackFolder() + QStringLiteral("-XXXXXX"));
        if (!::mkdtemp(path.data()))
            return QString();
        // A later start that looked at it before the lock was taken took it for the folder
        // of an ended start, and removes it: another is made.
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path)) {
            heldFd = fd;
            return QFile::decodeName(path);
        }
        ::close(fd);
    }
    return QString();
}

// Whether a start listens on the local socket at `path`: it takes the connection, or has
// more waiting than it takes.
bool someoneListens(const QByteArray &path)
{
    sockaddr_un address = {};
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool listens = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 || errno == EAGAIN;
    ::close(fd);
    return listens;
}

// The folders of their own that starts made and left as they ended without removing them
// (killed, a crash, a power cut) are removed: each later start would try their sockets in
// vain. A start holds its folder's lock while it lives; a folder whose lock is free and
// where nobody listens (a start of a build before this one holds no such lock) belongs
// to nobody any more. Only folders of this user's that are closed to others are looked
// at, never through a link; of what they hold only the sockets are removed, and a folder
// that holds anything else stays.
void removeFoldersOfEndedStarts()
{
    const QFileInfo fallback(fallbackFolder());
    const QStringList names =
        fallback.dir().entryList({fallback.fileName() + QStringLiteral("-*")},
                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(fallback.dir().filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info = {};
        const bool ours = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
                          && (info.st_mode & 077) == 0;
        if (!ours || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // another's, or a live start's
            continue;
        }
        QList<QByteArray> sockets;
        bool live = false;
        const QDir folder(QFile::decodeName(path));
        const QStringList entries =
            folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            const QByteArray socket = QFile::encodeName(folder.filePath(entry));
            struct stat kind = {};
            if (::lstat(socket.constData(), &kind) != 0 || !S_ISSOCK(kind.st_mode))
                continue;
            if (someoneListens(socket)) {
                live = true;
                break;
            }
            sockets.append(socket);
        }
        if (!live && sameFile(fd, path)) {
            for (const QByteArray &socket : std::as_const(sockets))
                ::unlink(socket.constData());
            if (::rmdir(path.constData()) == 0)
                qCInfo(lcInstance).noquote() << "removed the hand-over folder of a start that has ended:"
                                             << QFile::decodeName(path);
        }
        ::close(fd);
    }
}

// The folders of the user's own that starts made so, and that are still the user's alone:
// where a note could not name one (a lock file this user may not write), a later start
// finds it among them. Nobody else can make a folder that is the user's.
QStringList foldersOfTheirOwn()
{
    const QFileInfo fallback(fallbackFolder());
    QStringList folders;
    const QStringList names = fallback.dir().entryList({fallback.fileName() + QStringLiteral("-*")},
                                                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString folder = fallback.dir().filePath(name);
        if (isPrivateFolder(folder))
            folders.append(folder);
    }
    return folders;
}
}

SingleInstance::SingleInstance(const QString &dataFolder, int reachWaitMs, QObject *parent)
    : QObject(parent)
    , m_folder(QDir(dataFolder).absolutePath())
    , m_reachWaitMs(reachWaitMs)
{
}

SingleInstance::~SingleInstance()
{
    stopListening(); // before the lock goes: a later start then finds neither
    if (!m_ownFolder.isEmpty())
        ::rmdir(QFile::encodeName(m_ownFolder).constData()); // its socket went as the listening stopped
    if (m_ownFolderFd >= 0)
        ::close(m_ownFolderFd);
    releaseLock();
}

QString SingleInstance::lockFilePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("xingyuan.lock"));
}

QString SingleInstance::socketPath(const QString &canonicalFolder)
{
    const QString runtime = runtimeFolder();
    if (!runtime.isEmpty()) {
        const QString path = runtime + QLatin1Char('/') + socketName(canonicalFolder);
        if (fitsSocketAddress(path))
            return path;
    }
    return fallbackSocketPath(canonicalFolder);
}

QString SingleInstance::fallbackSocketPath(const QString &canonicalFolder)
{
    if (!ensureFallbackFolder())
        return QString();
    return fallbackFolder() + QLatin1Char('/') + socketName(canonicalFolder);
}

QString SingleInstance::socketInFolderOfItsOwn()
{
    if (m_ownFolder.isEmpty())
        m_ownFolder = makeFolderOfItsOwn(m_ownFolderFd);
    if (m_ownFolder.isEmpty())
        return QString();
    qCInfo(lcInstance).noquote() << "the hand-over socket is in a folder of this start's own:" << m_ownFolder;
    return m_ownFolder + QLatin1Char('/') + socketName(m_canonical);
}

QStringList SingleInstance::placesToAsk() const
{
    // The socket the holder names, then where a start of this environment, and one
    // without a runtime folder, would have put it (a holder whose note could not be
    // written, or a build that writes none), and in the folders of their own that starts
    // made where another account held the fallback folder's name. Only in folders of the
    // user's own: nobody else can answer there in the holder's name. Nothing is made for
    // the asking.
    QStringList places;
    const QString named = socketNamedIn(m_lockPath);
    if (!named.isEmpty() && isPrivateFolder(QFileInfo(named).absolutePath()))
        places.append(named);
    const QString name = socketName(m_canonical);
    const QString runtime = runtimeFolder();
    if (!runtime.isEmpty() && fitsSocketAddress(runtime + QLatin1Char('/') + name))
        places.append(runtime + QLatin1Char('/') + name);
    if (isPrivateFolder(fallbackFolder()))
        places.append(fallbackFolder() + QLatin1Char('/') + name);
    for (const QString &folder : foldersOfTheirOwn())
        places.append(folder + QLatin1Char('/') + name);
    places.removeDuplicates();
    return places;
}

QString SingleInstance::socketNamedIn(const QString &lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = file.read(kNoteLimit).split('\n');
    // A line of its own, and a whole one: a note still being written may end short.
    if (lines.size() <= kQLockFileLines + 1)
        return QString();
    const QString path = QFile::decodeName(lines.at(kQLockFileLines));
    return QDir::isAbsolutePath(path) ? path : QString();
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcInstance).noquote() << "the data folder cannot be made, so it is not guarded:" << m_folder;
        return Claim::NoLock;
    }
    // One name for the folder however it was spelled (a relative path, a link).
    m_canonical = QFileInfo(m_folder).canonicalFilePath();
    m_lockPath = lockFilePath(m_canonical);
    removeFoldersOfEndedStarts();

    const QDeadlineTimer deadline(m_reachWaitMs);
    for (;;) {
        switch (tryLock()) {
        case LockTry::Taken:
            // Named in the lock file for later starts, whatever they see of the
            // environment; where the file takes no note, in the fallback folder, which
            // they work out alike. Where another account holds that folder's name, in a
            // folder of this start's own: the note names it, and where there is no note
            // later starts look through the user's folders of that kind.
            m_socketPath = m_lockWritable ? socketPath(m_canonical) : fallbackSocketPath(m_canonical);
            if (m_socketPath.isEmpty())
                m_socketPath = socketInFolderOfItsOwn();
            if (m_socketPath.isEmpty())
                m_socketPath = socketPath(m_canonical);
            if (m_lockWritable && !writeLockInfo()) {
                // No note (a full disk took it): the socket goes where every start that
                // finds none looks, whatever it sees of the environment. The socket needs
                // no room on the data folder's disk.
                qCInfo(lcInstance) << "the lock file's note of its holder could not be written: the hand-over socket"
                                      " is where a start that finds no note looks";
                if (!everyStartLooksAt(m_socketPath)) {
                    QString place = fallbackSocketPath(m_canonical);
                    if (place.isEmpty())
                        place = socketInFolderOfItsOwn();
                    if (!place.isEmpty())
                        m_socketPath = place;
                }
            }
            listen();
            return Claim::First;
        case LockTry::Unavailable: {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            qCWarning(lcInstance).noquote() << "no lock can be had, so the data folder is not guarded:" << m_folder
                                            << "(" + reason + ")";
            return Claim::NoLock;
        }
        case LockTry::Held:
            break;
        }
        if (askToShow(deadline))
            return Claim::HandedOver;
        // The holder may still be between taking the lock and listening, or ending.
        if (deadline.hasExpired())
            return Claim::Unreachable;
        QThread::msleep(kRetryMs);
    }
}

int SingleInstance::openLockFile(const QByteArray &path)
{
    for (;;) {
        // Made by this start (readable by every account: see tryLock).
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            m_lockWritable = true;
            return fd;
        }
        if (errno == EINTR)
            continue;
        if (errno != EEXIST)
            return -1;
        // Opened where it is: an existing file needs no free space, whatever it holds.
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            m_lockWritable = true;
            return fd;
        }
        if (errno == EINTR || errno == ENOENT)
            continue; // let go and removed meanwhile
        if (errno != EACCES && errno != EPERM && errno != EROFS)
            return -1;
        // Not this user's to write: the lock is taken on it all the same.
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            m_lockWritable = false;
            return fd;
        }
        if (errno == EINTR || errno == ENOENT)
            continue;
        return -1;
    }
}

SingleInstance::LockTry SingleInstance::tryLock()
{
    const QByteArray path = QFile::encodeName(m_lockPath);
    for (;;) {
        const int fd = openLockFile(path);
        if (fd < 0)
            return LockTry::Unavailable;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EINTR)
                continue;
            errno = error;
            return error == EWOULDBLOCK ? LockTry::Held : LockTry::Unavailable;
        }
        // The run that held the file removes it as it lets go: a file locked after that
        // is no longer the folder's lock file, and the one now under the name is tried.
        struct stat locked = {};
        struct stat named = {};
        if (::fstat(fd, &locked) != 0 || ::stat(path.constData(), &named) != 0 || locked.st_dev != named.st_dev
            || locked.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        m_lockFd = fd;
        // Readable by every account (a file of an older build was made for its owner alone),
        // so that a start of another one on a shared folder finds it held.
        if (m_lockWritable && (locked.st_mode & 0044) != 0044)
            ::fchmod(fd, (locked.st_mode & 07777) | 0044);
        if (!m_lockWritable)
            qCInfo(lcInstance).noquote() << "the lock file is not this user's to write; it is locked for reading:"
                                         << m_lockPath;
        return LockTry::Taken;
    }
}

bool SingleInstance::everyStartLooksAt(const QString &socket) const
{
    const QString folder = QFileInfo(socket).absolutePath();
    return folder == fallbackFolder() || (!m_ownFolder.isEmpty() && folder == m_ownFolder);
}

bool SingleInstance::writeLockInfo() const
{
    // What QLockFile writes (process id, program, host, the machine's and the boot's ids),
    // for people and for a build from before this lock to read as a living holder, then
    // the socket for later starts. Whether the folder is held is the file lock alone.
    // Written over the old content in place, so a full disk most often takes it.
    if (!m_lockWritable)
        return false;
    const QByteArray info = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                            + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
                            + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
                            + QSysInfo::bootUniqueId() + '\n' + QFile::encodeName(m_socketPath) + '\n';
    if (::pwrite(m_lockFd, info.constData(), size_t(info.size()), 0) == info.size()
        && ::ftruncate(m_lockFd, info.size()) == 0)
        return true;
    // No note rather than part of one, or an older run's: the file is cut to nothing,
    // which takes no room.
    (void)::ftruncate(m_lockFd, 0);
    return false;
}

void SingleInstance::releaseLock()
{
    if (m_lockFd < 0)
        return;
    // Removed while still locked: a start that opened it meanwhile finds it gone once
    // it has the lock, and makes the file anew.
    ::unlink(QFile::encodeName(m_lockPath).constData());
    ::close(m_lockFd);
    m_lockFd = -1;
}

void SingleInstance::listen()
{
    if (m_socketPath.isEmpty()) {
        qCWarning(lcInstance) << "no folder of the user's own for the hand-over socket, so a later start cannot reach this one";
        return;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket file of this name is left from a run that has died.
    QLocalServer::removeServer(m_socketPath);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::takeConnections);
    if (!m_server->listen(m_socketPath))
        qCWarning(lcInstance).noquote() << "a later start cannot reach this one:" << m_server->errorString();
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SingleInstance::stopListening);
}

void SingleInstance::stopListening()
{
    if (!m_server)
        return;
    qCInfo(lcInstance) << "no more hand-overs: the application quits";
    delete m_server; // its connections with it: their starts see the end and wait for the lock
    m_server = nullptr;
}

void SingleInstance::takeConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        QTimer::singleShot(kMessageWaitMs, socket, &QLocalSocket::abort);
        readMessage(socket); // what came before the connection was taken
    }
}

void SingleInstance::readMessage(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= kShowLine.size())
            socket->abort(); // not our line
        return;
    }
    const QByteArray line = socket->readLine(kShowLine.size() + 1);
    if (line != kShowLine) {
        qCWarning(lcInstance) << "a message on the instance socket was not understood";
        socket->abort();
        return;
    }
    qCInfo(lcInstance) << "a later start on this data folder asks for the window";
    emit showRequested();
    socket->write(kShownLine);
    socket->disconnectFromServer(); // once the answer is written
}

bool SingleInstance::askToShow(const QDeadlineTimer &deadline) const
{
    // Each place in turn: a name of a socket that is gone fails at once.
    for (const QString &place : placesToAsk()) {
        if (deadline.hasExpired())
            break;
        if (askToShowAt(place, deadline))
            return true;
    }
    return false;
}

bool SingleInstance::askToShowAt(const QString &socketPath, const QDeadlineTimer &deadline) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(msLeft(deadline)))
        return false;
    socket.write(kShowLine);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(msLeft(deadline))) {
    }
    // Handed over only on the answer: a start that is stopped or hung takes the line
    // into its socket's buffer all the same, and never shows a window.
    while (!socket.canReadLine() && socket.waitForReadyRead(msLeft(deadline))) {
    }
    return socket.canReadLine() && socket.readLine(kShownLine.size() + 1) == kShownLine;
}
