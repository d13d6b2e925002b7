// What the chat asks of the store: a session's messages read again beside their last
// reading, history records kept as rows only, and the sensitive-word list in memory.

#include "StoreFixture.h"

#include "base/ObjectFormat.h"
#include "data/ServerEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/KeyWordDao.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "server-double/CampusServerDouble.h"

#include <QTest>

namespace {
// Builds a message record of the shape that both the intake and the history store take. The one
// time serves as the record's update_time and its content's sendTime, so a test orders messages by
// that single argument.
QVariantMap record(const QString &id, const QString &from, const QString &to, const QString &text,
                   const QString &time, const QVariantMap &extra = {})
{
    QVariantMap content{{"messageType", "p2p"}, {"mediaType", "text"}, {"senderId", from},
                        {"receiverId", to},     {"text", text},        {"sendTime", time}};
    // The extra entries go in last because insert replaces an entry of the same key: a group
    // record's messageType "p2g" takes the place of the "p2p" set above.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        content.insert(it.key(), it.value());
    return {{"id", id}, {"update_time", time}, {"content", content}};
}

// Keeps the order of the reading, so a comparison checks the sorting too. A message without an id
// shows as an empty text instead of dropping out of the list.
QStringList idsOf(const QList<Message> &messages)
{
    QStringList ids;
    for (const Message &m : messages)
        ids.append(m.mID().value_or(QString()));
    return ids;
}

// The key under which the current user's word list is stored, such as u0001_keyBookVersion for
// user u0001. It reads the user id at the moment of the call, so it follows init().
QString kid()
{
    return ObjectFormat::format(QStringLiteral("%@_%@"),
                                {DataEngine::getInstance()->userId(), QStringLiteral("keyBookVersion")});
}
}

// The tests share one folder but not their data: init() gives each a new user and with it a new
// database file, so message ids such as "m0" need not differ between tests.
class TestChatStore : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString me;

