#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

Q_DECLARE_LOGGING_CATEGORY(lcInstance)

// One application per data folder. The start that takes the folder's lock holds it for
// its whole run and listens on a local socket that only its user can reach; a later start
// on the same folder finds the lock held, asks the running application to show its window
// (the line "show"), and ends once the running one answers that it did ("shown"), before
// it connects, checks in or writes anything. Two runs on two folders never meet.
//
// Whether a run holds the folder is the lock file's own file lock (flock), which the
// system lets go when the process ends, however it ends. So a lock file that nobody holds
// is taken whatever it names (a process that is gone, another machine, nothing at all),
// and taking it needs no free space: the file is opened and locked where it is, never
// removed while starts claim it. A build before this one (QLockFile) holds the same file
// lock on the same file, so the two exclude each other too (neither reaches the other's
// socket: the later one ends unreached).
//
// The running start stops taking hand-overs as the application begins to quit: a start
// made then finds nobody to hand over to, waits for the lock and runs itself.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,       // this start holds the folder: it goes on
        HandedOver,  // another start holds it and answered that its window is shown
        Unreachable, // another start holds it, and did not answer within the wait
        NoLock,      // no lock could be had (a folder that cannot be written): it goes on unguarded
    };

    // How long a later start tries to reach the running one: the holder of a lock may
    // still be between taking it and listening, or a moment too busy to answer.
    static constexpr int kReachWaitMs = 5000;

    explicit SingleInstance(const QString &dataFolder, int reachWaitMs = kReachWaitMs, QObject *parent = nullptr);
    // Stops listening, then removes the lock file and lets go of its lock.
    ~SingleInstance() override;

    // Makes the data folder if it is missing (nothing in it), then takes its lock, or
    // hands over to the start that holds it. Call once.
    Claim claim();

    // The lock file of a data folder.
    static QString lockFilePath(const QString &dataFolder);
    // The local socket of a data folder: in the user's runtime folder, which only the user
    // may enter, named by a hash of the folder's canonical path (short enough for the
    // socket path's limit). Empty where the system gives the user no runtime folder.
    static QString socketPath(const QString &canonicalFolder);

signals:
    // A later start on this folder asked for the window. It is answered as soon as the
    // receivers have run, so a receiver shows the window before it returns.
    void showRequested();

private:
    enum class LockTry { Taken, Held, Unavailable };
    LockTry tryLock();
    void writeLockInfo() const;
    void releaseLock();
    void listen();
    void stopListening();
    void takeConnections();
    void readMessage(QLocalSocket *socket);
    bool askToShow(const QDeadlineTimer &deadline) const;

    QString m_folder;
    QString m_lockPath;
    QString m_socketPath;
    int m_reachWaitMs;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};
