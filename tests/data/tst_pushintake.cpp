#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/store/MessageDao.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "server-double/CampusServerDouble.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"
#include "support/StoreFaults.h"
#include "support/SyncWatchVfs.h"
#include "support/TestDataFolder.h"

#include <QtTest>

// Pushed payloads through the real broker into the real store: what is stored,
// broadcast and acknowledged, when, and under which sign-in.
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

    static int storedWithId(const QString &id)
    {
        SqliteResultSet rs = DateBaseHelper::openDateBase()->executeQuery(
            QStringLiteral("select count(*) as cc from message where id=?"), {id});
        return rs.next() ? rs.intForColumn(QStringLiteral("cc")) : -1;
    }

    // For each receipt that reaches the server while `watching` lives, the writes to
    // the store's log that were not yet on the disk then.
    void noteUnsyncedAtReceipts(QObject *watching, const QString &file, QList<int> *unsynced)
    {
        connect(&server, &CampusServerDouble::requestReceived, watching,
                [file, unsynced](const CampusServerDouble::Request &r) {
                    if (r.command == QLatin1String("receipt"))
                        unsynced->append(SyncWatchVfs::unsyncedLogWrites(file));
                });
    }

private slots:
    void initTestCase()
    {
        // Before the first database opens.
        QVERIFY(SyncWatchVfs::install());
        QVERIFY(server.listen());
        server.configureHub();
        QVERIFY(broker.start());
        hub = DataEngine::getInstance();
        hub->msgEngine()->setMsgServerName(broker.host());
        hub->msgEngine()->setMsgServerPort(QString::number(broker.port()));
    }

    void init()
    {
        server.clearRequests();
        user = QStringLiteral("stu%1").arg(++userCounter);
        hub->setUserId(user);
        const QString topic = MsgEngine::geMessageClientID();
        const int subscribed = broker.subscriptionsTo(topic);
        hub->msgEngine()->reconnect();
        QTRY_COMPARE(hub->msgEngine()->mqttState(), 2);
        // What is published before the broker took the subscription reaches nobody.
        QTRY_VERIFY(broker.subscriptionsTo(topic) > subscribed);
    }

    void cleanup() { hub->unload(); }

    void alreadyStoredRecordIsAcknowledgedAgain()
    {
        const QVariantMap second = PushRecords::text("m2", "t100", user);
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(second));
        BroadcastRecorder broadcasts(hub->msgBroadcastName());

        publish({PushRecords::text("m1", "t100", user), second, PushRecords::text("m3", "t100", user)});

        // Its first receipt may have been lost: without a second one it would come back for ever.
        QTRY_COMPARE(server.count("receipt"), 1);
        QCOMPARE(receipt(0), (QStringList{"m1", "m2", "m3"}));
        // Neither stored nor announced again.
        QTRY_COMPARE(broadcasts.values("messageId"), (QStringList{"m1", "m3"}));
        QCOMPARE(broadcasts.values("sessionId"), (QStringList{"p2p_t100", "p2p_t100"}));
        QCOMPARE(MessageDao::queryMsgCountBySession("p2p_t100"), 3);
        QCOMPARE(MessageSessionDao::queryMsgSessionById("p2p_t100")->badgeNumber(), 3);
    }

    void broadcastCarriesTheMessageAsStored()
    {
        // One session muted: its message is stored with the session's flag.
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(PushRecords::text("q0", "t101", user)));
        QVERIFY(MessageSessionDao::setSessionRemind(QStringLiteral("p2p_t101"), QStringLiteral("0")));
        BroadcastRecorder broadcasts(hub->msgBroadcastName());

        publish({PushRecords::text("q1", "t100", user, "一"), PushRecords::text("q2", "t101", user, "二")});

        QTRY_COMPARE(server.count("receipt"), 1);
        QTRY_COMPARE(broadcasts.objects.size(), 2);
        const auto object = [this](const QString &id, const QString &sender, const QString &text) {
            return QVariant(QVariantMap{{"messageId", id},     {"messageType", "p2p"}, {"messageText", text},
                                        {"senderId", sender},  {"receiverId", user},   {"sessionId", "p2p_" + sender}});
        };
        QCOMPARE(broadcasts.objects, (QList<QVariant>{object("q1", "t100", "一"), object("q2", "t101", "二")}));
        QCOMPARE(MessageDao::queryMsgByID("q1")->getValue("isremind").toString(), QStringLiteral("1"));
        QCOMPARE(MessageDao::queryMsgByID("q2")->getValue("isremind").toString(), QStringLiteral("0"));
    }

    void receiptFollowsTheSyncOfTheStore()
    {
        const QString file = DateBaseHelper::databasePath();
        QList<int> unsyncedAtReceipt;
        QObject watching; // the connection ends with the test
        noteUnsyncedAtReceipts(&watching, file, &unsyncedAtReceipt);

        publish({PushRecords::text("d1", "t100", user), PushRecords::text("d2", "t101", user)});

        QTRY_COMPARE(unsyncedAtReceipt.size(), 1);
        QCOMPARE(receipt(0), (QStringList{"d1", "d2"}));
        // Every write of the intake was on the disk before the server could forget the records.
        QVERIFY(SyncWatchVfs::logSyncs(file) > 0);
        QCOMPARE(unsyncedAtReceipt.first(), 0);
    }

    void syncAsideCoversWhatWasCommittedBeforeIt()
    {
        const QString file = DateBaseHelper::databasePath();
        IntakeSyncAside aside;
        // None was started: there is nothing to wait for.
        QCOMPARE(aside.wait(), std::optional<bool>());
        for (const QString &id : {QStringLiteral("s1"), QStringLiteral("s2")}) {
            {
                IntakeTransaction transaction;
                QCOMPARE(MessageIntake::takeIn(PushRecords::text(id, "t100", user), true).outcome,
                         MessageIntake::Taken::Stored);
                QVERIFY(transaction.commit());
            }
            QVERIFY(SyncWatchVfs::unsyncedLogWrites(file) > 0);
            const int syncs = SyncWatchVfs::logSyncs(file);
            QVERIFY(aside.start());
            QCOMPARE(aside.wait(), std::optional<bool>(true));
            // Synced through the other thread's own handle of the log.
            QCOMPARE(SyncWatchVfs::unsyncedLogWrites(file), 0);
            QCOMPARE(SyncWatchVfs::logSyncs(file), syncs + 1);
            QCOMPARE(aside.outcome(), std::optional<bool>());
        }
    }

    void keptSyncAsideServesOnlyTheConnectionItWasMadeBeside()
    {
        // The push thread keeps one from wake to wake while it serves; another user's file,
        // or the file opened anew after it was removed underneath, asks for a new one.
        IntakeSyncAside aside;
        QVERIFY(aside.servesThisThread());
        {
            IntakeTransaction transaction;
            QCOMPARE(MessageIntake::takeIn(PushRecords::text("v1", "t100", user), true).outcome,
                     MessageIntake::Taken::Stored);
            QVERIFY(transaction.commit());
        }
        QVERIFY(aside.start());
        QCOMPARE(aside.wait(), std::optional<bool>(true));
        QVERIFY(aside.servesThisThread());

        hub->setUserId(user + QStringLiteral("b"));
        QVERIFY(!aside.servesThisThread());
        hub->setUserId(user);
        QVERIFY(!aside.servesThisThread()); // this thread's connection was opened anew

        IntakeSyncAside again;
        QVERIFY(again.servesThisThread());
        const QString file = DateBaseHelper::databasePath();
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(file + suffix);
        QVERIFY(!again.servesThisThread());
        IntakeSyncAside onTheNewFile;
        QVERIFY(onTheNewFile.servesThisThread());
    }

    void payloadsArrivingTogetherAreOnTheDiskByTheLastReceipt()
    {
        const QString file = DateBaseHelper::databasePath();
        QList<int> unsyncedAtReceipt;
        QObject watching; // the connection ends with the test
        noteUnsyncedAtReceipts(&watching, file, &unsyncedAtReceipt);
        const int syncs = SyncWatchVfs::logSyncs(file);
        const QString topic = MsgEngine::geMessageClientID();
        constexpr int kPayloads = 8;
        for (int p = 0; p < kPayloads; ++p) {
            QVariantList records;
            for (int r = 0; r < 20; ++r)
                records.append(PushRecords::text(QStringLiteral("w%1-%2").arg(p).arg(r), "t100", user));
            QVERIFY(broker.publish(topic, server.pushPayload(records)));
        }

        QTRY_COMPARE(unsyncedAtReceipt.size(), kPayloads);
        for (int p = 0; p < kPayloads; ++p)
            QCOMPARE(receipt(p).size(), 20);
        // Once the last receipt is out, nothing the intake wrote is left off the disk.
        QCOMPARE(unsyncedAtReceipt.last(), 0);
        QVERIFY(SyncWatchVfs::logSyncs(file) > syncs);
        QCOMPARE(MessageSessionDao::queryMsgSessionById("p2p_t100")->badgeNumber(), kPayloads * 20);
    }

    void payloadsArrivingTogetherKeepTheirOwnReceipts()
    {
        QSignalSpy taken(hub->msgEngine(), &MsgEngine::payloadTaken);
        const QString topic = MsgEngine::geMessageClientID();
        for (int p = 0; p < 4; ++p) {
            QVariantList records;
            for (int r = 0; r < 3; ++r)
                records.append(PushRecords::text(QStringLiteral("b%1-%2").arg(p).arg(r), "t100", user));
            QVERIFY(broker.publish(topic, server.pushPayload(records)));
        }

        QTRY_COMPARE(server.count("receipt"), 4);
        for (int p = 0; p < 4; ++p)
            QCOMPARE(receipt(p), (QStringList{QStringLiteral("b%1-0").arg(p), QStringLiteral("b%1-1").arg(p),
                                              QStringLiteral("b%1-2").arg(p)}));
        QCOMPARE(taken.size(), 4);
        QCOMPARE(MessageSessionDao::queryMsgSessionById("p2p_t100")->badgeNumber(), 12);
    }

    void forcedSignOutMidPayloadKeepsTheBatchSignIn()
    {
        BroadcastRecorder broadcasts(hub->msgBroadcastName());
        // The tab controller's part: a forced sign-out ends push and the sign-in.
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
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        // The record after the sign-out went to the signed-in user's database.
        QVERIFY(!MessageDao::isExistMessageById("b1"));
        hub->setUserId(user);
        QVERIFY(MessageDao::isExistMessageById("b1"));
    }

    void payloadsOfAnEarlierSignInAreLeftForItsNextCheckin()
    {
        const QString topic = MsgEngine::geMessageClientID();
        QSignalSpy taken(hub->msgEngine(), &MsgEngine::payloadTaken);
        // The sign-in changes while the client still listens on the old user's topic
        // (a sign-out whose disconnect is on its way).
        hub->setUserId(user + QStringLiteral("x"));
        QVERIFY(broker.publish(topic, server.pushPayload({PushRecords::text("late1", "t100", user)})));

        QVERIFY(!taken.wait(500));
        QCOMPARE(server.count("receipt"), 0);
        QVERIFY(!MessageDao::isExistMessageById("late1"));
        hub->setUserId(user);
        QVERIFY(!MessageDao::isExistMessageById("late1"));
    }

    void recordsThatCanNeverBeStoredAreAcknowledgedNotStored()
    {
        QVariantMap noType = PushRecords::text("n1", "t100", user);
        noType.insert("content", QVariantMap{{"mediaType", "text"}, {"senderId", "t100"}, {"text", "x"}});
        QVariantMap noContent = PushRecords::text("n2", "t100", user);
        noContent.insert("content", QStringLiteral("not an object"));
        QVariantMap noId = PushRecords::text("n3", "t100", user);
        noId.remove("id");
        BroadcastRecorder broadcasts(hub->msgBroadcastName());

        publish({PushRecords::text("k1", "t100", user), noType, noContent,
                 PushRecords::text("", "t100", user, "first"), PushRecords::text("", "t100", user, "second"),
                 PushRecords::command("g1", "updateGrpName", user, "A,grpA1"), // a dispatch that fails
                 noId, QStringLiteral("not a record"), PushRecords::text("k2", "t100", user)});

        // Each acknowledged once, in record order; what has no id cannot be.
        QTRY_COMPARE(server.count("receipt"), 1);
        QCOMPARE(receipt(0), (QStringList{"k1", "n1", "n2", "", "g1", "k2"}));
        QTRY_COMPARE(broadcasts.values("messageId"), (QStringList{"k1", "k2"}));
        for (const char *id : {"n1", "n2", "", "g1", "n3"})
            QCOMPARE(storedWithId(id), 0);
        QCOMPARE(MessageDao::queryMsgCountBySession("p2p_t100"), 2);
        QCOMPARE(MessageSessionDao::queryMsgSessionById("p2p_t100")->badgeNumber(), 2);
        // The failed dispatch took its session row back out with its message.
        QVERIFY(!MessageSessionDao::queryMsgSessionById("cmd_system"));
    }

    void payloadNoneOfWhoseRecordsIsStoredHasNoReceipt()
    {
        // The store refuses every message row, as a full disk would.
        QVERIFY(StoreFaults::refuseMessageWrites());
        QSignalSpy taken(hub->msgEngine(), &MsgEngine::payloadTaken);
        const QVariantList records{PushRecords::text("x1", "t100", user), PushRecords::text("x2", "t100", user)};
        publish(records);
        QTRY_COMPARE(taken.size(), 1);
        QCOMPARE(taken.first().first().toStringList(), QStringList());
        QCOMPARE(storedWithId("x1"), 0);

        // Once the store takes them, the same records come again and are acknowledged:
        // the first receipt the server sees is theirs, with no empty one before it.
        StoreFaults::allowMessageWrites();
        publish(records);
        QTRY_COMPARE(server.count("receipt"), 1);
        QCOMPARE(receipt(0), (QStringList{"x1", "x2"}));
        QCOMPARE(storedWithId("x1"), 1);
    }

    void recordThatFailsToStoreIsUndoneAloneAndComesAgain()
    {
        // The file refuses one message row, as a full disk or a broken row would.
        QVERIFY(MessageDao::checkTableCreatedInDb(DateBaseHelper::openDateBase().get()));
        QVERIFY(DateBaseHelper::openDateBase()->executeUpdate(
            "CREATE TRIGGER refuse BEFORE INSERT ON message WHEN NEW.id='f2' BEGIN SELECT RAISE(ABORT, 'no'); END"));
        BroadcastRecorder broadcasts(hub->msgBroadcastName());

        publish({PushRecords::text("f1", "t100", user),
                 PushRecords::text("f2", "t100", user),
                 PushRecords::record("f3", QVariantMap{{"messageType", "p2g"}, {"mediaType", "text"},
                                                       {"senderId", "t100"}, {"groupId", "unknown"},
                                                       {"text", "x"}}), // no such group yet
                 PushRecords::text("f4", "t100", user)});

        QTRY_COMPARE(server.count("receipt"), 1);
        QCOMPARE(receipt(0), (QStringList{"f1", "f4"}));
        QTRY_COMPARE(broadcasts.values("messageId"), (QStringList{"f1", "f4"}));
        QCOMPARE(storedWithId("f2"), 0);
        QCOMPARE(storedWithId("f3"), 0);
        // The refused record's session change went with it.
        QCOMPARE(MessageSessionDao::queryMsgSessionById("p2p_t100")->badgeNumber(), 2);
    }
};

QTEST_MAIN(TestPushIntake)
#include "tst_pushintake.moc"
