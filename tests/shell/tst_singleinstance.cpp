// One application per data folder. The guard in this process: a later start on the
// folder (however the folder is spelled) hands over once the running start answers and
// its window comes to the front, whatever runtime folder either start sees (another, none,
// one too long for a socket's path), also from a data folder on a full disk, where the lock
// file's note cannot be written; the folders of their own that ended starts left are
// removed, and no other; a lock held without an answer (an older build's, one
// just made) leaves the later start unreached; a lock nobody holds is taken over whatever
// it names and on a full disk; a lock file the user may not write still holds; a start
// made while the running one quits runs itself; the hand-over socket is out of other
// users' reach. Then the real application (build/xingyuan) against the campus-server
// double and a real broker: as a user without a runtime folder whose fallback folder
// another account made first, a later start hands over all the same; a second start on
// a running user's folder ends on its own without a request or a push connection; a
// running start that is stopped gets no hand-over, and the later start says so on screen;
// an end signal ends the application as closing its window does; a start on another
// folder runs beside it.

#include "AppFixture.h"

#include "base/AppPaths.h"
#include "base/SingleInstance.h"
#include "platform/MainWindow.h"
#include "support/TestDataFolder.h"

#include "support/AppProcess.h"
#include "support/FileSizeLimit.h"
#include "support/SmallDisk.h"

#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

using Claim = SingleInstance::Claim;
using Reply = CampusServerDouble::Reply;

namespace {
// Starting the application takes seconds on a busy machine.
constexpr int kStartMs = 30000;
// What the application runs say of the hand-over and the end signals.
const QString kAppLogRules = QStringLiteral("xingyuan.platform.instance.info=true\nxingyuan.platform.signals.info=true");

// A later start in this process, claiming on a thread of its own while the test's event
// loop runs: the running start answers from its event loop.
class LaterStart
{
public:
    explicit LaterStart(const QString &folder, int reachWaitMs = SingleInstance::kReachWaitMs)
        : m_thread(QThread::create([this, folder, reachWaitMs] {
              SingleInstance later(folder, reachWaitMs);
              m_claim = later.claim();
          }))
    {
        m_thread->start();
    }
    ~LaterStart() { m_thread->wait(); }

    Claim claim()
    {
        // Events are served meanwhile (the running start answers on this thread); the
        // wait below holds whatever this one ends with.
        (void)QTest::qWaitFor([this] { return m_thread->isFinished(); }, kStartMs);
        m_thread->wait();
        return m_claim;
    }

private:
    std::atomic<Claim> m_claim{Claim::NoLock};
    std::unique_ptr<QThread> m_thread;
};

// Another account than this process's: nobody.
constexpr uid_t kNobody = 65534;

// An account of this test run's own, that no other run shares, nor its fallback folder.
uid_t accountOfThisRun()
{
    return uid_t(60000 + ::getpid() % 5000);
}

// Runs `work` in a child that takes the ids of nobody; answers whether it answered true there.
bool asNobody(const std::function<bool()> &work)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(2);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a user other than this process's (nobody) is refused a connection to the
// local socket at `path` for want of permission.
bool anotherUserIsRefused(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    return asNobody([&name] {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        return fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno == EACCES;
    });
}

// Whether a folder is the user's alone: the user's, and closed to everybody else.
bool isPrivateFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    return info.isDir() && !info.isSymLink() && info.ownerId() == uint(geteuid())
           && (info.permissions() & others) == QFile::Permissions();
}
}

class TestSingleInstance : public QObject
{
    Q_OBJECT
    TestDataFolder hubFolder;
    CampusServerDouble server;
    MosquittoBroker broker;
    QTemporaryDir firstFolder;
    QTemporaryDir runtimeFolder; // the user's runtime folder, as a desktop session names it
    QTemporaryDir otherRuntimeFolder; // the one another session names (a terminal, ssh)
    QTemporaryDir deepFolder; // holds a runtime folder whose socket path is too long
    std::unique_ptr<AppRun> first; // the running application of the process tests

    // The application on a data folder, against the double and the broker unless told
    // other addresses (HOST:PORT).
    std::unique_ptr<AppRun> startApp(const QString &dataFolder, QString serverAddress = QString(),
                                     QString pushAddress = QString())
    {
        if (serverAddress.isEmpty())
            serverAddress = QStringLiteral("127.0.0.1:%1").arg(server.port());
        if (pushAddress.isEmpty())
            pushAddress = QStringLiteral("127.0.0.1:%1").arg(broker.port());
        return AppRun::start(dataFolder, serverAddress, pushAddress, kAppLogRules);
    }

