// One application per data folder. The guard in this process: a later start on the
// folder (however the folder is spelled) hands over and the running window comes to the
// front; a holder that does not answer is reported; a lock whose process is gone is
// taken over. Then the real application (build/xingyuan) against the campus-server
// double and a real broker: a second start on a running user's folder ends on its own
// without a request or a push connection, and a start on another folder runs beside it.

#include "AppFixture.h"

#include "base/AppPaths.h"
#include "base/SingleInstance.h"
#include "platform/MainWindow.h"
#include "support/TestDataFolder.h"

#include <QApplication>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Claim = SingleInstance::Claim;
using Reply = CampusServerDouble::Reply;

namespace {
// A run of the application binary; everything it printed is kept.
struct AppRun
{
    QProcess process;
    QString printed;

    QString output()
    {
        printed += QString::fromUtf8(process.readAll());
        return printed;
    }
    bool running() const { return process.state() != QProcess::NotRunning; }
};

// Starting the application takes seconds on a busy machine.
constexpr int kStartMs = 30000;
}

class TestSingleInstance : public QObject
{
    Q_OBJECT
    TestDataFolder hubFolder;
    CampusServerDouble server;
    MosquittoBroker broker;
    QTemporaryDir firstFolder;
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
        auto run = std::make_unique<AppRun>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XINGYUAN_NO_KEYCHAIN"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("xingyuan.platform.instance.info=true"));
        run->process.setProcessEnvironment(env);
        run->process.setProcessChannelMode(QProcess::MergedChannels);
        run->process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/xingyuan"),
                           {QStringLiteral("--server"), serverAddress, QStringLiteral("--push"), pushAddress,
                            QStringLiteral("--files"), QStringLiteral("http://%1/fe").arg(serverAddress),
                            QStringLiteral("--data"), dataFolder});
        return run;
    }

    static void stopApp(AppRun *run)
    {
        if (!run || !run->running())
            return;
        run->process.terminate();
        if (!run->process.waitForFinished(10000)) {
            run->process.kill();
            run->process.waitForFinished(5000);
        }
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
        SingleInstance later(throughLink ? link : folder);
        QCOMPARE(later.claim(), Claim::HandedOver);
        QTRY_COMPARE(asked.count(), 1);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        MainWindow::setCurrent(nullptr);
    }

    // A holder that takes no message (hung, or between its lock and its socket for too
    // long) leaves the later start unreached: it says so and ends, never waiting on.
    void heldLockWithoutAnswerIsUnreachable()
    {
        QTemporaryDir dir;
        QLockFile held(SingleInstance::lockFilePath(dir.path()));
        QVERIFY(held.tryLock(0));
        SingleInstance later(dir.path(), 300);
        QCOMPARE(later.claim(), Claim::Unreachable);
    }

    // A lock whose process is gone does not keep the application from starting: the
    // new start takes the lock and the socket, and later starts reach it.
    void lockOfAGoneRunIsTakenOver_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("a run killed outright") << true;
        QTest::newRow("a lock file cut short") << false;
    }
    void lockOfAGoneRunIsTakenOver()
    {
        QFETCH(bool, killed);
        QTemporaryDir dir;
        const QString lockFile = SingleInstance::lockFilePath(dir.path());
        if (killed) {
            std::unique_ptr<AppRun> gone = startApp(dir.path());
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(lockFile).size() > 0, kStartMs);
            gone->process.kill(); // SIGKILL: nothing of it is cleaned up
            QVERIFY(gone->process.waitForFinished(5000));
        } else {
            QFile empty(lockFile);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFileInfo::exists(lockFile));

        SingleInstance taker(dir.path());
        QCOMPARE(taker.claim(), Claim::First);
        QSignalSpy asked(&taker, &SingleInstance::showRequested);
        SingleInstance later(dir.path());
        QCOMPARE(later.claim(), Claim::HandedOver);
        QTRY_COMPARE(asked.count(), 1);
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

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