private slots:
    // Runs once and before the first init(), since the data folder must be set when a user's file
    // is opened.
    void initTestCase() { StoreFixture::setUp(m_dir); }
    void init() { me = StoreFixture::useFreshUser(); }

    void readingAgainSharesTheRowsThatStayed()
    {
        // The hour's second digit is the index, so m0 to m4 are dated 10:00 to 14:00 on one day,
        // and the expected order follows from the times.
        for (int i = 0; i < 5; ++i)
            QVERIFY(MessageIntake::updateDBWithSQLiteStatement(
                record(QStringLiteral("m%1").arg(i), "peer", me, QStringLiteral("第%1条").arg(i),
                       QStringLiteral("202403011%1").arg(i) + QStringLiteral("0000000"))));
        const QList<Message> first = MessageDao::queryMessageBySessionId("p2p_peer");
        QCOMPARE(idsOf(first), (QStringList{"m0", "m1", "m2", "m3", "m4"}));
        for (const Message &m : first)
            QVERIFY(m.rowDigest() != 0);

        // One row changed, one came in.
        std::optional<Message> changed = MessageDao::queryMsgByID("m2");
        // The update time is handed back unchanged, so m2 keeps its place in the list and differs
        // in its extra information alone.
        QVERIFY(MessageDao::updateMessageAddOtherInfo(*changed, QVariantMap{{"signState", "1"}}, changed->update_time()));
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("m5", "peer", me, "新的", "20240301180000000")));
        // The earlier reading goes in as the second argument; the query takes from it the messages
        // whose rows have not changed since.
        const QList<Message> again = MessageDao::queryMessageBySessionId("p2p_peer", first);
        QCOMPARE(idsOf(again), (QStringList{"m0", "m1", "m2", "m3", "m4", "m5"}));
        // The rows that stayed are the earlier messages, their texts shared, not decoded again.
        QCOMPARE(again.at(1).text()->constData(), first.at(1).text()->constData());
        QCOMPARE(again.at(1).rowDigest(), first.at(1).rowDigest());
        // Text and time of m2 are as before, so the digest has to cover the extra information;
        // otherwise the stale message would be taken over.
        QVERIFY(again.at(2).rowDigest() != first.at(2).rowDigest());
        QCOMPARE(again.at(2).getValue("signState").toString(), QStringLiteral("1"));
        QCOMPARE(again.at(5).text(), std::optional<QString>(QStringLiteral("新的")));
        // A reading beside a list of other rows decodes everything, and reads the same.
        const QList<Message> fresh = MessageDao::queryMessageBySessionId("p2p_peer", {first.at(4)});
        QCOMPARE(idsOf(fresh), idsOf(again));
        QCOMPARE(fresh.at(0).text(), again.at(0).text());
        QCOMPARE(fresh.at(2).otherInfo(), again.at(2).otherInfo());
    }

    void historyRecordsAreRowsOnly()
    {
        // The newest message comes in by the ordinary way and creates the session with one unread.
        // The older records that follow must leave that session as it is.
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("new", "peer", me, "最新", "20240302100000000")));
        const MessageSession before = *MessageSessionDao::queryMsgSessionById("p2p_peer");
        QCOMPARE(before.badgeNumber(), 1);

        QVERIFY(MessageIntake::storeHistoryRecord(record("old1", "peer", me, "旧的", "20240301100000000"), "p2p_peer"));
        // A message the user sent belongs to the same conversation: its session is named by the
        // other side, here the receiver.
        QVERIFY(MessageIntake::storeHistoryRecord(record("old2", me, "peer", "我说的", "20240301100100000"), "p2p_peer"));
        // Already stored, another conversation, no id, no type: not stored.
        QVERIFY(!MessageIntake::storeHistoryRecord(record("old1", "peer", me, "改过的", "20240301100000000"), "p2p_peer"));
        // The sender "other" puts this record in p2p_other, which is not the session asked for.
        // Below, neither the row nor a session of that name may exist.
        QVERIFY(!MessageIntake::storeHistoryRecord(record("x", "other", me, "别人的", "20240301100000000"), "p2p_peer"));
        QVERIFY(!MessageIntake::storeHistoryRecord(record("", "peer", me, "无号", "20240301100000000"), "p2p_peer"));
        QVERIFY(!MessageIntake::storeHistoryRecord(QVariantMap{{"id", "y"}, {"content", QVariantMap{{"text", "t"}}}},
                                                   "p2p_peer"));

        // The history records were stored after "new" yet come before it, as the reading goes by
        // time.
        QCOMPARE(idsOf(MessageDao::queryMessageBySessionId("p2p_peer")), (QStringList{"old1", "old2", "new"}));
        QCOMPARE(MessageDao::queryMsgByID("old1")->text(), std::optional<QString>(QStringLiteral("旧的")));
        QVERIFY(!MessageDao::queryMsgByID("x"));
        QVERIFY(!MessageSessionDao::queryMsgSessionById("p2p_other"));
        const MessageSession after = *MessageSessionDao::queryMsgSessionById("p2p_peer");
        QCOMPARE(after.badgeNumber(), 1);
        QCOMPARE(after.text(), before.text());
        QCOMPARE(after.update_time(), before.update_time());
    }

    void historyTeachesTheGroupSenders()
    {
        const QVariantMap group{{"messageType", "p2g"}, {"groupId", "usergrp_1"}, {"senderName", "马骏"},
                                {"senderHeadImg", "/head/u2.png"}};
        // The group is stored as a contact first, as a delta that clears nothing, before any of
        // its messages arrive.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            QVariantList{QVariantMap{{"PK_ID", "usergrp_1"}, {"ID", "usergrp_1"}, {"NAME", "群"}, {"TYPE", "O"},
                                     {"OPERATE", "U"}, {"IS_ACTIVATED", "1"}}},
            false));
        // This message creates the group's session, which the test reads at the end. Its sender is
        // u3, so u2's name can come from the history record alone.
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("g1", "u3", "usergrp_1", "在吗", "20240302100000000", group)));
        QVERIFY(MessageIntake::storeHistoryRecord(record("g0", "u2", "usergrp_1", "早", "20240301100000000", group),
                                                  "p2g_usergrp_1"));
        const QVariantMap senders =
            MessageSessionDao::queryMsgSessionById("p2g_usergrp_1")->getValue("grupContacts").toMap();
        QCOMPARE(senders.value("u2").toMap().value("senderName").toString(), QStringLiteral("马骏"));
    }

    void wordListInMemory()
    {
        // The list has three states: no value while nothing is loaded, an empty list when the
        // stored row is unusable, and the words themselves.
        DataEngine *hub = DataEngine::getInstance();
        QVERIFY(!hub->keyWordList());
        // Nothing stored: the server is asked (the reply hook then stores it).
        CampusServerDouble server;
        QVERIFY(server.listen());
        server.configureHub();
        // The number 7 among the words is not a text and is left out of the list that reaches
        // memory.
        server.setReply(QStringLiteral("queryKewordsList"),
                        CampusServerDouble::Reply::success(QVariantMap{{"list", QVariantList{"赌博", 7, "代考"}},
                                                                       {"keywordMaxVersion", "2"}}));
        hub->loadKeyWordList();
        QTRY_COMPARE(server.count("queryKewordsList"), 1);
        // The hook stored the list and put its texts into memory at once.
        QTRY_COMPARE(hub->keyWordList(), std::optional<QStringList>(QStringList{"赌博", "代考"}));
        // Forgetting the list in memory alone makes the next load read the stored row; the request
        // count staying at 1 shows that the server was not asked again.
        hub->setKeyWordList(std::nullopt);
        hub->loadKeyWordList();
        QCOMPARE(hub->keyWordList(), std::optional<QStringList>(QStringList{"赌博", "代考"}));
        QCOMPARE(server.count("queryKewordsList"), 1);

        // A stored row that does not decipher leaves the list empty.
        QVERIFY(KeyWordDao::updateKeyBooks(kid(), QStringLiteral("not enciphered")));
        hub->loadKeyWordList();
        QCOMPARE(hub->keyWordList(), std::optional<QStringList>(QStringList()));

        // Another user starts without; sign-out forgets it.
        hub->setKeyWordList(QStringList{"甲"});
        StoreFixture::useFreshUser();
        QVERIFY(!hub->keyWordList());
        hub->setKeyWordList(QStringList{"乙"});
        hub->unload();
        QVERIFY(!hub->keyWordList());
    }
};

QTEST_MAIN(TestChatStore)
#include "tst_chatstore.moc"
