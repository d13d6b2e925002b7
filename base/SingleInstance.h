#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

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
// A lock file this user may not write (left by a run under another account, made read-only,
// in a folder shared with another account) is locked all the same, on a read-only
// descriptor: flock needs no write access. The file is made readable by every account, so
// that a start of another account on a shared folder finds it held too instead of running
// unguarded beside it.
//
// The running start names its socket in the lock file, after the lines QLockFile writes
// (process id, program, host, machine and boot ids), and a later start reads it there:
// two starts need not see the same environment (a desktop and a terminal, su, ssh, a
// launcher that drops XDG_RUNTIME_DIR). The socket lies in the user's runtime folder when
// that is usable (the user's own, closed to others) and the socket's path fits a socket
// address; otherwise, and where the lock file cannot be written, in a short fallback folder
// of the user's own, /tmp/xingyuan-<uid>, made 0700 and used only while it is the user's
// and closed to others. Where another account made that name first, the socket lies in a
// folder of the start's own beside it, /tmp/xingyuan-<uid>-XXXXXX (mkdtemp: a name nobody
// can take first), which the start holds by the folder's own file lock while it lives and
// removes as it ends. A later start that finds no name in the file (an older build, a note
// that could not be written) tries the places it works out itself, and the sockets in the
// folders of their own of the user. Only a start that answers is handed over to.
//
// A start whose note cannot be written (a full disk, where the lock file was made anew and
// stays empty) listens in the fallback folder (or a folder of its own) instead of the
// runtime folder, and leaves the file empty: a later start from any environment finds it
// there. The hand-over takes no room on the data folder's disk.
//
// Each claim first removes the folders of their own that ended starts left behind (killed,
// crashed): a folder of the user's, closed to others and not a link, whose lock nobody
// holds and on whose socket nobody listens.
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
    // Where a start in this environment puts the local socket of a data folder: in the
    // user's runtime folder, named by a hash of the folder's canonical path, or in the
    // fallback folder where the runtime folder is missing or not the user's alone, or the
    // path would not fit a socket address. Empty where neither folder can be had.
    static QString socketPath(const QString &canonicalFolder);
    // The same in the fallback folder, which every start of the user works out alike.
    static QString fallbackSocketPath(const QString &canonicalFolder);
    // The socket that the note of a lock file names; empty when it names none.
    static QString socketNamedIn(const QString &lockFile);
    // The socket this start listens on; empty before claim() and in a later start.
    QString listeningPath() const { return m_socketPath; }

signals:
    // A later start on this folder asked for the window. It is answered as soon as the
    // receivers have run, so a receiver shows the window before it returns.
    void showRequested();

private:
    enum class LockTry { Taken, Held, Unavailable };
    LockTry tryLock();
    // Opens the lock file, making it when missing; for reading alone where this user may
    // not write it. -1 with errno set when it cannot be opened at all.
    int openLockFile(const QByteArray &path);
    bool writeLockInfo() const;
    void releaseLock();
    // Makes a folder of this start's own for its socket (see above); empty when it cannot.
    QString socketInFolderOfItsOwn();
    // Whether a later start looks for the socket there without a note: in the fallback
    // folder, or in a folder of a start's own.
    bool everyStartLooksAt(const QString &socket) const;
    void listen();
    void stopListening();
    void takeConnections();
    void readMessage(QLocalSocket *socket);
    // Where a later start looks for the holder's socket, in order.
    QStringList placesToAsk() const;
    bool askToShow(const QDeadlineTimer &deadline) const;
    bool askToShowAt(const QString &socket, const QDeadlineTimer &deadline) const;

    QString m_folder;
    QString m_lockPath;
    QString m_canonical;
    QString m_socketPath;
    QString m_ownFolder; // made by this start for its socket, removed at its end
    int m_ownFolderFd = -1; // holds the lock of that folder while the start lives
    int m_reachWaitMs;
    int m_lockFd = -1;
    bool m_lockWritable = false;
    QLocalServer *m_server = nullptr;
};
