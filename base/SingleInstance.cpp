#include "base/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

int msLeft(const QDeadlineTimer &deadline)
{
    return int(deadline.remainingTime());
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
    releaseLock();
}

QString SingleInstance::lockFilePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("xingyuan.lock"));
}

QString SingleInstance::socketPath(const QString &canonicalFolder)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    const QByteArray hash = QCryptographicHash::hash(canonicalFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return runtime + QStringLiteral("/xingyuan-") + QString::fromLatin1(hash.left(kNameDigits));
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcInstance).noquote() << "the data folder cannot be made, so it is not guarded:" << m_folder;
        return Claim::NoLock;
    }
    // One name for the folder however it was spelled (a relative path, a link).
    const QString canonical = QFileInfo(m_folder).canonicalFilePath();
    m_lockPath = lockFilePath(canonical);
    m_socketPath = socketPath(canonical);

    const QDeadlineTimer deadline(m_reachWaitMs);
    for (;;) {
        switch (tryLock()) {
        case LockTry::Taken:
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

SingleInstance::LockTry SingleInstance::tryLock()
{
    const QByteArray path = QFile::encodeName(m_lockPath);
    for (;;) {
        // Opened where it is, or made: an existing file needs no free space, whatever it holds.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return LockTry::Unavailable;
        }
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
        writeLockInfo();
        return LockTry::Taken;
    }
}

void SingleInstance::writeLockInfo() const
{
    // What QLockFile writes (process id, program, host), for people and for a build from
    // before this lock to read as a living holder; whether the folder is held is the file
    // lock alone. Written over the old content in place, so a full disk most often takes
    // it, and refusing it changes nothing.
    const QByteArray info = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                            + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
                            + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::pwrite(m_lockFd, info.constData(), size_t(info.size()), 0) != info.size()
        || ::ftruncate(m_lockFd, info.size()) != 0)
        qCInfo(lcInstance) << "the lock file's note of its holder could not be written";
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
        qCWarning(lcInstance) << "the user has no runtime folder, so a later start cannot reach this one";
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
    if (m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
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
