#include "base/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcInstance, "xingyuan.platform.instance")

namespace {
// The one message between two starts on a folder.
const QByteArray kShowLine = QByteArrayLiteral("show\n");
// Between two tries to reach the running start: short beside the wait, long enough not to spin.
constexpr int kRetryMs = 100;
// A peer that has not said its line by then is let go.
constexpr int kMessageWaitMs = 2000;
// Sixteen hex digits of the hash: a name unique enough, and a socket path far below its limit.
constexpr int kNameDigits = 16;
#ifdef Q_OS_LINUX
// A name in the abstract namespace: no file, so a run that is killed leaves nothing behind.
constexpr QLocalServer::SocketOptions kServerOptions = QLocalServer::AbstractNamespaceOption;
constexpr QLocalSocket::SocketOptions kSocketOptions = QLocalSocket::AbstractNamespaceOption;
#else
constexpr QLocalServer::SocketOptions kServerOptions = QLocalServer::UserAccessOption;
constexpr QLocalSocket::SocketOptions kSocketOptions = QLocalSocket::NoOptions;
#endif
}

SingleInstance::SingleInstance(const QString &dataFolder, int reachWaitMs, QObject *parent)
    : QObject(parent)
    , m_folder(QDir(dataFolder).absolutePath())
    , m_reachWaitMs(reachWaitMs)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // before the lock goes: a later start then finds neither
}

QString SingleInstance::lockFilePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("xingyuan.lock"));
}

QString SingleInstance::socketName(const QString &canonicalFolder)
{
    const QByteArray hash = QCryptographicHash::hash(canonicalFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("xingyuan-") + QString::fromLatin1(hash.left(kNameDigits));
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcInstance).noquote() << "the data folder cannot be made, so it is not guarded:" << m_folder;
        return Claim::NoLock;
    }
    // One name for the folder however it was spelled (a relative path, a link).
    const QString canonical = QFileInfo(m_folder).canonicalFilePath();
    m_socketName = socketName(canonical);
    m_lock = std::make_unique<QLockFile>(lockFilePath(canonical));
    // The application holds its lock for its whole run, so no age makes a lock stale;
    // a lock whose process is gone is stale all the same, and tryLock takes it over.
    m_lock->setStaleLockTime(0);

    const QDeadlineTimer deadline(m_reachWaitMs);
    for (;;) {
        if (m_lock->tryLock(0)) {
            listen();
            return Claim::First;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            qCWarning(lcInstance).noquote() << "no lock file can be made, so the data folder is not guarded:"
                                            << m_folder;
            return Claim::NoLock;
        }
        qint64 pid = 0;
        QString host;
        QString application;
        if (!m_lock->getLockInfo(&pid, &host, &application)) {
            // A lock file that names no process (cut short by a power failure). A living
            // holder keeps its own lock on the file, so the removal fails while it runs.
            if (m_lock->removeStaleLockFile())
                continue;
        } else if (askToShow(deadline)) {
            return Claim::HandedOver;
        }
        // The holder may still be between taking the lock and listening, or ending.
        if (deadline.hasExpired())
            return Claim::Unreachable;
        QThread::msleep(kRetryMs);
    }
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(kServerOptions);
    // The lock is ours, so a socket file of this name is left from a run that has died.
    if (!(kServerOptions & QLocalServer::AbstractNamespaceOption))
        QLocalServer::removeServer(m_socketName);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::takeConnections);
    if (!m_server->listen(m_socketName))
        qCWarning(lcInstance).noquote() << "a later start cannot reach this one:" << m_server->errorString();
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
    socket->disconnectFromServer();
    if (line != kShowLine) {
        qCWarning(lcInstance) << "a message on the instance socket was not understood";
        return;
    }
    qCInfo(lcInstance) << "a later start on this data folder asks for the window";
    emit showRequested();
}

bool SingleInstance::askToShow(const QDeadlineTimer &deadline) const
{
    QLocalSocket socket;
    socket.setSocketOptions(kSocketOptions);
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(kShowLine);
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(int(deadline.remainingTime()))) {
    }
    const bool sent = socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}
