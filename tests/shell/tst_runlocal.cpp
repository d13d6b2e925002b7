// The local run as scripts/run starts it: a mosquitto broker of its own, the local
// campus server (build/campus-sim) and the application (build/xingyuan, offscreen)
// with a data folder of a signed-in sample user; the application's first check-in
// reaches the campus server. Everything is stopped at the end.

#include "AppFixture.h"

#include "support/TestDataFolder.h"
#include "support/TiedProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

class TestRunLocal : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    LocalCampus campus;
    TiedProcess app;

    static QString built(const QString &name) { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(built(QStringLiteral("campus-sim"))));
        QVERIFY(QFileInfo::exists(built(QStringLiteral("xingyuan"))));
        // A sample student who signed in before: the start goes straight to the main drawer.
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
    }

    void cleanupTestCase()
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(5000))
                app.kill();
            app.waitForFinished(5000);
        }
        campus.stop();
    }

    void firstCheckInReachesTheCampusServer()
    {
        QVERIFY(campus.start());
        const QString port = campus.port();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(built(QStringLiteral("xingyuan")),
                  {QStringLiteral("--server"), QStringLiteral("127.0.0.1:") + port, QStringLiteral("--push"),
                   QStringLiteral("127.0.0.1:%1").arg(campus.pushPort()), QStringLiteral("--files"),
                   QStringLiteral("http://127.0.0.1:%1/fe").arg(port), QStringLiteral("--data"), folder.path()});
        QVERIFY(app.waitForStarted(10000));

        // The campus server logs each command with the signed-in user.
        QTRY_VERIFY_WITH_TIMEOUT(campus.log().contains(QStringLiteral("checkIn \"u2021010001\"")), 30000);
        QCOMPARE(app.state(), QProcess::Running);
    }
};

QTEST_MAIN(TestRunLocal)
#include "tst_runlocal.moc"
