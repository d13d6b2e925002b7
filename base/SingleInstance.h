#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

// One application per data folder. The start that takes the folder's lock file holds it
// for its whole run and listens on a local socket named after the folder; a later start
// on the same folder finds the lock held, asks the running application to show its
// window (the one message, "show"), and ends before it connects, checks in or writes
// anything. A lock whose process is gone (killed, a power cut) is taken over. Two runs
// on two folders never meet.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,       // this start holds the folder: it goes on
        HandedOver,  // another start holds it and was asked to show its window
        Unreachable, // another start holds it, and did not answer within the wait
        NoLock,      // no lock file could be made (a folder that cannot be written): it goes on unguarded
    };

    // How long a later start tries to reach the running one: the holder of a lock may
    // still be between taking it and listening, or a moment too busy to answer.
    static constexpr int kReachWaitMs = 5000;

    explicit SingleInstance(const QString &dataFolder, int reachWaitMs = kReachWaitMs, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Makes the data folder if it is missing (nothing in it), then takes its lock, or
    // hands over to the start that holds it. Call once.
    Claim claim();

    // The lock file of a data folder, and the local socket's name: a hash of the
    // folder's canonical path, short enough for the socket path's limit.
    static QString lockFilePath(const QString &dataFolder);
    static QString socketName(const QString &canonicalFolder);

signals:
    // A later start on this folder asked for the window.
    void showRequested();

private:
    void listen();
    void takeConnections();
    void readMessage(QLocalSocket *socket);
    bool askToShow(const QDeadlineTimer &deadline) const;

    QString m_folder;
    QString m_socketName;
    int m_reachWaitMs;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
