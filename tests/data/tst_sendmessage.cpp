#include "base/StringPlugins.h"
#include "data/DataEngine.h"
#include "data/store/MessageDao.h"
#include "server-double/CampusServerDouble.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;

// Sending a composed chat record: the echo is stored and broadcast before the
// reply; the reply then sets the record's success flag as the chat screen does.
class TestSendMessage : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    DataEngine *hub = nullptr;

    QVariantMap outgoing(const QString &id) const
    {
        return QVariantMap{{"id", id},
                           {"update_time", "20240302080000000"},
                           {"content", QVariantMap{{"senderId", hub->userId()}, {"receiverId", "t42"},
                                                   {"messageType", "p2p"}, {"mediaType", "text"},
                                                   {"text", "下午见"}, {"waitSendId", id}, {"isSucceed", "wait"}}}};
    }

    // The chat screen's reply callback.
    static ServerEngine::ReplyCallback markFlag(const QString &id, bool &done)
    {
        return [id, &done](bool success, int, const std::optional<QString> &, const QVariant &data, const QVariantMap &) {
            std::optional<Message> message = MessageDao::queryMsgByID(id);
            QVERIFY(message);
            const auto sendTime = StringPlugins::dateFromString(data.toMap().value("sendTime").toString());
            MessageDao::updateMessageAddOtherInfo(*message, QVariantMap{{"isSucceed", success ? "true" : "false"}},
                                                  success && sendTime ? sendTime : message->update_time());
            done = true;
        };
    }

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
        QTest::newRow("accepted") << true << "true";
        QTest::newRow("refused") << false << "false";
    }
    void echoComesBeforeTheReply()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, flag);
        const QString id = QStringLiteral("s88_t42_p2p_%1").arg(accepted ? 1 : 2);
        server.setReply("sendMessage", (accepted ? Reply::success(QVariantMap{{"sendTime", "20240302080005123"}})
                                                 : Reply::failure(1, "发送失败"))
                                           .delayed(200));
        BroadcastRecorder broadcasts(hub->msgBroadcastName());
        bool done = false;
        hub->sendMessage(outgoing(id), markFlag(id, done));

        // At once: stored, waiting, and announced under its own session.
        QCOMPARE(MessageDao::queryMsgByID(id)->getValue("isSucceed").toString(), QStringLiteral("wait"));
        QCOMPARE(broadcasts.values("sessionId"), QStringList{"p2p_t42"});
        QVERIFY(!done);

        QTRY_VERIFY(done);
        QCOMPARE(server.requests("sendMessage").last().data, outgoing(id).value("content").toMap());
        const Message stored = *MessageDao::queryMsgByID(id);
        QCOMPARE(stored.getValue("isSucceed").toString(), flag);
        if (accepted)
            QCOMPARE(stored.update_time(), StringPlugins::dateFromString("20240302080005123"));
    }
};

QTEST_MAIN(TestSendMessage)
#include "tst_sendmessage.moc"
