/*
 * Sends one chat message to the local server double, once accepted and once refused, and compares
 * the stored record, the recorded broadcasts and the request the server received. initTestCase has
 * to come first, because it sets up the hub and the user id that goes out as the sender. The
 * checks fall into two halves, before the answer and after it, with the settled signal as the
 * border between them.
 */
#include "base/StringPlugins.h"
#include "data/DataEngine.h"
#include "data/roads/ChatRoads.h"
#include "data/store/MessageDao.h"
#include "server-double/CampusServerDouble.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;

// Sending a chat message on the chat's road: the sender's copy is stored and broadcast
// before the command goes; the answer then settles the record's success flag, with no
// screen waiting.
class TestSendMessage : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    DataEngine *hub = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        hub = DataEngine::getInstance();
        hub->setUserId("s88");
    }

    void echoComesBeforeTheReply_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("flag");
        // The flag is stored as text, so the expected values are the words "true" and "false", not
        // booleans.
        QTest::newRow("accepted") << true << "true";
        QTest::newRow("refused") << false << "false";
    }
    void echoComesBeforeTheReply()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, flag);
        // Both rows share one server double; without this the second row would still count the
        // first row's request.
        server.clearRequests();
        server.setReply("sendMessage",
                        (accepted ? Reply::success(QVariantMap{{"result", "true"}, {"sendTime", "20240302080005123"}})
                                  : Reply::failure(1, "发送失败"))
                            .delayed(200));
        // Both recorders have to exist before send(), since the first broadcast is checked right
        // after it returns.
        BroadcastRecorder broadcasts(hub->msgBroadcastName());
        QSignalSpy settled(ChatRoads::SendWatch::shared(), &ChatRoads::SendWatch::settled);
        const std::optional<QString> id =
            ChatRoads::send(ChatRoads::Recipient{"p2p", "t42"}, "text", "下午见", QVariantMap());
        QVERIFY(id);

        // At once: stored, waiting, and announced under its own session, before the
        // command reached the server.
        const Message echo = *MessageDao::queryMsgByID(*id);
        QCOMPARE(echo.getValue("isSucceed").toString(), QStringLiteral("wait"));
        QCOMPARE(broadcasts.values("sessionId"), QStringList{"p2p_t42"});
        QVERIFY(ChatRoads::isInFlight(*id));
        QCOMPARE(server.count("sendMessage"), 0);

        // Runs the event loop until the answer has been handled; nothing above this line waits.
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(settled.first().first().toString(), *id);
        QVERIFY(!ChatRoads::isInFlight(*id));
        // What went out is the content of the record stored.
        const QVariantMap sent = server.requests("sendMessage").last().data;
        QCOMPARE(sent.value("senderId").toString(), QStringLiteral("s88"));
        QCOMPARE(sent.value("receiverId").toString(), QStringLiteral("t42"));
        QCOMPARE(sent.value("text").toString(), QStringLiteral("下午见"));
        QCOMPARE(sent.value("waitSendId").toString(), *id);
        // The request keeps the flag as first stored, even in the row that ends as "true".
        QCOMPARE(sent.value("isSucceed").toString(), QStringLiteral("wait"));
        const Message stored = *MessageDao::queryMsgByID(*id);
        QCOMPARE(stored.getValue("isSucceed").toString(), flag);
        // An accepted message takes over the server's time, here 2 March 2024, 08:00:05.123; the
        // refusal carries none.
        if (accepted)
            QCOMPARE(stored.update_time(), StringPlugins::dateFromString("20240302080005123"));
        // The recorder accumulates: one broadcast from the send, one more from the answer, also
        // when it is a refusal.
        QCOMPARE(broadcasts.values("sessionId"), (QStringList{"p2p_t42", "p2p_t42"}));
    }
};

QTEST_MAIN(TestSendMessage)
#include "tst_sendmessage.moc"
