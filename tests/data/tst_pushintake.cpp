#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "support/CampusServerDouble.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QtTest>

// Pushed payloads through the real broker into the real store: what is stored,
// broadcast and acknowledged, and under which session.
class TestPushIntake : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;
    DataEngine *hub = nullptr;
    QString user;
    int userCounter = 0;

    QStringList receipt(int i) const
    {
        return server.requests("receipt").value(i).data.value("MSGS").toStringList();
    }

    void publish(const QVariantList &records)
    {
        QVERIFY(broker.publish(MsgEngine::geMessageClientID(), server.pushPayload(records)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        QVERIFY(broker.start());
        hub = DataEngine::getInstance();
        hub->setMsgServerName(broker.host());
        hub->setMsgServerPort(QString::number(broker.port()));
    }

    void init()
    {
        server.clearRequests();
        user = QStringLiteral("stu%1").arg(++userCounter);
        hub->setUserId(user);
        hub->msgEngine()->reconnect();
        QTRY_COMPARE(hub->mqttState(), 2);
    }

    void cleanup() { hub->unload(); }

    void alreadyStoredRecordIsSkipped()
    {
        const QVariantMap second = PushRecords::text("m2", "t100", user);
        QVERIFY(MessageSessionDao::updataDBwithSQLiteStatement(second));
        BroadcastRecorder broadcasts(hub->msgBroadcastName());

        publish({PushRecords::text("m1", "t100", user), second, PushRecords::text("m3", "t100", user)});

        QTRY_COMPARE(server.count("receipt"), 1);
        QCOMPARE(receipt(0), (QStringList{"m1", "m3"}));
        QTRY_COMPARE(broadcasts.values("messageId"), (QStringList{"m1", "m3"}));
        QCOMPARE(broadcasts.values("sessionId"), (QStringList{"p2p_t100", "p2p_t100"}));
        QCOMPARE(MessageDao::queryMsgCountBySeesion("p2p_t100"), 3);
        QCOMPARE(MessageSessionDao::queryMsgSessionById("p2p_t100")->badgeNumber(), 3);
    }

    void forcedSignOutMidPayloadKeepsTheBatchSession()
    {
        BroadcastRecorder broadcasts(hub->msgBroadcastName());
        // The tab controller's part: a forced sign-out ends push and the session.
        broadcasts.onPost = [this](const QVariant &object) {
            if (object.toMap().value("sessionId") == QLatin1String("login_destory")) {
                hub->unload();
                hub->setUserId(QString());
            }
        };

        publish({PushRecords::text("a1", "t100", user), PushRecords::command("d1", "login_destory", user),
                 PushRecords::text("b1", "t100", user)});

        QTRY_COMPARE(server.count("receipt"), 2);
        QCOMPARE(receipt(0), (QStringList{"a1", "d1"}));
        QCOMPARE(receipt(1), (QStringList{"a1", "d1", "b1"}));
        for (const auto &request : server.requests("receipt"))
            QCOMPARE(request.head.value("user_id").toString(), user);
        // The sign-out came after the batch, with the broadcast held until then.
        QTRY_COMPARE(hub->userId(), QString());
        QCOMPARE(broadcasts.values("sessionId").last(), QStringLiteral("login_destory"));
        QCOMPARE(hub->mqttState(), 0);
        // The record after the sign-out went to the signed-in user's database.
        QVERIFY(!MessageDao::isExistMessageById("b1"));
        hub->setUserId(user);
        QVERIFY(MessageDao::isExistMessageById("b1"));
    }

    void recordsThatFailAreNotAcknowledged()
    {
        BroadcastRecorder broadcasts(hub->msgBroadcastName());
        publish({PushRecords::command("g1", "updateGrpName", user, "A,grpA1"), // too few parts
                 PushRecords::record("g2", QVariantMap{{"messageType", "p2g"}, {"mediaType", "text"},
                                                       {"senderId", "t100"}, {"groupId", "unknown"},
                                                       {"text", "x"}}), // no such group: not stored
                 PushRecords::text("g3", "t100", user)});

        QTRY_COMPARE(server.count("receipt"), 1);
        QCOMPARE(receipt(0), QStringList{"g3"});
        QTRY_COMPARE(broadcasts.values("messageId"), QStringList{"g3"});
        QVERIFY(MessageDao::isExistMessageById("g1")); // stays stored, unannounced
        QVERIFY(!MessageDao::isExistMessageById("g2"));
    }
};

QTEST_MAIN(TestPushIntake)
#include "tst_pushintake.moc"