    // The application as another account, with the home given and no runtime folder.
    std::unique_ptr<AppRun> startAppAs(uid_t account, const QString &home, const QString &dataFolder)
    {
        return AppRun::startAs(account, home, dataFolder, QStringLiteral("127.0.0.1:%1").arg(server.port()),
                               QStringLiteral("127.0.0.1:%1").arg(broker.port()), kAppLogRules);
    }

    static void stopApp(AppRun *run)
    {
        if (run)
            run->stop();
    }

    // Has this process see the runtime folder named: the usual one, another one, one
    // whose socket path would be too long for a socket address, or none.
    void seeRuntimeFolder(const QString &which)
    {
        if (which == QLatin1String("none")) {
            qunsetenv("XDG_RUNTIME_DIR");
            return;
        }
        QString folder = runtimeFolder.path();
        if (which == QLatin1String("other"))
            folder = otherRuntimeFolder.path();
        else if (which == QLatin1String("too long"))
            folder = deepFolder.filePath(QString(100, QLatin1Char('r')));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    }

    // The settings a past sign-in of `number` left in the folder.
    void storeSignedInUser(const QString &dataFolder, const QString &number)
    {
        AppPaths::setDataFolder(dataFolder);
        AppFixture::storeSignedInUser(number);
        AppPaths::setDataFolder(hubFolder.path()); // this process writes no more into it
    }

    static QString topicOf(const QString &number) { return QStringLiteral("tzm_u") + number; }

