// The open chat fed by the real push intake: records published to the user's topic on
// a real broker are taken in on the push thread and reach the chat's list; a text
// sent from the chat is settled by the server's reply and answered through push.

#include "ChatFixture.h"

#include "data/MsgEngine.h"
#include "messaging/MessageListModel.h"
#include "data/roads/ChatRoads.h"
#include "platform/PictureButton.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QTextEdit>

using namespace ChatFixture;

// Both tests share one signed-in engine, one server double and one broker. initTestCase starts the
// two services, points the engine at the broker and waits for its connection; each test then opens
// a chat and publishes payloads, built by the server double, to the topic named by the engine's
// client ID. Arrival is asynchronous, so a QTRY check waits for each published record before the
// plain comparisons that rely on it. Stored data carries over between tests, which therefore use
// different peers and message ids.
class TestChatPush : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        // The broker must be running before its host and port are read, and the engine needs both
        // before reconnect().
        QVERIFY(broker.start());
        DataEngine *hub = DataEngine::getInstance();
        hub->msgEngine()->setMsgServerName(broker.host());
        hub->msgEngine()->setMsgServerPort(QString::number(broker.port()));
        signIn(kUser);
        storePerson(kPeer, QStringLiteral("马骏"));
        hub->msgEngine()->reconnect();
        QTRY_COMPARE(hub->msgEngine()->mqttState(), 2);
    }

    void cleanupTestCase() { DataEngine::getInstance()->unload(); }

    void pushedRecordsReachTheOpenChat()
    {
        // Taken in directly, without the broker, so that the session already exists when the
        // lambda below dereferences its query result.
        QVERIFY(take(record("m1", kPeer, kUser, {{"text", "第一条"}}, base())));
        Stack stack;
        MessageViewController *chat = openChat(stack, [](MessageViewController *c) {
            c->setSession(*MessageSessionDao::queryMsgSessionById("p2p_" + kPeer));
        });
        QCOMPARE(chat->msgList().size(), 1);
        // Both spies start after the chat has opened with m1, so they count only what the pushes
        // cause.
        QSignalSpy reloaded(chat, &MessageViewController::messagesReloaded);
        QSignalSpy inserted(chat->messageModel(), &QAbstractItemModel::rowsInserted);

        // A message of this chat: a new row at the end, in sight.
        QVERIFY(broker.publish(MsgEngine::geMessageClientID(),
                               server.pushPayload({record("m2", kPeer, kUser, {{"text", "推送来的"}}, base().addSecs(90))})));
        QTRY_COMPARE(chat->msgList().size(), 2);
        QCOMPARE(chat->msgList().last().text(), std::optional<QString>(QStringLiteral("推送来的")));
        // One insertion shows that m2 was added as a row; a model reset would emit no
        // rowsInserted.
        QCOMPARE(inserted.size(), 1);
        QTRY_VERIFY(chat->messageTableview()->cellForRowAtIndexPath({0, 1}));

        // A message of another session: the list is read again and stays as it was.
        const int readings = int(reloaded.size());
        QVERIFY(broker.publish(MsgEngine::geMessageClientID(),
                               server.pushPayload({record("o1", "u2021010009", kUser, {}, base().addSecs(120))})));
        QTRY_VERIFY(reloaded.size() > readings);
        QCOMPARE(chat->msgList().size(), 2);
        QCOMPARE(inserted.size(), 1);
        QTRY_VERIFY(MessageDao::queryMsgByID(QStringLiteral("o1")));
    }

    void sentTextIsAnsweredThroughPush()
    {
        const QString echo = QStringLiteral("u10000");
        storePerson(echo, QStringLiteral("回声"));
        server.setReply(QStringLiteral("sendMessage"),
                        CampusServerDouble::Reply::success(QVariantMap{{"result", "true"}, {"sendTime", wireTime(base().addSecs(600))}}));
        Stack stack;
        QVERIFY(QTest::qWaitForWindowActive(stack.nav()));
        MessageViewController *chat =
            openChat(stack, [&](MessageViewController *c) { c->setSessInfo(sessInfo("p2p", "2", "xyu_cs_" + echo, echo)); });
        // Drops requests made while opening, so the count of 1 and first() below refer to this
        // send.
        server.clearRequests();

        ScreenFixture::typeInto(chat->inputBar()->chatInput()->viewport(), QStringLiteral("你好，回声"), false);
        QTest::mouseClick(chat->inputBar()->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(server.count(QStringLiteral("sendMessage")), 1);
        // The message's id is taken from the request itself, then used to find the stored row.
        const QString id = server.requests(QStringLiteral("sendMessage")).first().data.value("waitSendId").toString();
        QTRY_COMPARE(ChatRoads::stateOf(*MessageDao::queryMsgByID(id)), QStringLiteral("true"));
        QTRY_COMPARE(chat->msgList().size(), 1);
        QTRY_COMPARE(ChatRoads::stateOf(chat->msgList().last()), QStringLiteral("true"));

        // The server publishes the echo account's answer to the user's topic.
        QVERIFY(broker.publish(MsgEngine::geMessageClientID(),
                               server.pushPayload({record("echo_1", echo, kUser, {{"text", "你好，回声"}}, base().addSecs(601))})));
        QTRY_COMPARE(chat->msgList().size(), 2);
        QCOMPARE(chat->msgList().last().mID(), std::optional<QString>(QStringLiteral("echo_1")));
        QCOMPARE(chat->msgList().last().senderId(), std::optional<QString>(echo));
        // A receipt carries a list of ids and others may have been recorded, so every receipt is
        // searched for echo_1.
        const auto acknowledged = [this] {
            for (const CampusServerDouble::Request &receipt : server.requests(QStringLiteral("receipt")))
                if (receipt.data.value("MSGS").toStringList().contains(QStringLiteral("echo_1")))
                    return true;
            return false;
        };
        QTRY_VERIFY(acknowledged());
    }
};

QTEST_MAIN(TestChatPush)
#include "tst_chatpush.moc"
