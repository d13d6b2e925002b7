#include "base/Clock.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "server-double/CampusServerDouble.h"
#include "support/LogWatch.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QtTest>

#include <mosquitto.h>

// The push connection against a real broker: client id, connect and subscribe,
// reconnect after a drop, refusals, explicit disconnects, payloads that carry nothing,
// the keep-alive of an idle connection, a connection the broker ends right after it was
// made (the same user signed in in another place).

namespace {
// What a copy of the same user in another place does to this one: it connects with the
// same client id, which makes the broker end this one's connection. It leaves at once.
bool takeOverClientId(quint16 port, const QString &clientId)
{
    mosquitto *other = mosquitto_new(clientId.toUtf8().constData(), true, nullptr);
    if (!other)
        return false;
    bool connected = false;
    mosquitto_user_data_set(other, &connected);
    mosquitto_connect_callback_set(other, [](mosquitto *, void *flag, int code) { *static_cast<bool *>(flag) = code == 0; });
    if (mosquitto_connect(other, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS) {
        QElapsedTimer waited;
        waited.start();
        while (!connected && waited.elapsed() < 10000 && mosquitto_loop(other, 50, 1) == MOSQ_ERR_SUCCESS) {
        }
        mosquitto_disconnect(other);
        mosquitto_loop(other, 50, 1);
    }
    mosquitto_destroy(other);
    return connected;
}
}
class TestPushConnection : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;
    DataEngine *hub = nullptr;
    MsgEngine *engine = nullptr;
    QList<int> states; // every state change, in order, seen on this thread

    static constexpr int kDelayMs = 300;
    // The shortest that libmosquitto takes; the application's is 60.
    static constexpr int kKeepAliveSeconds = 5;

    QString topic() const { return MsgEngine::geMessageClientID(); }

    // Waits until the engine is connected, the notices of its state changes have come
    // in, and the broker has taken the subscription to `topic` that follows the connect
    // (one more than `subscribedBefore`): what is published from then on reaches it.
    void awaitSubscribed(const QString &topic, int subscribedBefore)
    {
        QTRY_COMPARE(engine->mqttState(), 2);
        QTRY_COMPARE(states.value(states.size() - 1), 2);
        QTRY_VERIFY(broker.subscriptionsTo(topic) > subscribedBefore);
    }

    // Connects the engine and waits as above.
    void connectPush()
    {
        const int subscribed = broker.subscriptionsTo(topic());
        engine->reconnect();
        awaitSubscribed(topic(), subscribed);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        QVERIFY(broker.start());
        hub = DataEngine::getInstance();
        hub->setUserId(QStringLiteral("20140001"));
        hub->msgEngine()->setMsgServerName(broker.host());
        hub->msgEngine()->setMsgServerPort(QString::number(broker.port()));
        engine = hub->msgEngine();
        engine->setReconnectDelay(kDelayMs);
        engine->setMaxReconnectDelay(4 * kDelayMs);
        connect(engine, &MsgEngine::mqttStateChanged, this, [this](int s) { states.append(s); }, Qt::QueuedConnection);
    }

    void init()
    {
        server.clearRequests();
        states.clear();
    }

    void cleanup()
    {
        hub->msgEngine()->disconnect();
        engine->setKeepAlive(60);
        broker.resume();
        if (!broker.isRunning())
            QVERIFY(broker.start(broker.port()));
    }

