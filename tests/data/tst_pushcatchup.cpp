// Check-in and push together, against a real broker and a server that keeps each
// record until its receipt: a check-in's answer leaves a healthy connection alone and
// connects anew one that is down, connecting, of another sign-in, or made before a
// sleep or a change of network; every new client, once subscribed, is followed by one
// check-in that collects what nobody listened for, and no more; of a sign-in's
// catch-ups at most one comes in a minute, and one asked within it comes when the minute
// is up and still collects the gap.

#include "base/Clock.h"
#include "base/LocationService.h"
#include "base/ReverseGeocoder.h"
#include "data/CheckIn.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/store/MessageDao.h"
#include "data/store/StoreSchema.h"
#include "server-double/CampusServerDouble.h"
#include "support/LogWatch.h"
#include "support/MosquittoBroker.h"
#include "support/PushMailbox.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <chrono>
#include <optional>

class TestPushCatchUp : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;
    PushMailbox mailbox{server, broker};
    DataEngine *hub = nullptr;
    MsgEngine *engine = nullptr;
    QString user;
    int userCounter = 0;
    qint64 suspendedMs = 0; // the machine's time asleep, as the engine reads it
    QTcpServer silent;      // takes connections and never answers
    int fixes = 0;          // the location fixes started (each with a geocoder of its own)
    QList<int> states;      // every state change, in order, seen on this thread
    // The steady clock the time rules read: the system's moved on by `laterMs`, or standing
    // at `standingMs` while that is set.
    qint64 laterMs = 0;
    std::optional<qint64> standingMs;

    static qint64 systemSteadyMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // A minute after the last catch-up: the next new client's catch-up goes at once.
    void aMinuteLater() { laterMs += CheckIn::kCatchUpGapMs; }

    // What the engine says when a check-in's answer finds push healthy.
    static inline const QString kLeftAlone = QStringLiteral("MQ is connected and subscribed: left as it is");
    // A dropped connection is tried again after this long: time enough for the test to
    // publish into the gap before the new client listens.
    static constexpr int kRetryDelayMs = 1000;

    int checkIns() const { return int(server.requestsOf(user, QStringLiteral("checkIn")).size()); }
    QString topic() const { return PushMailbox::topicOf(user); }

    // Checks in with push down: the answer connects, and the new client's catch-up
    // check-in finds it healthy (the first time `left` hears it). The check-in starts a
    // location fix, the catch-up none.
    void connectByCheckIn(const LogWatch &left)
    {
        const int subscribed = broker.subscriptionsTo(topic());
        fixes = 0;
        hub->reload();
        QTRY_COMPARE(left.count(), 1);
        QCOMPARE(checkIns(), 2);
        QCOMPARE(fixes, 1);
        QTRY_COMPARE(broker.subscriptionsTo(topic()), subscribed + 1);
        QCoreApplication::processEvents(); // the notices of the connect
        states.clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        QVERIFY(broker.start());
        LocationService::setSystemSourceEnabled(false);
        hub = DataEngine::getInstance();
        engine = hub->msgEngine();
        engine->setMsgServerName(broker.host());
        engine->setMsgServerPort(QString::number(broker.port()));
        engine->setReconnectDelay(kRetryDelayMs);
        // A catch-up goes only for a store of the current layout.
        hub->setGlobalVar(QStringLiteral("LOGIN_USER_REALID"), QStringLiteral("real1"));
        hub->setGlobalVar(StoreSchema::versionKey(), StoreSchema::kVersion);
        Clock::setSuspendedProvider([this] { return suspendedMs; });
        Clock::setSteadyProvider([this] { return standingMs ? *standingMs : systemSteadyMs() + laterMs; });
        hub->setGeocoderFactory([this](QObject *parent) {
            ++fixes;
            return new ReverseGeocoder(parent);
        });
        connect(engine, &MsgEngine::mqttStateChanged, this, [this](int s) { states.append(s); }, Qt::QueuedConnection);
    }

    void cleanupTestCase() { Clock::reset(); }

    void init()
    {
        user = QStringLiteral("pc%1").arg(++userCounter);
        hub->setUserId(user);
        hub->setUserPassword(QStringLiteral("secret"));
    }

    void cleanup()
    {
        hub->unload();
        if (!broker.isRunning())
            QVERIFY(broker.start(broker.port()));
    }

    void checkInWhileConnectedMakesNoNewConnection()
    {
        LogWatch left(kLeftAlone);
        connectByCheckIn(left);
        const int subscribed = broker.subscriptionsTo(topic());

        hub->reload(); // its answer carries "msg"
        QTRY_COMPARE(left.count(), 2);
        QCOMPARE(checkIns(), 3); // no catch-up: nothing was connected
        QCoreApplication::processEvents();
        QVERIFY(states.isEmpty());
        QCOMPARE(engine->mqttState(), 2);
        QCOMPARE(broker.subscriptionsTo(topic()), subscribed);
        // The connection of before still listens.
        QVERIFY(mailbox.deliver(user, PushRecords::text(QStringLiteral("kept1"), QStringLiteral("t1"), user)));
        QTRY_VERIFY(MessageDao::isExistMessageById(QStringLiteral("kept1")));
        QCOMPARE(checkIns(), 3);
    }

    void checkInConnectsAnew_data()
    {
        QTest::addColumn<QString>("because");
        QTest::newRow("push is down") << "down";
        QTest::newRow("push is connecting") << "connecting";
        QTest::newRow("the machine slept") << "slept";
        QTest::newRow("the network changed") << "network";
        QTest::newRow("the client serves another sign-in") << "signIn";
    }
    void checkInConnectsAnew()
    {
        QFETCH(QString, because);
        LogWatch left(kLeftAlone);
        connectByCheckIn(left);
        const QString earlierUser = user;
        const int earlierCheckIns = checkIns();
        if (because == QLatin1String("down")) {
            engine->disconnect();
        } else if (because == QLatin1String("connecting")) {
            // A connect that gets no answer: the port takes it, and nothing speaks there.
            QVERIFY(silent.isListening() || silent.listen(QHostAddress::LocalHost));
            engine->setMsgServerPort(QString::number(silent.serverPort()));
            engine->reconnect();
            QTRY_VERIFY(silent.hasPendingConnections());
            engine->setMsgServerPort(QString::number(broker.port()));
            QCOMPARE(engine->mqttState(), 1);
        } else if (because == QLatin1String("slept")) {
            suspendedMs += 10 * 60 * 1000;
        } else if (because == QLatin1String("network")) {
            engine->networkChanged();
        } else {
            user += QStringLiteral("b");
            hub->setUserId(user);
        }

        const int subscribed = broker.subscriptionsTo(topic());
        const int before = checkIns();

        aMinuteLater();
        hub->reload();
        // A new client; once it is subscribed, one check-in catches up and finds it healthy.
        QTRY_COMPARE(left.count(), 2);
        QCOMPARE(checkIns(), before + 2);
        QTRY_COMPARE(broker.subscriptionsTo(topic()), subscribed + 1);
        QCOMPARE(engine->mqttState(), 2);
        // Nothing more in the name of a user signed in before.
        if (earlierUser != user)
            QCOMPARE(server.requestsOf(earlierUser, QStringLiteral("checkIn")).size(), earlierCheckIns);
    }

    void reconnectAfterADropIsFollowedByOneCatchUp()
    {
        LogWatch left(kLeftAlone);
        connectByCheckIn(left);
        const int subscribed = broker.subscriptionsTo(topic());
        const int before = checkIns();
        aMinuteLater();
        broker.stop();
        QTRY_COMPARE(engine->mqttState(), 0);
        QVERIFY(broker.start(broker.port()));
        // Published while no client listens: it reaches nobody, and the server keeps it.
        QVERIFY(mailbox.deliver(user, PushRecords::text(QStringLiteral("gap1"), QStringLiteral("t1"), user)));

        // The retry connects; the catch-up brings the record and finds push healthy.
        QTRY_VERIFY(MessageDao::isExistMessageById(QStringLiteral("gap1")));
        QTRY_COMPARE(left.count(), 2);
        QCOMPARE(checkIns(), before + 1);
        QCOMPARE(broker.subscriptionsTo(topic()), subscribed + 1);
        QCOMPARE(fixes, 1); // the first check-in's only
        QTRY_COMPARE(mailbox.keptFor(user), 0);
        QCOMPARE(checkIns(), before + 1);
    }

    void recordsTheOldClientHadNotTakenInComeBack()
    {
        LogWatch left(kLeftAlone);
        connectByCheckIn(left);
        // Records on their way to the client when it is replaced: it takes in nothing
        // more and acknowledges nothing, so the server still keeps them.
        constexpr int kRecords = 30;
        for (int i = 0; i < kRecords; ++i) {
            QVERIFY(mailbox.deliver(user, PushRecords::text(QStringLiteral("o%1").arg(i), QStringLiteral("t1"), user)));
            if (i == kRecords / 2) {
                aMinuteLater();
                engine->reconnect();
            }
        }
        // Each stored once, and acknowledged, with no other check-in than the catch-up.
        QTRY_COMPARE_WITH_TIMEOUT(mailbox.keptFor(user), 0, 30000); // a receipt waits for the disk
        for (int i = 0; i < kRecords; ++i)
            QVERIFY(MessageDao::isExistMessageById(QStringLiteral("o%1").arg(i)));
        QCOMPARE(MessageDao::queryMsgCountBySession(QStringLiteral("p2p_t1")), kRecords);
        QTRY_COMPARE(left.count(), 2);
        QCOMPARE(checkIns(), 3);
    }

    // A user signed in in two places: each copy's client is ended by the other's again and
    // again, and each new client asks for a catch-up. Within a minute of the last one they
    // make one more check-in between them, when the minute is up, which still brings what
    // was published while no client listened. (Here the clock stands while the clients
    // come, and a "minute" is a second.)
    void catchUpsComeAtMostOnceAMinute()
    {
        CheckIn::setCatchUpGap(1000);
        standingMs = systemSteadyMs();
        const auto after = qScopeGuard([this] {
            CheckIn::setCatchUpGap(CheckIn::kCatchUpGapMs);
            standingMs.reset();
        });
        LogWatch left(kLeftAlone);
        LogWatch held(QStringLiteral("push connected anew within a minute of the last catch-up"));
        connectByCheckIn(left);

        QSignalSpy subscriptions(engine, &MsgEngine::subscribed);
        // Published while no client listens: it reaches nobody, and the server keeps it.
        engine->disconnect();
        QVERIFY(mailbox.deliver(user, PushRecords::text(QStringLiteral("gap2"), QStringLiteral("t2"), user)));
        for (int client = 1; client <= 3; ++client) {
            const int subscribed = broker.subscriptionsTo(topic());
            engine->reconnect();
            QTRY_COMPARE(broker.subscriptionsTo(topic()), subscribed + 1);
            QTRY_COMPARE(subscriptions.count(), client);
        }
        QCoreApplication::processEvents(); // the catch-ups they ask for
        QCOMPARE(checkIns(), 2);
        QCOMPARE(held.count(), 1); // said once
        QVERIFY(!MessageDao::isExistMessageById(QStringLiteral("gap2")));

        // The minute is up: one check-in, which brings the record.
        *standingMs += 1000;
        QTRY_VERIFY(MessageDao::isExistMessageById(QStringLiteral("gap2")));
        QTRY_COMPARE(left.count(), 2);
        QCOMPARE(checkIns(), 3);
        QTRY_COMPARE(mailbox.keptFor(user), 0);
        QCOMPARE(held.count(), 1);
        QCOMPARE(checkIns(), 3);
    }
};

QTEST_MAIN(TestPushCatchUp)
#include "tst_pushcatchup.moc"
