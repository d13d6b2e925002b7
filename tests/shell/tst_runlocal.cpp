// The local run as scripts/run starts it: a mosquitto broker of its own, the local
// campus server (build/campus-sim) and the application (build/xingyuan, offscreen)
// with a data folder of a signed-in sample user; the application's first check-in
// reaches the campus server. Everything is stopped at the end.

#include "AppFixture.h"

#include "support/MosquittoBroker.h"
#include "support/TestDataFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class TestRunLocal : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    MosquittoBroker broker;
    QProcess sim;
    QProcess app;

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
        for (QProcess *p : {&app, &sim}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(5000);
            }
        }
        broker.stop();
    }

    void firstCheckInReachesTheCampusServer()
    {
        QVERIFY(broker.start());

        sim.setProcessChannelMode(QProcess::MergedChannels);
        sim.start(built(QStringLiteral("campus-sim")),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--push"),
                   QStringLiteral("127.0.0.1:%1").arg(broker.port())});
        QVERIFY(sim.waitForStarted(10000));
        QString log;
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromUtf8(sim.readAll()), listening.match(log).hasMatch()), 20000);
        const QString port = listening.match(log).captured(1);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(built(QStringLiteral("xingyuan")),
                  {QStringLiteral("--server"), QStringLiteral("127.0.0.1:") + port, QStringLiteral("--push"),
                   QStringLiteral("127.0.0.1:%1").arg(broker.port()), QStringLiteral("--files"),
                   QStringLiteral("http://127.0.0.1:%1/fe").arg(port), QStringLiteral("--data"), folder.path()});
        QVERIFY(app.waitForStarted(10000));

        // The campus server logs each command with the session user.
        QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromUtf8(sim.readAll()), log.contains(QStringLiteral("checkIn \"u2021010001\""))),
                                 30000);
        QCOMPARE(app.state(), QProcess::Running);
    }
};

QTEST_MAIN(TestRunLocal)
#include "tst_runlocal.moc"