    void clientIdIsCutTo20_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("clientId");
        QTest::newRow("25 characters") << "abcdefghijklmnopqrstuvwxy" << "tzm_abcdefghijklmnop";
        QTest::newRow("16 characters") << "abcdefghijklmnop" << "tzm_abcdefghijklmnop";
        QTest::newRow("short") << "20140001" << "tzm_20140001";
    }
    void clientIdIsCutTo20()
    {
        QFETCH(QString, userId);
        QFETCH(QString, clientId);
        const QString before = hub->userId();
        hub->setUserId(userId);
        QCOMPARE(MsgEngine::geMessageClientID(), clientId);
        hub->setUserId(before);
    }

    void longUserIdSubscribesToTheCutTopic()
    {
        const QString before = hub->userId();
        const QString cut = QStringLiteral("tzm_u123456789012345");
        const int subscribed = broker.subscriptionsTo(cut);
        hub->setUserId(QStringLiteral("u123456789012345678901234"));
        hub->msgEngine()->reconnect();
        awaitSubscribed(cut, subscribed);
        // Something published to the cut topic arrives: the receipt proves it.
        QVERIFY(broker.publish(cut, server.pushPayload({})));
        QTRY_COMPARE(server.requestsOf(hub->userId(), "receipt").size(), 1);
        hub->setUserId(before);
    }

    void connectsAndAcknowledgesAnEmptyPayload()
    {
        const int subscribed = broker.subscriptionsTo(topic());
        hub->msgEngine()->reconnect();
        awaitSubscribed(topic(), subscribed);
        // Connecting, then connected. (The connect may be over by the time reconnect()
        // returns: the notices tell the order.)
        QCOMPARE(states.mid(states.indexOf(1)), (QList<int>{1, 2}));
        QVERIFY(broker.publish(topic(), server.pushPayload({})));
        // (Receipts of an earlier test's user may still come in.)
        QTRY_COMPARE(server.requestsOf(hub->userId(), "receipt").size(), 1);
        QCOMPARE(server.requestsOf(hub->userId(), "receipt").first().data.value("MSGS").toList(), QVariantList());
    }

    void undecodablePayloadIsAcknowledgedEmpty()
    {
        connectPush();
        QVERIFY(broker.publish(topic(), QByteArrayLiteral("*** not an envelope ***")));
        QTRY_COMPARE(server.count("receipt"), 1);
        const QVariantMap data = server.requests("receipt").first().data;
        QVERIFY(data.contains("MSGS"));
        QCOMPARE(data.value("MSGS").toList(), QVariantList());
        QCOMPARE(server.requests("receipt").first().head.value("user_id").toString(), hub->userId());
    }

    void brokerDropLeadsToReconnect()
    {
        connectPush();
        states.clear();
        const int subscribed = broker.subscriptionsTo(topic());
        broker.stop();
        QTRY_COMPARE(hub->msgEngine()->mqttState(), 0);
        QVERIFY(broker.start(broker.port()));
        // After the delay a new connect starts and succeeds.
        awaitSubscribed(topic(), subscribed);
        // Dropped, then connecting again, then connected (more attempts if the broker was slow to return).
        QCOMPARE(states.first(), 0);
        QCOMPARE(states.value(1), 1);
        QVERIFY(broker.publish(topic(), server.pushPayload({})));
        QTRY_COMPARE(server.count("receipt"), 1);
    }

    void recordAfterALongIdleIsTakenIn()
    {
        engine->setKeepAlive(kKeepAliveSeconds);
        connectPush();
        states.clear();
        // Past two keep-alives: the pings and their answers must go both ways meanwhile,
        // or the broker or the client would have ended the connection.
        QTest::qWait((2 * kKeepAliveSeconds + 1) * 1000);
        QVERIFY(broker.publish(topic(), server.pushPayload({PushRecords::text("idle1", "t100", hub->userId())})));
        QTRY_COMPARE(server.requestsOf(hub->userId(), "receipt").size(), 1);
        QCOMPARE(server.requestsOf(hub->userId(), "receipt").first().data.value("MSGS").toStringList(),
                 QStringList{"idle1"});
        // On the connection of before: never dropped in between.
        QVERIFY(states.isEmpty());
        QCOMPARE(hub->msgEngine()->mqttState(), 2);
    }

    void silentBrokerIsNoticedWithinTheKeepAlive()
    {
        engine->setKeepAlive(kKeepAliveSeconds);
        connectPush();
        states.clear();
        // Gone without a word, as behind a network that dropped: the connection stays
        // open and only the unanswered ping tells. Ping after one keep-alive without
        // traffic, then one keep-alive for its answer (the library counts whole seconds).
        // Every change is noticed, also a drop that a new connect follows at once.
        QVERIFY(broker.pause());
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(0), (2 * kKeepAliveSeconds + 2) * 1000);
        QVERIFY(broker.resume());
        QTRY_COMPARE_WITH_TIMEOUT(hub->msgEngine()->mqttState(), 2, 20000);
    }

    void explicitDisconnectDoesNotRetry()
    {
        connectPush();
        hub->msgEngine()->disconnect();
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        states.clear();
        // Longer than the retry delay: nothing connects again.
        QTest::qWait(3 * kDelayMs);
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        QVERIFY(!states.contains(1));
    }

    void signOutSoonAfterADropStopsTheRetry()
    {
        connectPush();
        broker.stop();
        QTRY_COMPARE(states.value(states.size() - 1), 0);
        hub->msgEngine()->disconnect();
        QVERIFY(broker.start(broker.port()));
        states.clear();
        QTest::qWait(3 * kDelayMs);
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        QVERIFY(!states.contains(1));
    }

    void refusedConnectIsNeverConnected()
    {
        MosquittoBroker::Options refusing;
        refusing.allowAnonymous = false;
        QVERIFY(broker.start(broker.port(), refusing));
        hub->msgEngine()->reconnect();
        // Several attempts, each refused, none counted as connected.
        QTRY_VERIFY_WITH_TIMEOUT(states.count(1) >= 3, 20000);
        QVERIFY(!states.contains(2));
        QCOMPARE(states.first(), 1);
        QVERIFY(states.contains(0));
        hub->msgEngine()->disconnect();
        broker.stop();
    }

    // Each time the connection is ended right after it was made, the engine waits
    // longer before it connects again (doubling, up to the longest), as after a failed
    // connect, and the log says why once. (The time since each connect stands still here:
    // every connection ends "right after".)
    void connectionEndedRightAfterItWasMadeBacksOff()
    {
        Clock::setSteadyProvider([] { return qint64(1000000); });
        const auto realClock = qScopeGuard([] { Clock::setSteadyProvider({}); });
        LogWatch told(QStringLiteral("MQ the broker ended the connection"));
        connectPush();
        // How long the engine waits between the end and its next connect, as its thread sees it.
        QMutex mutex;
        QElapsedTimer time;
        time.start();
        qint64 endedAt = -1;
        QList<qint64> waits;
        const QMetaObject::Connection watching = connect(
            engine, &MsgEngine::mqttStateChanged, this,
                [&](int state) {
                    QMutexLocker lock(&mutex);
                    if (state == 0) {
                        endedAt = time.elapsed();
                    } else if (state == 1 && endedAt >= 0) {
                        waits.append(time.elapsed() - endedAt);
                        endedAt = -1;
                    }
                },
                Qt::DirectConnection);
        for (int turn = 0; turn < 4; ++turn) {
            const int subscribed = broker.subscriptionsTo(topic());
            QVERIFY(takeOverClientId(broker.port(), topic()));
            awaitSubscribed(topic(), subscribed);
        }
        disconnect(watching);
        QMutexLocker lock(&mutex);
        QCOMPARE(waits.size(), 4);
        // 1, 2, 4 and again 4 delays (the longest here); a timer may fire a little early.
        const QList<int> delays{kDelayMs, 2 * kDelayMs, 4 * kDelayMs, 4 * kDelayMs};
        for (int i = 0; i < waits.size(); ++i)
            QVERIFY2(waits.at(i) >= delays.at(i) * 9 / 10, qPrintable(QStringLiteral("wait %1: %2 ms").arg(i).arg(waits.at(i))));
        QCOMPARE(told.count(), 1);
    }

    void missingBrokerRetriesWithBackoff()
    {
        broker.stop();
        hub->msgEngine()->reconnect();
        QTRY_VERIFY_WITH_TIMEOUT(states.count(1) >= 3, 20000);
        QVERIFY(!states.contains(2));
        QVERIFY(broker.start(broker.port()));
        QTRY_COMPARE_WITH_TIMEOUT(hub->msgEngine()->mqttState(), 2, 20000);
    }
};

QTEST_MAIN(TestPushConnection)
#include "tst_pushconnection.moc"
