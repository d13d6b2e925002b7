// Push across the window's activations, through the application delegate, against a
// real broker and a server that keeps each record until its receipt: the start connects
// push once and catches up once; an activation while push listens makes no new
// connection; records published all along across activations are all stored with
// no further activation, whether the activations' check-ins left push alone or, after a
// change of network or a sleep of the machine, the first connected it anew and one
// check-in caught up.

#include "AppFixture.h"

#include "base/Clock.h"
#include "base/LocationService.h"
#include "data/CheckIn.h"
#include "data/store/MessageDao.h"
#include "platform/AppLifecycle.h"
#include "platform/Reachability.h"
#include "support/LogWatch.h"
#include "support/PushMailbox.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <chrono>

class TestPushActivation : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;
    PushMailbox mailbox{server, broker};
    std::unique_ptr<OrvaneAppDelegate> app;
    const QString user = QStringLiteral("u2021010001");
    qint64 suspendedMs = 0; // the machine's time asleep, as the push engine reads it
    qint64 laterMs = 0;     // how far the steady clock the time rules read is ahead of the system's
    int networkStatus = 1;

    // What the push engine says when a check-in's answer finds it healthy.
    static inline const QString kLeftAlone = QStringLiteral("MQ is connected and subscribed: left as it is");

    int checkIns() const { return int(server.requestsOf(user, QStringLiteral("checkIn")).size()); }
    int subscriptions() { return broker.subscriptionsTo(PushMailbox::topicOf(user)); }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        QVERIFY(broker.start());
        LocationService::setSystemSourceEnabled(false);
        Clock::setSuspendedProvider([this] { return suspendedMs; });
        Clock::setSteadyProvider([this] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count()
                   + laterMs;
        });
        Reachability::setSimulatedStatus(networkStatus);
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
    }

    void cleanupTestCase()
    {
        app.reset();
        DataEngine::getInstance()->msgEngine()->shutdown();
        Reachability::setSimulatedStatus(std::nullopt);
        Clock::reset();
    }

    void startConnectsOnceAndCatchesUpOnce()
    {
        LogWatch left(kLeftAlone);
        app = AppFixture::launch(AppFixture::optionsFor(server, broker.port()));
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        // The main tabs check in with push down: the answer connects it, and once it is
        // subscribed one check-in catches up and leaves it.
        QTRY_COMPARE(left.count(), 1);
        QCOMPARE(checkIns(), 2);
        QTRY_COMPARE(subscriptions(), 1);

        // The window becomes active while push listens: no new connection.
        AppLifecycle::instance().emitDidBecomeActive();
        QTRY_COMPARE(left.count(), 2);
        QCOMPARE(checkIns(), 3);
        QCOMPARE(subscriptions(), 1);
        QCOMPARE(app->mqttState(), 2);
    }

    void recordsPublishedAcrossActivationsAreAllStored_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("connectsAnew");
        QTest::addColumn<QString>("sender"); // a chat of its own
        QTest::newRow("push listening") << "nothing" << false << "u2021019001";
        QTest::newRow("the network changed") << "network" << true << "u2021019002";
        QTest::newRow("the machine slept") << "sleep" << true << "u2021019003";
    }
    void recordsPublishedAcrossActivationsAreAllStored()
    {
        QFETCH(QString, before);
        QFETCH(bool, connectsAnew);
        QFETCH(QString, sender);
        QVERIFY(app);
        LogWatch left(kLeftAlone);
        if (before == QLatin1String("network")) {
            networkStatus = networkStatus == 1 ? 2 : 1; // Wi-Fi to mobile or back
            Reachability::setSimulatedStatus(networkStatus);
        } else if (before == QLatin1String("sleep")) {
            suspendedMs += 10 * 60 * 1000;
        }
        // Past a minute since the last catch-up, so that a new client's goes at once.
        laterMs += CheckIn::kCatchUpGapMs;
        const int checkInsBefore = checkIns();
        const int subscribedBefore = subscriptions();

        // A friend writes every few milliseconds while the window becomes active three
        // times, each once the check-ins of the one before have been answered. (Writing
        // with no pause at all floods a busy machine with thousands of records, which the
        // check-ins' answers then queue behind.)
        constexpr int kActivations = 3;
        constexpr int kRecordsAfter = 10; // published once every answer is in
        int sent = 0;
        int activations = 0;
        int after = 0;
        const QDeadlineTimer deadline(60000);
        while (after < kRecordsAfter) {
            QVERIFY2(!deadline.hasExpired(), "the activations' check-ins were not all answered");
            QVERIFY(mailbox.deliver(user, PushRecords::text(QStringLiteral("%1-%2").arg(sender).arg(sent), sender, user)));
            ++sent;
            QTest::qWait(2);
            if (left.count() < activations)
                continue;
            if (activations < kActivations) {
                AppLifecycle::instance().emitDidBecomeActive();
                ++activations;
            } else {
                ++after;
            }
        }

        // All stored, each once, and acknowledged, without a further activation. (Each
        // receipt waits for the store to reach the disk, which a busy machine may hold up.)
        QTRY_COMPARE_WITH_TIMEOUT(mailbox.keptFor(user), 0, 30000);
        QCOMPARE(MessageDao::queryMsgCountBySession(QStringLiteral("p2p_") + sender), sent);
        QCOMPARE(left.count(), kActivations);
        QCOMPARE(checkIns(), checkInsBefore + kActivations + (connectsAnew ? 1 : 0));
        QTRY_COMPARE(subscriptions(), subscribedBefore + (connectsAnew ? 1 : 0));
        QCOMPARE(app->mqttState(), 2);
    }
};

QTEST_MAIN(TestPushActivation)
#include "tst_pushactivation.moc"