    // The application on the signed-in folder of 林晓, checked in and connected.
    bool ensureFirstRuns()
    {
        if (first && first->running())
            return true;
        storeSignedInUser(firstFolder.path(), QStringLiteral("2021010001"));
        const int subscribed = broker.subscriptionsTo(topicOf(QStringLiteral("2021010001")));
        first = startApp(firstFolder.path());
        return QTest::qWaitFor(
            [&] {
                return !server.requestsOf(QStringLiteral("u2021010001"), QStringLiteral("checkIn")).isEmpty()
                       && broker.subscriptionsTo(topicOf(QStringLiteral("2021010001"))) > subscribed;
            },
            kStartMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/xingyuan")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path())); // for the application runs too
        const QString deep = deepFolder.filePath(QString(100, QLatin1Char('r')));
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(broker.start());
        QVERIFY(server.listen());
        // A check-in that holds nothing; its answer connects the push client.
        server.setReply(QStringLiteral("checkIn"),
                        Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                                   {QStringLiteral("msg"), QVariantList()}}));
    }

    void cleanupTestCase()
    {
        stopApp(first.get());
    }

    // The running start's window comes to the front, however the later start names the folder.
    void laterStartRaisesTheRunningWindow_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the same path") << false;
        QTest::newRow("a link to the folder") << true;
    }
    void laterStartRaisesTheRunningWindow()
    {
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        SingleInstance running(folder);
        QCOMPARE(running.claim(), Claim::First);
        connect(&running, &SingleInstance::showRequested, &MainWindow::bringToFront);
        QSignalSpy asked(&running, &SingleInstance::showRequested);

        QWidget window;
        MainWindow::setCurrent(&window);
        window.show();
        QWidget other; // a window of another application, in front
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        const QString link = dir.filePath(QStringLiteral("link"));
        if (throughLink)
            QVERIFY(QFile::link(folder, link));
        QCOMPARE(LaterStart(throughLink ? link : folder).claim(), Claim::HandedOver);
        QCOMPARE(asked.count(), 1);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        MainWindow::setCurrent(nullptr);
    }

    // The running start names its socket in the lock file: a later start that sees
    // another runtime folder than the running one, or none, finds it there. Where the
    // runtime folder is missing, or the socket's path in it would be too long for a socket
    // address, the socket is in the user's fallback folder, which is the user's alone.
    //
    // On a full disk the lock file is made anew and its note cannot be written: it stays
    // empty, and the running start listens where a start that finds no note looks, in the
    // fallback folder, whatever runtime folder it saw.
    void laterStartReachesTheRunningOneInAnyEnvironment_data()
    {
        QTest::addColumn<QString>("running"); // the runtime folder each start sees
        QTest::addColumn<QString>("later");
        QTest::addColumn<bool>("fullDisk"); // the data folder's
        QTest::newRow("the later start sees another runtime folder") << "usual" << "other" << false;
        QTest::newRow("the later start sees none") << "usual" << "none" << false;
        QTest::newRow("the running start saw none") << "none" << "usual" << false;
        QTest::newRow("the running start's is too long for a socket") << "too long" << "usual" << false;
        QTest::newRow("the later start's is too long for a socket") << "usual" << "too long" << false;
        QTest::newRow("on a full disk, the later start sees none") << "usual" << "none" << true;
        QTest::newRow("on a full disk, the later start sees another runtime folder") << "usual" << "other" << true;
    }
    void laterStartReachesTheRunningOneInAnyEnvironment()
    {
        QFETCH(QString, running);
        QFETCH(QString, later);
        QFETCH(bool, fullDisk);
        const auto restore = qScopeGuard([this] { seeRuntimeFolder(QStringLiteral("usual")); });
        QTemporaryDir dir;
        std::optional<SmallDisk> disk;
        if (fullDisk) {
            disk.emplace(dir.path());
            if (!disk->holds())
                QSKIP("no disk of the test's own can be mounted here (no mount namespace)");
            QVERIFY(disk->fill());
        }
        seeRuntimeFolder(running);
        SingleInstance first(dir.path());
        QCOMPARE(first.claim(), Claim::First);
        QSignalSpy asked(&first, &SingleInstance::showRequested);
        const QString socket = first.listeningPath();
        QVERIFY(QFileInfo::exists(socket));
        QVERIFY(size_t(QFile::encodeName(socket).size()) < sizeof(sockaddr_un::sun_path));
        const QString lockFile = SingleInstance::lockFilePath(dir.path());
        QCOMPARE(SingleInstance::socketNamedIn(lockFile), fullDisk ? QString() : socket);
        if (fullDisk)
            QCOMPARE(QFileInfo(lockFile).size(), 0);
        const QString place = QFileInfo(socket).absolutePath();
        QVERIFY2(isPrivateFolder(place), qPrintable(place));
        if (running == QLatin1String("usual") && !fullDisk)
            QCOMPARE(place, runtimeFolder.path());
        else
            QCOMPARE(place, QStringLiteral("/tmp/xingyuan-%1").arg(geteuid()));

        seeRuntimeFolder(later);
        QCOMPARE(LaterStart(dir.path()).claim(), Claim::HandedOver);
        QCOMPARE(asked.count(), 1);
    }

    // A lock file that this user may not write is locked all the same, on a read-only
    // descriptor, and a second start on the folder is refused: a file made read-only, one
    // left by a run under another account (root, by sudo), one that another account's
    // running start holds on a folder both may use. (The second start cannot be answered
    // here, where nobody serves the first one's socket: it ends unreached.)
    void aLockTheUserMayNotWriteStillHolds_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::newRow("a read-only lock file") << "read-only";
        QTest::newRow("a lock file another account left") << "left";
        QTest::newRow("a lock file another account holds") << "held";
    }
    void aLockTheUserMayNotWriteStillHolds()
    {
        QFETCH(QString, lock);
        if (geteuid() != 0)
            QSKIP("acting as another user takes root");
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther));
        const QString folder = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(folder));
        const QString lockFile = SingleInstance::lockFilePath(folder);
        std::unique_ptr<SingleInstance> holder;
        if (lock == QLatin1String("held")) {
            holder = std::make_unique<SingleInstance>(folder);
            QCOMPARE(holder->claim(), Claim::First);
        } else {
            QFile file(lockFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("4242\nxingyuan\nlab-pc-17\n");
            file.close();
            // The user's folder; the lock file the user's but read-only, or root's.
            QCOMPARE(chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
            if (lock == QLatin1String("read-only"))
                QCOMPARE(chown(QFile::encodeName(lockFile).constData(), kNobody, kNobody), 0);
            QVERIFY(file.setPermissions(lock == QLatin1String("read-only")
                                            ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                                            : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        QVERIFY(asNobody([&] {
            std::unique_ptr<SingleInstance> first;
            if (!holder) {
                first = std::make_unique<SingleInstance>(folder, 300);
                if (first->claim() != Claim::First)
                    return false;
            }
            return SingleInstance(folder, 300).claim() == Claim::Unreachable;
        }));
    }

    // A user without a runtime folder of its own (ssh, su, cron) has the socket in the
    // fallback folder. Where another account made /tmp/xingyuan-<uid> first, the running
    // start listens in a folder of its own beside it, and a later start of the user hands
    // over to it: the lock file names the folder, or, where the user may not write the
    // lock file, the later start finds it among the user's own. The folder goes as the
    // running start ends.
    void aFallbackFolderAnotherAccountMadeIsNotUsed_data()
    {
        QTest::addColumn<bool>("lockWritable");
        QTest::newRow("the lock file names the folder") << true;
        QTest::newRow("a lock file the user may not write") << false;
    }
    void aFallbackFolderAnotherAccountMadeIsNotUsed()
    {
        QFETCH(bool, lockWritable);
        if (geteuid() != 0)
            QSKIP("acting as another user takes root");
        const uid_t user = accountOfThisRun();
        const QString fallback = QStringLiteral("/tmp/xingyuan-%1").arg(user);
        const auto foldersOfItsOwn = [&] {
            return QDir(QStringLiteral("/tmp"))
                .entryList({QFileInfo(fallback).fileName() + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        };
        const auto removeFolders = [&] {
            QDir(fallback).removeRecursively();
            for (const QString &name : foldersOfItsOwn())
                QDir(QStringLiteral("/tmp/") + name).removeRecursively();
            // Qt's runtime folder for an account without a name, made by the runs.
            const QString unnamed = QStringLiteral("/tmp/runtime-");
            if (QFileInfo(unnamed).ownerId() == uint(user))
                QDir(unnamed).removeRecursively();
        };
        removeFolders(); // left by an earlier run under the same number
        const auto removeAtTheEnd = qScopeGuard(removeFolders);
        QVERIFY(QDir().mkdir(fallback)); // this process's: another account's for the user
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("data"));
        const QString lockFile = SingleInstance::lockFilePath(folder);
        QVERIFY(QDir().mkpath(folder));
        if (!lockWritable) {
            QFile file(lockFile); // left by a run under this process's account
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        for (const QString &mine : {home.path(), folder})
            QCOMPARE(chown(QFile::encodeName(mine).constData(), user, user), 0);

        std::unique_ptr<AppRun> running = startAppAs(user, home.path(), folder);
        QTRY_VERIFY2_WITH_TIMEOUT(foldersOfItsOwn().size() == 1
                                      && !QDir(QStringLiteral("/tmp/") + foldersOfItsOwn().constFirst())
                                              .isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                                  qPrintable(running->output()), kStartMs);
        const QFileInfo place(QStringLiteral("/tmp/") + foldersOfItsOwn().constFirst());
        QCOMPARE(place.ownerId(), uint(user));
        QVERIFY(!place.isSymLink());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(place.permissions() & others, QFile::Permissions());
        if (lockWritable)
            QCOMPARE(QFileInfo(SingleInstance::socketNamedIn(lockFile)).absolutePath(), place.filePath());

        std::unique_ptr<AppRun> later = startAppAs(user, home.path(), folder);
        QTRY_VERIFY_WITH_TIMEOUT(!later->running(), kStartMs);
        QVERIFY2(later->output().contains(QStringLiteral("已切换到它的窗口")), qPrintable(later->output()));
        QCOMPARE(later->process.exitCode(), 0);
        QTRY_VERIFY(running->output().contains(QStringLiteral("a later start on this data folder asks for the window")));

        stopApp(running.get());
        QVERIFY(!QFileInfo::exists(place.filePath()));
    }

    // The folders of their own that starts made beside the fallback folder are removed at
    // the next claim once their start has ended (killed, crashed: nothing removed them),
    // so that later starts do not try each; the folder of a start that lives never is (it
    // holds the folder's lock, or listens there), nor anything that is not a folder of the
    // user's alone (a link, however it points, one open to others, another account's).
    void foldersOfEndedStartsAreRemoved_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a killed start's, its socket left") << "dead socket" << true;
        QTest::newRow("one left empty") << "empty" << true;
        QTest::newRow("a start's that holds it") << "held" << false;
        QTest::newRow("a start's that listens there") << "listening" << false;
        QTest::newRow("a link to a killed start's") << "link" << false;
        QTest::newRow("one open to others") << "open" << false;
        QTest::newRow("another account's") << "another account's" << false;
    }
    void foldersOfEndedStartsAreRemoved()
    {
        QFETCH(QString, left);
        QFETCH(bool, removed);
        if (left == QLatin1String("another account's") && geteuid() != 0)
            QSKIP("acting as another user takes root");
        QByteArray name = QFile::encodeName(QStringLiteral("/tmp/xingyuan-%1-XXXXXX").arg(geteuid()));
        QVERIFY(mkdtemp(name.data()));
        const QString folder = QFile::decodeName(name);
        QTemporaryDir elsewhere; // what a link points to
        const auto removeAtTheEnd = qScopeGuard([&] {
            if (QFileInfo(folder).isSymLink())
                QFile::remove(folder);
            else
                QDir(folder).removeRecursively();
        });
        QString holder = folder; // the folder that holds the socket
        if (left == QLatin1String("link")) {
            QVERIFY(QDir().rmdir(folder));
            QVERIFY(QFile::link(elsewhere.path(), folder));
            QVERIFY(QFile::setPermissions(elsewhere.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            holder = elsewhere.path();
        }
        const QString socket = holder + QStringLiteral("/xingyuan-0123456789abcdef");
        QLocalServer listening;
        if (left == QLatin1String("listening")) {
            QVERIFY(listening.listen(socket));
        } else if (left != QLatin1String("empty") && left != QLatin1String("held")) {
            // Bound and let go without removing it, as a killed start leaves it.
            const QByteArray path = QFile::encodeName(socket);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ::close(fd);
        }
        int held = -1;
        if (left == QLatin1String("held")) {
            held = ::open(name.constData(), O_RDONLY | O_DIRECTORY);
            QVERIFY(held >= 0);
            QCOMPARE(flock(held, LOCK_EX | LOCK_NB), 0);
        }
        const auto letGo = qScopeGuard([held] {
            if (held >= 0)
                ::close(held);
        });
        if (left == QLatin1String("open"))
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther));
        if (left == QLatin1String("another account's"))
            QCOMPARE(chown(name.constData(), kNobody, kNobody), 0);

        QTemporaryDir data;
        SingleInstance next(data.path());
        QCOMPARE(next.claim(), Claim::First);
        QCOMPARE(!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink(), removed);
        if (!removed) {
            // What a link points to, and what a living start has there, stays whole.
            QCOMPARE(QFileInfo::exists(socket), left != QLatin1String("empty") && left != QLatin1String("held"));
            QVERIFY(QFileInfo::exists(holder));
        }
    }

    // A lock held by a start that takes no message leaves the later start unreached: it
    // says so and ends, never waiting on, and the lock file stays. The holder may be a
    // build from before this lock (QLockFile, which holds the same file lock), hung, or
    // a start that has just made the file and not yet written it (two starts at once).
    void heldLockWithoutAnswerIsUnreachable_data()
    {
        QTest::addColumn<bool>("olderBuild");
        QTest::newRow("an older build's lock") << true;
        QTest::newRow("a lock just made, still empty") << false;
    }
    void heldLockWithoutAnswerIsUnreachable()
    {
        QFETCH(bool, olderBuild);
        QTemporaryDir dir;
        const QString lockFile = SingleInstance::lockFilePath(dir.path());
        QLockFile older(lockFile);
        QFile made(lockFile);
        if (olderBuild) {
            QVERIFY(older.tryLock(0));
        } else {
            QVERIFY(made.open(QIODevice::WriteOnly));
            QCOMPARE(flock(made.handle(), LOCK_EX | LOCK_NB), 0);
        }
        SingleInstance later(dir.path(), 300);
        QCOMPARE(later.claim(), Claim::Unreachable);
        QVERIFY(QFileInfo::exists(lockFile));
    }

    // A lock that nobody holds does not keep the application from starting, whatever the
    // file names and however full the disk: the new start takes the lock and the socket,
    // and later starts reach it.
    void lockNobodyHoldsIsTakenOver_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QByteArray>("content"); // of the file, when no run is killed
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("a run killed outright") << true << QByteArray() << false;
        QTest::newRow("a run killed outright, on a full disk") << true << QByteArray() << true;
        QTest::newRow("a lock file cut short") << false << QByteArray() << false;
        QTest::newRow("a lock file cut short, on a full disk") << false << QByteArray() << true;
        QTest::newRow("a lock written on another machine")
            << false << QByteArray("4242\nxingyuan\nlab-pc-17\n") << false;
    }
    void lockNobodyHoldsIsTakenOver()
    {
        QFETCH(bool, killed);
        QFETCH(QByteArray, content);
        QFETCH(bool, fullDisk);
        QTemporaryDir dir;
        const QString lockFile = SingleInstance::lockFilePath(dir.path());
        if (killed) {
            std::unique_ptr<AppRun> gone = startApp(dir.path());
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(lockFile).size() > 0, kStartMs);
            gone->process.kill(); // SIGKILL: nothing of it is cleaned up
            QVERIFY(gone->process.waitForFinished(5000));
        } else {
            QFile file(lockFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        QVERIFY(QFileInfo::exists(lockFile));

        if (fullDisk) {
            // Not a byte may be written: the start still holds the folder.
            QVERIFY(underFileSizeLimit(0, [&] { return SingleInstance(dir.path()).claim() == Claim::First; }));
        }
        SingleInstance taker(dir.path());
        QCOMPARE(taker.claim(), Claim::First);
        QSignalSpy asked(&taker, &SingleInstance::showRequested);
        QCOMPARE(LaterStart(dir.path()).claim(), Claim::HandedOver);
        QCOMPARE(asked.count(), 1);
    }

    // The running start quits (its window closed, or an end signal): from then on it
    // takes no hand-over, though it holds the folder until its end, and a start made
    // meanwhile takes the folder as soon as it is let go.
    void startWhileTheRunningOneQuitsRunsItself()
    {
        QTemporaryDir dir;
        auto running = std::make_unique<SingleInstance>(dir.path());
        QCOMPARE(running->claim(), Claim::First);
        QSignalSpy asked(running.get(), &SingleInstance::showRequested);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec(); // its event loop ends, and the application says it quits

        QCOMPARE(LaterStart(dir.path(), 300).claim(), Claim::Unreachable);
        LaterStart meanwhile(dir.path());
        running.reset();
        QCOMPARE(meanwhile.claim(), Claim::First);
        QCOMPARE(asked.count(), 0);
    }

    // The hand-over socket lives in a folder that is the user's alone, and another user
    // cannot connect to it to raise the window (nor make one of that name in its place).
    void theHandOverSocketIsTheUsersOwn()
    {
        QTemporaryDir dir;
        SingleInstance running(dir.path());
        QCOMPARE(running.claim(), Claim::First);
        const QString socket = SingleInstance::socketPath(QFileInfo(dir.path()).canonicalFilePath());
        QVERIFY(QFileInfo::exists(socket));
        const QFileInfo folder(QFileInfo(socket).absolutePath());
        QCOMPARE(folder.ownerId(), uint(geteuid()));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(folder.permissions() & others, QFile::Permissions());
        if (geteuid() != 0)
            QSKIP("acting as another user takes root");
        QSignalSpy asked(&running, &SingleInstance::showRequested);
        QVERIFY(anotherUserIsRefused(socket));
        QCOMPARE(LaterStart(dir.path()).claim(), Claim::HandedOver); // the user's own start gets through
        QCOMPARE(asked.count(), 1);
    }

    // The launcher clicked twice: the second start asks the first for its window and
    // ends on its own. It is pointed at a port of its own for the server, the files and
    // push, where nothing may arrive: it connects to nothing.
    void secondStartOnTheFolderHandsOver()
    {
        QVERIFY(ensureFirstRuns());
        QTcpServer trap;
        QVERIFY(trap.listen(QHostAddress::LocalHost));
        QSignalSpy reached(&trap, &QTcpServer::newConnection);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(trap.serverPort());

        std::unique_ptr<AppRun> second = startApp(firstFolder.path(), address, address);
        QTRY_VERIFY_WITH_TIMEOUT(!second->running(), kStartMs);
        QCOMPARE(second->process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->process.exitCode(), 0);
        QVERIFY2(second->output().contains(QStringLiteral("已在运行")), qPrintable(second->output()));
        QTRY_VERIFY(first->output().contains(QStringLiteral("a later start on this data folder asks for the window")));
        QVERIFY(first->running());
        QCOMPARE(reached.count(), 0);
        QVERIFY(!trap.hasPendingConnections());
    }

    // A running start that is stopped (kill -STOP) takes the later start's line into its
    // socket and never answers: the later start claims no hand-over, says on screen that
    // the running one does not answer, and ends with status 1 once the box is closed
    // (here by an end signal). Let go on, the running one is still there.
    void aStoppedRunningStartGetsNoHandOver()
    {
        QVERIFY(ensureFirstRuns());
        const pid_t pid = pid_t(first->process.processId());
        const int asked = first->output().count(QStringLiteral("asks for the window"));
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        const auto goOn = qScopeGuard([pid] { ::kill(pid, SIGCONT); });

        std::unique_ptr<AppRun> second = startApp(firstFolder.path());
        QTRY_VERIFY_WITH_TIMEOUT(second->output().contains(QStringLiteral("said on screen")), kStartMs);
        QVERIFY2(second->output().contains(QStringLiteral("掌上星园已在运行，但没有响应")), qPrintable(second->output()));
        QVERIFY(!second->output().contains(QStringLiteral("已切换到它的窗口")));
        QVERIFY(second->running()); // the box waits for the person
        second->process.terminate();
        QVERIFY(second->process.waitForFinished(10000));
        QCOMPARE(second->process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->process.exitCode(), 1);

        QCOMPARE(::kill(pid, SIGCONT), 0);
        QTRY_COMPARE(first->output().count(QStringLiteral("asks for the window")), asked + 1);
        QVERIFY(first->running());
    }

    // SIGTERM (a desktop session ending), SIGINT and SIGHUP end the application as
    // closing its window does: it stops taking hand-overs, closes its store, ends with
    // status 0 and lets its folder go, so the next start on it runs.
    void anEndSignalEndsAsClosingTheWindowDoes_data()
    {
        QTest::addColumn<int>("signal");
        // A user of each run's own: a run may subscribe again after the test has gone on.
        QTest::addColumn<QString>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "2021010003";
        QTest::newRow("SIGINT") << int(SIGINT) << "2021010004";
        QTest::newRow("SIGHUP") << int(SIGHUP) << "2021010005";
    }
    void anEndSignalEndsAsClosingTheWindowDoes()
    {
        QFETCH(int, signal);
        QFETCH(QString, number);
        QTemporaryDir folder;
        storeSignedInUser(folder.path(), number);
        std::unique_ptr<AppRun> run = startApp(folder.path());
        QTRY_VERIFY_WITH_TIMEOUT(broker.subscriptionsTo(topicOf(number)) > 0, kStartMs);
        // The store's write-ahead log is there while the store is open, and goes as it closes.
        const QString storeLog = folder.filePath(QStringLiteral("Documents/u%1/data/DBArray.sqlite-wal").arg(number));
        QVERIFY(QFileInfo::exists(storeLog));

        QCOMPARE(::kill(pid_t(run->process.processId()), signal), 0);
        QVERIFY(run->process.waitForFinished(10000));
        QCOMPARE(run->process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run->process.exitCode(), 0);
        QVERIFY2(run->output().contains(QStringLiteral("no more hand-overs")), qPrintable(run->output()));
        QVERIFY(!QFileInfo::exists(storeLog));
        QVERIFY(!QFileInfo::exists(SingleInstance::lockFilePath(folder.path())));
        SingleInstance next(folder.path());
        QCOMPARE(next.claim(), Claim::First);
    }

    // Two data folders are two applications: a start on another folder signs its own
    // user in while the first runs.
    void startOnAnotherFolderRunsBeside()
    {
        QVERIFY(ensureFirstRuns());
        QTemporaryDir otherFolder;
        storeSignedInUser(otherFolder.path(), QStringLiteral("2021010002"));
        const int subscribed = broker.subscriptionsTo(topicOf(QStringLiteral("2021010002")));

        std::unique_ptr<AppRun> other = startApp(otherFolder.path());
        QTRY_VERIFY_WITH_TIMEOUT(broker.subscriptionsTo(topicOf(QStringLiteral("2021010002"))) > subscribed, kStartMs);
        QVERIFY(!server.requestsOf(QStringLiteral("u2021010002"), QStringLiteral("checkIn")).isEmpty());
        QVERIFY(other->running());
        QVERIFY(first->running());
        stopApp(other.get());
    }
};

SMALL_DISK_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
