#include "StoreFixture.h"

#include "base/Clock.h"
#include "base/DatePlugins.h"
#include "data/store/ChatSessions.h"
#include "data/store/ContactDao.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "base/BroadcastNames.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

namespace {
const QString kMe = QStringLiteral("me01");

QVariantMap record(const QString &id, const QVariantMap &content, const QString &updateTime = QString())
{
    QVariantMap r{{"id", id}, {"content", content}};
    if (!updateTime.isEmpty())
        r.insert("update_time", updateTime);
    return r;
}

QVariantMap p2p(const QString &from, const QString &to, const QString &text, const QString &media = "text")
{
    return {{"messageType", "p2p"}, {"mediaType", media}, {"senderId", from}, {"receiverId", to},
            {"text", text},         {"sendTime", "20240301101500123"}};
}

QVariantMap friendRequest(const QString &name)
{
    const QString detail =
        QString::fromUtf8(QJsonDocument::fromVariant(QVariantMap{{"userName", name}, {"headImg", "h/" + name}})
                              .toJson(QJsonDocument::Compact));
    return {{"messageType", "cmd"}, {"businessId", "friendValidate"}, {"mediaType", "text"},
            {"senderId", "sys"},    {"receiverId", kMe},              {"text", name + "请求加为好友"},
            {"detail", detail}};
}

QVariantMap directoryRow(const QString &pk, const QString &id, const QString &name, const QString &activated = "1")
{
    return {{"PK_ID", pk},     {"ID", id},        {"NAME", name},          {"HEAD_IMG", "img/" + id},
            {"TYPE", "T"},     {"OPERATE", "U"},  {"IS_ACTIVATED", activated}, {"REF_ID", "org1"}};
}
}

class TestMessageStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { StoreFixture::setUp(m_dir); }
    void init();
    void cleanup() { Clock::reset(); }

    void messageFromRecord_data();
    void messageFromRecord();
    void messageRowsReplaceAndOrder();
    void cheapRowsReadBackAsTheStoredMessages();
    void addingExtraFieldsKeepsTheOthers();
    void sessionIdRule_data();
    void sessionIdRule();
    void firstMessageOpensASessionNamedAfterTheOtherParty();
    void ownMessageNamesTheReceiverAndCountsNothing();
    void secondFriendRequestRetitlesAndCounts();
    void strangersAreMarked_data();
    void strangersAreMarked();
    void unknownGroupStoresNothing();
    void mutedGroupMarksSessionAndMessage();
    void chatOpenedMakesTheIntakesRow_data();
    void chatOpenedMakesTheIntakesRow();
    void pictureKeepsTitleAndPicture();
    void groupSenderCache();
    void otherCommandsLandInTheSystemSession();
    void failedMessageInsertLeavesTheSessionAlone();
    void recordStoredOnceWhenSkippingStored();
    void malformedRecordsAreRefusedWithTheirFault_data();
    void malformedRecordsAreRefusedWithTheirFault();
    void frameUndoesOneRecordAndHoldsBroadcastsUntilTheCommit();
    void framesLeftUncommittedUndoEverything();
    void frameUndoneAfterTheSessionsWereWrittenInIt();
    void frameOfOneStatementUndoesWithoutASavepoint();
    void tablesMadeInAnUndoneFrameAreMadeAgain();
    void intakeSeesWritesBetweenItsRecords_data();
    void intakeSeesWritesBetweenItsRecords();
    void sessionRowsAndBroadcasts();
    void cleanUpByLocalDay();
    void twoThreadsTakingInOneSession();
    void sessionChangedWhileRecordsArrive_data();
    void sessionChangedWhileRecordsArrive();
    void rowShowsTheNewestMessage_data();
    void rowShowsTheNewestMessage();

private:
    QTemporaryDir m_dir;
};

void TestMessageStore::init()
{
    DataEngine::getInstance()->setUserId(kMe);
    MessageDao::deleteMessageAll();
    MessageSessionDao::deleteMessageSessionAll();
    ContactDao::updateDBWithSQLiteStatement({}, true);
    PublicAccountDao::updateDBWithSQLiteStatement({});
}

void TestMessageStore::messageFromRecord_data()
{
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<std::optional<QDateTime>>("given");
    QTest::addColumn<std::optional<QDateTime>>("expected");
    QTest::addColumn<QStringList>("extraKeys");

    const QDateTime sent(QDate(2024, 3, 1), QTime(10, 15, 0, 123), Qt::LocalTime);
    const QDateTime explicitTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime);
    const QDateTime local(QDate(2024, 2, 2), QTime(2, 2, 2, 2), Qt::LocalTime);
    const QVariantMap text{{"text", "你好"}, {"mediaType", "text"}, {"groupId", "g1"}, {"sendTime", "20240301101500123"}};
    QTest::newRow("send time read as local time") << text << std::optional<QDateTime>() << std::optional(sent)
                                                  << QStringList{"groupId"};
    QTest::newRow("explicit time wins") << text << std::optional(explicitTime) << std::optional(explicitTime)
                                        << QStringList{"groupId"};
    QTest::newRow("own update_time") << QVariantMap{{"text", "x"}, {"update_time", "20240202020202002"}}
                                     << std::optional<QDateTime>() << std::optional(local) << QStringList{};
    QTest::newRow("unreadable time") << QVariantMap{{"sendTime", "yesterday"}} << std::optional<QDateTime>()
                                     << std::optional<QDateTime>() << QStringList{};
    QTest::newRow("column keys stay out")
        << QVariantMap{{"receiverId", "r"}, {"sequences", "1"}, {"user_id", "u"}, {"senderId", "s"},
                       {"messageType", "p2p"}, {"state", "0"}, {"length", 3}, {"ut_id", "t"}, {"id", "x"},
                       {"businessId", "b"}, {"detail", "{}"}, {"isSucceed", "wait"}}
        << std::optional(explicitTime) << std::optional(explicitTime)
        << QStringList{"businessId", "detail", "isSucceed"};
}

void TestMessageStore::messageFromRecord()
{
    QFETCH(QVariantMap, data);
    QFETCH(std::optional<QDateTime>, given);
    QFETCH(std::optional<QDateTime>, expected);
    QFETCH(QStringList, extraKeys);
    Message m;
    m.initWithData(data, QStringLiteral("mid"), given, QStringLiteral("p2g_g1"));
    QCOMPARE(m.mID(), std::optional<QString>("mid"));
    QCOMPARE(m.mesSession_sess_id(), std::optional<QString>("p2g_g1"));
    QCOMPARE(m.text(), DateBaseHelper::textOf(data.value("text")));
    QCOMPARE(m.mediaType(), DateBaseHelper::textOf(data.value("mediaType")));
    QCOMPARE(m.update_time(), expected);
    QStringList keys = m.getOtherInfoContentMap()->keys();
    keys.sort();
    QCOMPARE(keys, extraKeys);
    if (data.contains("length"))
        QCOMPARE(m.length(), std::optional<QString>("3"));
}

void TestMessageStore::messageRowsReplaceAndOrder()
{
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::LocalTime);
    Clock::setNowProvider([now] { return now; });
    Message noTime;
    noTime.initWithData({}, QStringLiteral("n"), std::nullopt, QStringLiteral("s"));
    QCOMPARE(noTime.update_time(), std::optional(now)); // no time at all: now
    noTime.setUpdate_time(std::nullopt);
    Message late;
    late.initWithData({{"text", "first version"}}, QStringLiteral("late"), now.addSecs(60), QStringLiteral("s"));
    Message early;
    early.initWithData({{"text", "early"}}, QStringLiteral("early"), now, QStringLiteral("s"));
    QVERIFY(MessageDao::insertMessage2DB(late));
    QVERIFY(MessageDao::insertMessage2DB(early));
    QVERIFY(MessageDao::insertMessage2DB(noTime));
    late.setText(QStringLiteral("second version"));
    QVERIFY(MessageDao::insertMessage2DB(late));

    const QList<Message> list = MessageDao::queryMessageBySessionId(QStringLiteral("s"));
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).mID(), std::optional<QString>("n"));
    QCOMPARE(list.at(1).mID(), std::optional<QString>("early"));
    QCOMPARE(list.at(2).text(), std::optional<QString>("second version"));
    QCOMPARE(MessageDao::queryMsgCountBySession(QStringLiteral("s")), 3);
    QCOMPARE(MessageDao::queryMsgCountBySession(QStringLiteral("none")), 0);
    QVERIFY(!MessageDao::isExistMessageById(QStringLiteral("none")));

    // A message id holding a quote removes its own row only.
    Message quoted;
    quoted.initWithData({}, QStringLiteral("x' or '1'='1"), now, QStringLiteral("s"));
    QVERIFY(MessageDao::insertMessage2DB(quoted));
    QVERIFY(MessageDao::deleteMessageById(QStringLiteral("x' or '1'='1")));
    QCOMPARE(MessageDao::queryMsgCountBySession(QStringLiteral("s")), 3);
    // No id, no row.
    Message anonymous;
    QVERIFY(!MessageDao::insertMessage2DB(anonymous));
}

void TestMessageStore::cheapRowsReadBackAsTheStoredMessages()
{
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::LocalTime);
    const QString longText(70000, QChar(0x56FD));
    const QList<QVariantMap> contents{{{"text", "短"}}, {{"text", longText}}, {}, {{"text", "after"}}};
    for (int i = 0; i < contents.size(); ++i) {
        Message m;
        m.initWithData(contents.at(i), QStringLiteral("r%1").arg(i), now.addSecs(i), QStringLiteral("rows"));
        QVERIFY(MessageDao::insertMessage2DB(m));
    }
    const MessageRows rows = MessageDao::queryRowsBySessionId(QStringLiteral("rows"));
    const QList<Message> messages = MessageDao::queryMessageBySessionId(QStringLiteral("rows"));
    QCOMPARE(rows.size(), messages.size());
    for (int i = 0; i < rows.size(); ++i) {
        const Message m = rows.message(i);
        QCOMPARE(m.mID(), messages.at(i).mID());
        QCOMPARE(m.text(), messages.at(i).text());
        QCOMPARE(m.otherInfo(), messages.at(i).otherInfo());
        QCOMPARE(m.update_time(), messages.at(i).update_time());
        QCOMPARE(rows.rowOfId(*m.mID()), i);
    }
    QCOMPARE(rows.message(1).text(), std::optional<QString>(longText));
    QVERIFY(!rows.at(2).value(MessageRows::Text));
}

void TestMessageStore::addingExtraFieldsKeepsTheOthers()
{
    Message m;
    m.initWithData({{"text", "t"}, {"waitSendId", "w1"}, {"isSucceed", "wait"}}, QStringLiteral("m"), std::nullopt,
                   QStringLiteral("s"));
    QVERIFY(MessageDao::insertMessage2DB(m));
    const QDateTime later = QDateTime::fromMSecsSinceEpoch(1800000000500);
    QVERIFY(MessageDao::updateMessageAddOtherInfo(m, QVariantMap{{"isSucceed", "true"}}, later));
    QCOMPARE(m.getValue("isSucceed").toString(), QStringLiteral("true"));
    const Message stored = *MessageDao::queryMsgByID(QStringLiteral("m"));
    QCOMPARE(stored.getValue("isSucceed").toString(), QStringLiteral("true"));
    QCOMPARE(stored.getValue("waitSendId").toString(), QStringLiteral("w1"));
    QCOMPARE(stored.update_time(), std::optional(later));
    QCOMPARE(StoreFixture::count("message"), 1);
}

void TestMessageStore::sessionIdRule_data()
{
    QTest::addColumn<QVariantMap>("content");
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("opposite");
    QTest::newRow("p2p from another") << QVariantMap{{"messageType", "p2p"}, {"senderId", "a"}, {"receiverId", kMe}}
                                      << "p2p_a" << "a";
    QTest::newRow("p2p of mine") << QVariantMap{{"messageType", "p2p"}, {"senderId", kMe}, {"receiverId", "b"}}
                                 << "p2p_b" << "b";
    QTest::newRow("p2p between others") << QVariantMap{{"messageType", "p2p"}, {"senderId", "a"}, {"receiverId", "b"}}
                                        << "p2p_b" << "b";
    QTest::newRow("p2g") << QVariantMap{{"messageType", "p2g"}, {"senderId", "a"}, {"groupId", "g9"}} << "p2g_g9"
                         << "g9";
    QTest::newRow("friend request") << QVariantMap{{"messageType", "cmd"}, {"businessId", "friendValidate"}}
                                    << "cmd_friendValidate" << "cmd";
    QTest::newRow("group invitation") << QVariantMap{{"messageType", "cmd"}, {"businessId", "sendJoinGrpRequest"}}
                                      << "cmd_sendJoinGrpRequest" << "cmd";
    QTest::newRow("group application") << QVariantMap{{"messageType", "cmd"}, {"businessId", "applyToJoinGrp"}}
                                       << "cmd_applyToJoinGrp" << "cmd";
    QTest::newRow("other command") << QVariantMap{{"messageType", "cmd"}, {"businessId", "becomeFriend"}}
                                   << "cmd_system" << "cmd";
    QTest::newRow("other type") << QVariantMap{{"messageType", "notice"}} << "notice_system" << "notice";
}

void TestMessageStore::sessionIdRule()
{
    QFETCH(QVariantMap, content);
    QFETCH(QString, sessionId);
    QFETCH(QString, opposite);
    QCOMPARE(MessageIntake::generateSessionId(content), sessionId);
    QCOMPARE(MessageIntake::getOppositeId(content), std::optional<QString>(opposite));
}

void TestMessageStore::firstMessageOpensASessionNamedAfterTheOtherParty()
{
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({directoryRow("pk_a", "a", "张三")}));
    BroadcastCounter broadcasts(BroadcastNames::kPublicAttention);
    const std::optional<Message> stored =
        MessageIntake::updateDBWithSQLiteStatement(record("m1", p2p("a", kMe, "在吗")));
    QVERIFY(stored);
    QCOMPARE(stored->mesSession_sess_id(), std::optional<QString>("p2p_a"));
    QCOMPARE(broadcasts.hits.load(), 1);

    const MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("p2p_a"));
    QCOMPARE(s.title(), std::optional<QString>("张三"));
    QCOMPARE(s.sessionPic(), std::optional<QString>("img/a"));
    QCOMPARE(s.text(), std::optional<QString>("在吗"));
    QCOMPARE(s.badgeNumber(), 1);
    QCOMPARE(s.sessionType(), std::optional<QString>("p2p"));
    QCOMPARE(s.oppositeId(), std::optional<QString>("a"));
    QCOMPARE(s.isremind(), std::optional<QString>("1"));
    QVERIFY(!s.getValue("stranger").isValid());
    QCOMPARE(MessageDao::queryMsgByID("m1")->getValue("isremind").toString(), QStringLiteral("1"));
    QCOMPARE(MessageSessionDao::getAllMessageSession().size(), 1);
    QCOMPARE(MessageSessionDao::queryMsgCountNoread(), 1);
}

void TestMessageStore::ownMessageNamesTheReceiverAndCountsNothing()
{
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({directoryRow("pk_b", "b", "李四")}));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("m1", p2p(kMe, "b", "你好"))));
    MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("p2p_b"));
    QCOMPARE(s.title(), std::optional<QString>("李四"));
    QCOMPARE(s.badgeNumber(), 0);

    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("m2", p2p("b", kMe, "回复"))));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("m3", p2p(kMe, "b", "再说"))));
    s = *MessageSessionDao::queryForId(QStringLiteral("p2p_b"));
    QCOMPARE(s.badgeNumber(), 1);
    QCOMPARE(s.text(), std::optional<QString>("再说"));
    QCOMPARE(s.title(), std::optional<QString>("李四"));
}

void TestMessageStore::secondFriendRequestRetitlesAndCounts()
{
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("f1", friendRequest("王五"))));
    MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("cmd_friendValidate"));
    QCOMPARE(s.title(), std::optional<QString>("好友验证：王五"));
    QCOMPARE(s.sessionType(), std::optional<QString>("friendValidate"));
    QCOMPARE(s.sessionPic(), std::optional<QString>("h/王五"));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("f2", friendRequest("赵六"))));
    s = *MessageSessionDao::queryForId(QStringLiteral("cmd_friendValidate"));
    QCOMPARE(s.title(), std::optional<QString>("好友验证:赵六"));
    QCOMPARE(s.badgeNumber(), 2);
    QCOMPARE(s.text(), std::optional<QString>("赵六请求加为好友"));
}

void TestMessageStore::strangersAreMarked_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("stranger");
    QTest::newRow("person not in the directory") << "x9" << "陌生人消息" << true;
    QTest::newRow("unknown public account") << "PUB_404" << "陌生公众号消息" << true;
    QTest::newRow("known public account") << "PUB_1" << "校园新闻" << false;
}

void TestMessageStore::strangersAreMarked()
{
    QFETCH(QString, sender);
    QFETCH(QString, title);
    QFETCH(bool, stranger);
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(
        {QVariantMap{{"appId", "PUB_1"}, {"appName", "校园新闻"}, {"headImg", "pub.png"}}}));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("m", p2p(sender, kMe, "hi"))));
    const MessageSession s = *MessageSessionDao::queryForId("p2p_" + sender);
    QCOMPARE(s.title(), std::optional<QString>(title));
    QCOMPARE(s.getValue("stranger").toString() == QLatin1String("1"), stranger);
}

void TestMessageStore::unknownGroupStoresNothing()
{
    BroadcastCounter broadcasts(BroadcastNames::kPublicAttention);
    const QVariantMap content{{"messageType", "p2g"}, {"mediaType", "text"}, {"senderId", "a"},
                              {"receiverId", kMe},    {"groupId", "g404"},   {"text", "hi"}};
    QVERIFY(!MessageIntake::updateDBWithSQLiteStatement(record("g1", content)));
    QCOMPARE(StoreFixture::count("messagesession"), 0);
    QCOMPARE(StoreFixture::count("message"), 0);
    QCOMPARE(broadcasts.hits.load(), 0);
    // A stored id is acknowledged as stored, whatever its record names now.
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("s1", p2p("a", kMe, "one"))));
    QCOMPARE(MessageIntake::takeIn(record("s1", content), true).outcome, MessageIntake::Taken::AlreadyStored);
    QCOMPARE(MessageIntake::takeIn(record("g1", content), true).outcome, MessageIntake::Taken::NoSession);
}

void TestMessageStore::mutedGroupMarksSessionAndMessage()
{
    QVariantMap group = directoryRow("pk_g", "usergrp_7", "读书会", "0");
    group.insert("TYPE", "O");
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({group}));
    const QVariantMap content{{"messageType", "p2g"}, {"mediaType", "text"}, {"senderId", "a"},
                              {"receiverId", kMe},    {"groupId", "usergrp_7"}, {"text", "hi"}};
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("g1", content)));
    const MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("p2g_usergrp_7"));
    QCOMPARE(s.isremind(), std::optional<QString>("0"));
    QCOMPARE(s.title(), std::optional<QString>("读书会"));
    QCOMPARE(s.oppositeId(), std::optional<QString>("usergrp_7"));
    QCOMPARE(MessageDao::queryMsgByID("g1")->getValue("isremind").toString(), QStringLiteral("0"));
}

// A chat the user opens before any message makes the session row the first message
// would have made: the same id, type, peer, title, picture and mute flag.
void TestMessageStore::chatOpenedMakesTheIntakesRow_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("activated");
    QTest::addColumn<QString>("isremind");
    const int group = int(ChatTarget::Kind::Group);
    QTest::newRow("muted user-made group") << group << "usergrp_7" << "0" << "0";
    QTest::newRow("user-made group") << group << "usergrp_8" << "1" << "1";
    QTest::newRow("muted unit group") << group << "dept_7" << "0" << "1";
    QTest::newRow("person") << int(ChatTarget::Kind::Person) << "a" << "0" << "1";
    QTest::newRow("public account") << int(ChatTarget::Kind::Account) << "PUB_1" << "" << "1";
}

void TestMessageStore::chatOpenedMakesTheIntakesRow()
{
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(QString, activated);
    QFETCH(QString, isremind);
    QVariantMap content{{"mediaType", "text"}, {"senderId", id}, {"receiverId", kMe}, {"text", "hi"}};
    std::optional<ChatTarget> target;
    if (ChatTarget::Kind(kind) == ChatTarget::Kind::Account) {
        QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(
            {QVariantMap{{"appId", id}, {"appName", "校园新闻"}, {"headImg", "pub.png"}}}));
        target = ChatTarget::account(id);
        content.insert("messageType", "p2p");
    } else {
        QVariantMap row = directoryRow("pk_" + id, id, "读书会", activated);
        if (ChatTarget::Kind(kind) == ChatTarget::Kind::Group) {
            row.insert("TYPE", "O");
            content.insert("messageType", "p2g");
            content.insert("senderId", "a");
            content.insert("groupId", id);
        } else {
            content.insert("messageType", "p2p");
        }
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({row}));
        target = ChatTarget(ChatTarget::Kind(kind), "pk_" + id, id);
    }

    const std::optional<MessageSession> opened = ChatSessions::open(*target);
    QVERIFY(opened);
    QCOMPARE(opened->badgeNumber(), 0);
    const MessageSession chats = *MessageSessionDao::queryForId(target->sessionId());
    QCOMPARE(chats.isremind(), std::optional<QString>(isremind));
    QCOMPARE(ChatSessions::open(*target)->sess_id(), chats.sess_id()); // found, not made again
    QCOMPARE(StoreFixture::count("messagesession"), 1);

    QVERIFY(MessageSessionDao::deleteMessageSession(target->sessionId()));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("m1", content)));
    const MessageSession intakes = *MessageSessionDao::queryForId(target->sessionId());
    QCOMPARE(chats.sess_id(), intakes.sess_id());
    QCOMPARE(chats.sessionType(), intakes.sessionType());
    QCOMPARE(chats.oppositeId(), intakes.oppositeId());
    QCOMPARE(chats.title(), intakes.title());
    QCOMPARE(chats.sessionPic(), intakes.sessionPic());
    QCOMPARE(chats.isremind(), intakes.isremind());
}

void TestMessageStore::pictureKeepsTitleAndPicture()
{
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({directoryRow("pk_a", "a", "张三")}));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("m1", p2p("a", kMe, "hi"))));
    MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("p2p_a"));
    s.setTitle(QStringLiteral("改过的标题"));
    QVERIFY(MessageSessionDao::updateMessageSession(s));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("m2", p2p("a", kMe, "pic.png", "picture"))));
    s = *MessageSessionDao::queryForId(QStringLiteral("p2p_a"));
    QCOMPARE(s.text(), std::optional<QString>("{多媒体消息}"));
    QCOMPARE(s.title(), std::optional<QString>("改过的标题"));
    QCOMPARE(s.sessionPic(), std::optional<QString>("img/a"));
    QCOMPARE(s.badgeNumber(), 2);
}

void TestMessageStore::groupSenderCache()
{
    QVariantMap group = directoryRow("pk_g", "grp1", "课题组");
    group.insert("TYPE", "O");
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(
        {group, directoryRow(kMe + "_m2_grp1", "m2", "成员二")}));
    QVariantMap content{{"messageType", "p2g"}, {"mediaType", "text"}, {"senderId", "m1"}, {"receiverId", kMe},
                        {"groupId", "grp1"},    {"text", "hi"},        {"senderName", "成员一"},
                        {"senderHeadImg", "m1.png"}};
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("g1", content)));
    content.insert("senderName", "改名了");
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("g2", content)));
    // A sender without name and picture is found by the member row key.
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record(
        "g3", {{"messageType", "p2g"}, {"mediaType", "text"}, {"senderId", "m2"}, {"groupId", "grp1"}, {"text", "x"}})));
    // Nor name nor member row: nothing to add.
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record(
        "g4", {{"messageType", "p2g"}, {"mediaType", "text"}, {"senderId", "m3"}, {"groupId", "grp1"}, {"text", "y"},
               {"senderName", ""}, {"senderHeadImg", "m3.png"}})));

    const MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("p2g_grp1"));
    const QVariantMap cache = s.getValue("grupContacts").toMap();
    QCOMPARE(cache.size(), 2);
    QCOMPARE(cache.value("m1").toMap(), (QVariantMap{{"senderName", "成员一"}, {"senderHeadImg", "m1.png"}}));
    QCOMPARE(cache.value("m2").toMap(), (QVariantMap{{"senderName", "成员二"}, {"senderHeadImg", "img/m2"}}));
    QCOMPARE(s.badgeNumber(), 4);
}

void TestMessageStore::otherCommandsLandInTheSystemSession()
{
    const QVariantMap content{{"messageType", "cmd"}, {"businessId", "becomeFriend"}, {"mediaType", "text"},
                              {"senderId", "sys"},    {"receiverId", kMe},           {"text", "你们已成为好友"},
                              {"detail", "not json"}};
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("c1", content)));
    const MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("cmd_system"));
    QCOMPARE(s.title(), std::optional<QString>("系统消息"));
    QCOMPARE(s.sessionType(), std::optional<QString>("cmd"));
    QVERIFY(!s.sessionPic());
}

void TestMessageStore::failedMessageInsertLeavesTheSessionAlone()
{
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("m1", p2p("a", kMe, "one"))));
    QVariantMap noId{{"content", p2p("a", kMe, "two")}};
    QVERIFY(!MessageIntake::updateDBWithSQLiteStatement(noId));
    const MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("p2p_a"));
    QCOMPARE(s.badgeNumber(), 1);
    QCOMPARE(s.text(), std::optional<QString>("one"));
    QVERIFY(!MessageIntake::updateDBWithSQLiteStatement(record("m3", {{"text", "no type"}})));
}

void TestMessageStore::recordStoredOnceWhenSkippingStored()
{
    const QVariantMap r = record("dup", p2p("a", kMe, "once"));
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(r, true));
    QVERIFY(!MessageIntake::updateDBWithSQLiteStatement(r, true));
    QCOMPARE(MessageSessionDao::queryForId(QStringLiteral("p2p_a"))->badgeNumber(), 1);
    QCOMPARE(StoreFixture::count("message"), 1);
}

void TestMessageStore::malformedRecordsAreRefusedWithTheirFault_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("fault");
    QTest::newRow("no id") << QVariantMap{{"content", p2p("a", kMe, "x")}} << "no id";
    QTest::newRow("empty id") << record("", p2p("a", kMe, "x")) << "an empty id";
    QTest::newRow("no type") << record("m1", {{"text", "x"}}) << "no message type";
    QTest::newRow("content not an object") << QVariantMap{{"id", "m2"}, {"content", "x"}} << "no message type";
}

void TestMessageStore::malformedRecordsAreRefusedWithTheirFault()
{
    QFETCH(QVariantMap, record);
    QFETCH(QString, fault);
    BroadcastCounter attention(BroadcastNames::kPublicAttention);
    const MessageIntake::Taken taken = MessageIntake::takeIn(record, true);
    QCOMPARE(taken.outcome, MessageIntake::Taken::Malformed);
    QCOMPARE(QString::fromLatin1(taken.fault), fault);
    QCOMPARE(taken.id, DateBaseHelper::textOf(record.value("id")));
    QCOMPARE(StoreFixture::count("message"), 0);
    QCOMPARE(attention.hits.load(), 0);
}

void TestMessageStore::frameUndoesOneRecordAndHoldsBroadcastsUntilTheCommit()
{
    BroadcastCounter attention(BroadcastNames::kPublicAttention);
    {
        IntakeTransaction transaction;
        QVERIFY(transaction.isOpen());
        QCOMPARE(MessageIntake::takeIn(record("k1", p2p("a", kMe, "one")), true).outcome,
                 MessageIntake::Taken::Stored);
        {
            // A record whose savepoint is left: its rows, its session change and its broadcast go.
            IntakeTransaction frame;
            QCOMPARE(MessageIntake::takeIn(record("k2", p2p("a", kMe, "two")), true).outcome,
                     MessageIntake::Taken::Stored);
        }
        // A second copy inside the same transaction finds the first.
        QCOMPARE(MessageIntake::takeIn(record("k1", p2p("a", kMe, "one")), true).outcome,
                 MessageIntake::Taken::AlreadyStored);
        QCOMPARE(MessageIntake::takeIn(record("k3", p2p("a", kMe, "three")), true).outcome,
                 MessageIntake::Taken::Stored);
        QCOMPARE(attention.hits.load(), 0);
        QVERIFY(transaction.commit());
        QVERIFY(IntakeTransaction::syncCommitted());
    }
    QCOMPARE(attention.hits.load(), 2);
    QVERIFY(MessageDao::isExistMessageById("k1"));
    QVERIFY(!MessageDao::isExistMessageById("k2"));
    const MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("p2p_a"));
    QCOMPARE(s.badgeNumber(), 2);
    QCOMPARE(s.text(), std::optional<QString>("three"));
}

void TestMessageStore::framesLeftUncommittedUndoEverything()
{
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("k0", p2p("a", kMe, "zero"))));
    BroadcastCounter attention(BroadcastNames::kPublicAttention);
    BroadcastCounter deleted(BroadcastNames::kMessageDelete);
    {
        IntakeTransaction transaction;
        QVERIFY(MessageIntake::takeIn(record("k1", p2p("a", kMe, "one")), true).message);
        // Writes of other store calls made meanwhile belong to the transaction too.
        QVERIFY(MessageSessionDao::deleteMessageSession(QStringLiteral("p2p_a")));
        MessageSession other;
        other.initWithData(QStringLiteral("p2p_b"), QStringLiteral("p2p"), QStringLiteral("b"), QStringLiteral("乙"),
                           QStringLiteral("x"), QString(), QStringLiteral("1"), std::nullopt, std::nullopt);
        QVERIFY(MessageSessionDao::updateMessageSession(other));
    }
    QCOMPARE(attention.hits.load(), 0);
    QCOMPARE(deleted.hits.load(), 0);
    QVERIFY(!MessageDao::isExistMessageById("k1"));
    QCOMPARE(MessageSessionDao::queryForId(QStringLiteral("p2p_a"))->badgeNumber(), 1);
    QVERIFY(!MessageSessionDao::queryForId(QStringLiteral("p2p_b")));
    // The lock is free again: another intake goes through.
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("k2", p2p("a", kMe, "two"))));
    QCOMPARE(attention.hits.load(), 1);
}

// A conversation's row is written once per transaction, unless the table is read or
// changed in between: a frame undone after such a write brings back the changes made
// before it, and only those.
void TestMessageStore::frameUndoneAfterTheSessionsWereWrittenInIt()
{
    {
        IntakeTransaction transaction;
        QVERIFY(MessageIntake::takeIn(record("u1", p2p("a", kMe, "one")), true).message);
        QVERIFY(MessageIntake::takeIn(record("u2", p2p("b", kMe, "bee")), true).message);
        {
            IntakeTransaction frame;
            QVERIFY(MessageIntake::takeIn(record("u3", p2p("a", kMe, "two")), true).message);
            QCOMPARE(MessageSessionDao::queryForId(QStringLiteral("p2p_a"))->badgeNumber(), 2);
            QVERIFY(MessageSessionDao::deleteMessageSession(QStringLiteral("p2p_b")));
        }
        QCOMPARE(MessageIntake::takeIn(record("u4", p2p("b", kMe, "bee two")), true).outcome,
                 MessageIntake::Taken::Stored);
        QVERIFY(transaction.commit());
    }
    const MessageSession a = *MessageSessionDao::queryForId(QStringLiteral("p2p_a"));
    QCOMPARE(a.badgeNumber(), 1);
    QCOMPARE(a.text(), std::optional<QString>("one"));
    const MessageSession b = *MessageSessionDao::queryForId(QStringLiteral("p2p_b"));
    QCOMPARE(b.badgeNumber(), 2);
    QCOMPARE(b.text(), std::optional<QString>("bee two"));
    QVERIFY(!MessageDao::isExistMessageById("u3"));
}

// A record whose dispatch writes nothing is taken in without a savepoint: left
// before its write, it takes back only its deferred work; left after it, it cannot
// take the write back, and the whole transaction is undone instead.
void TestMessageStore::frameOfOneStatementUndoesWithoutASavepoint()
{
    using Holds = IntakeTransaction::Holds;
    BroadcastCounter attention(BroadcastNames::kPublicAttention);
    for (const bool afterTheWrite : {false, true}) {
        const QString first = afterTheWrite ? "o1-again" : "o1";
        IntakeTransaction transaction;
        QVERIFY(MessageIntake::takeIn(record(first, p2p("a", kMe, "one")), true).message);
        {
            IntakeTransaction frame(Holds::OneStatement);
            QVERIFY(frame.isOpen());
            IntakeTransaction::whenCommitted(
                [] { NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention); });
            if (afterTheWrite)
                QVERIFY(MessageIntake::takeIn(record("o2", p2p("b", kMe, "two")), true).message);
        }
        QCOMPARE(transaction.commit(), !afterTheWrite);
        QCOMPARE(MessageDao::isExistMessageById(first), !afterTheWrite);
        QVERIFY(!MessageDao::isExistMessageById("o2"));
        QCOMPARE(attention.hits.load(), 1);
    }
    QCOMPARE(MessageSessionDao::queryForId(QStringLiteral("p2p_a"))->badgeNumber(), 1);
    QVERIFY(!MessageSessionDao::queryForId(QStringLiteral("p2p_b")));
}

void TestMessageStore::tablesMadeInAnUndoneFrameAreMadeAgain()
{
    // A fresh file: the first record's frame creates the tables, and is undone.
    DataEngine::getInstance()->setUserId(QStringLiteral("fresh01"));
    IntakeTransaction transaction;
    {
        IntakeTransaction frame;
        QVERIFY(MessageIntake::takeIn(record("t1", p2p("a", kMe, "one")), true).message);
    }
    QCOMPARE(MessageIntake::takeIn(record("t2", p2p("a", kMe, "two")), true).outcome,
             MessageIntake::Taken::Stored);
    QVERIFY(transaction.commit());
    QVERIFY(!MessageDao::isExistMessageById("t1"));
    QVERIFY(MessageDao::isExistMessageById("t2"));
}

void TestMessageStore::intakeSeesWritesBetweenItsRecords_data()
{
    QTest::addColumn<QString>("between"); // what else writes between the two records
    QTest::addColumn<bool>("apart");      // the records in two transactions
    QTest::addColumn<bool>("elsewhere");  // the write on another thread (its own connection)
    QTest::addColumn<int>("badge");
    QTest::addColumn<QString>("picture");
    QTest::newRow("nothing") << "" << false << false << 2 << "img/a";
    QTest::newRow("the session read") << "read" << false << false << 1 << "img/a";
    QTest::newRow("the session deleted") << "delete" << false << false << 1 << "img/a";
    QTest::newRow("the directory row changed") << "directory" << false << false << 2 << "img/new";
    QTest::newRow("apart, nothing") << "" << true << false << 2 << "img/a";
    QTest::newRow("apart, the session read") << "read" << true << false << 1 << "img/a";
    QTest::newRow("apart, the session read elsewhere") << "read" << true << true << 1 << "img/a";
    QTest::newRow("apart, the session deleted elsewhere") << "delete" << true << true << 1 << "img/a";
    QTest::newRow("apart, the directory row changed elsewhere") << "directory" << true << true << 2 << "img/new";
}

// Records of one conversation in one payload share a transaction, and the intake keeps
// what it read and wrote for the next payload: what another store call wrote between
// two of them (the session row, the directory), on this thread or another, is what the
// next record builds on.
void TestMessageStore::intakeSeesWritesBetweenItsRecords()
{
    QFETCH(QString, between);
    QFETCH(bool, apart);
    QFETCH(bool, elsewhere);
    QFETCH(int, badge);
    QFETCH(QString, picture);
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({directoryRow("pk_a", "a", "张三")}));
    const auto write = [between] {
        if (between == QLatin1String("read")) {
            MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("p2p_a"));
            s.setBadgeNumber(0);
            return MessageSessionDao::updateMessageSession(s);
        }
        if (between == QLatin1String("delete"))
            return MessageSessionDao::deleteMessageSession(QStringLiteral("p2p_a"));
        if (between == QLatin1String("directory")) {
            QVariantMap row = directoryRow("pk_a", "a", "张三");
            row.insert("HEAD_IMG", "img/new");
            return ContactDao::updateDBWithSQLiteStatement({row});
        }
        return true;
    };
    {
        std::optional<IntakeTransaction> transaction(std::in_place);
        QCOMPARE(MessageIntake::takeIn(record("w1", p2p("a", kMe, "one")), true).outcome,
                 MessageIntake::Taken::Stored);
        if (apart) {
            QVERIFY(transaction->commit());
            transaction.reset();
        }
        if (elsewhere) {
            bool written = false;
            std::unique_ptr<QThread> other(QThread::create([&] { written = write(); }));
            other->start();
            QVERIFY(other->wait(10000));
            QVERIFY(written);
        } else {
            QVERIFY(write());
        }
        if (apart)
            transaction.emplace();
        QCOMPARE(MessageIntake::takeIn(record("w2", p2p("a", kMe, "two")), true).outcome,
                 MessageIntake::Taken::Stored);
        QVERIFY(transaction->commit());
    }
    const MessageSession s = *MessageSessionDao::queryForId(QStringLiteral("p2p_a"));
    QCOMPARE(s.badgeNumber(), badge);
    QCOMPARE(s.sessionPic(), std::optional<QString>(picture));
    QCOMPARE(s.text(), std::optional<QString>("two"));
    QCOMPARE(s.title(), std::optional<QString>("张三"));
}

void TestMessageStore::sessionRowsAndBroadcasts()
{
    QCOMPARE(MessageSessionDao::queryMsgCountNoread(), 0);
    MessageSession empty;
    empty.initWithData(QStringLiteral("p2p_q'uote"), QStringLiteral("p2p"), QStringLiteral("q'uote"),
                       QStringLiteral("t"), QString(), QString(), QStringLiteral("1"), std::nullopt, std::nullopt);
    QCOMPARE(empty.badgeNumber(), 1);
    QCOMPARE(empty.otherInfo(), std::optional<QString>(QString()));
    QVERIFY(MessageSessionDao::insertMessageSession2DB(empty));
    QVERIFY(!MessageSessionDao::insertMessageSession2DB(empty));
    QVERIFY(MessageSessionDao::getAllMessageSession().isEmpty()); // no text yet
    QCOMPARE(MessageSessionDao::getMessageSession("where sessionType=?", {"p2p"}).size(), 1);

    MessageSession own;
    own.initWithData(QStringLiteral("p2p_") + kMe, QStringLiteral("p2p"), kMe, QString(), QStringLiteral("x"),
                     QString(), QStringLiteral("1"), std::nullopt, QVariantMap{{"k", "v"}});
    QCOMPARE(own.badgeNumber(), 0);
    QVERIFY(MessageSessionDao::updateMessageSession(own));
    QCOMPARE(MessageSessionDao::queryMsgCountNoread(), 1);
    // The sessions of given ids: each id, a quote in it too, matched as it stands.
    QCOMPARE(MessageSessionDao::sessionsWithIds(
                 {QStringLiteral("p2p_q'uote"), QStringLiteral("p2p_") + kMe, QStringLiteral("p2p_q")})
                 .size(),
        2);
    QVERIFY(MessageSessionDao::sessionsWithIds({}).isEmpty());

    BroadcastCounter deletes(BroadcastNames::kMessageDelete);
    QVERIFY(MessageSessionDao::deleteMessageSession(QStringLiteral("p2p_q'uote")));
    MessageSessionDao::deleteMessageSession(QStringLiteral("never stored"));
    QCOMPARE(deletes.hits.load(), 2);
    QCOMPARE(StoreFixture::count("messagesession"), 1);
    QVERIFY(MessageSessionDao::deleteMessageSessionAll());
    QCOMPARE(StoreFixture::count("messagesession"), 0);
}

void TestMessageStore::cleanUpByLocalDay()
{
    const QDate today(2024, 6, 10);
    auto at = [](QDate d, int h, int m) { return QDateTime(d, QTime(h, m), Qt::LocalTime); };
    struct Row { const char *id; const char *session; std::optional<QDateTime> time; };
    const QList<Row> rows = {{"old", "s1", at(today.addDays(-1), 23, 59)},
                             {"older", "s2", at(today.addDays(-30), 8, 0)},
                             {"today", "s1", at(today, 0, 1)},
                             {"untimed", "s1", std::nullopt}};
    for (const Row &row : rows) {
        Message m;
        m.setMID(QString::fromLatin1(row.id));
        m.setMesSession_sess_id(QString::fromLatin1(row.session));
        m.setUpdate_time(row.time);
        QVERIFY(MessageDao::insertMessage2DB(m));
    }
    QVERIFY(MessageDao::deleteMessageByTime(DatePlugins::stringFromDate(at(today, 12, 0)).left(10), "s1"));
    QVERIFY(!MessageDao::isExistMessageById("old"));
    QVERIFY(MessageDao::isExistMessageById("older"));
    QVERIFY(MessageDao::deleteMessageByTime(QStringLiteral("2024-06-10")));
    QVERIFY(!MessageDao::isExistMessageById("older"));
    QVERIFY(MessageDao::isExistMessageById("today"));
    QVERIFY(MessageDao::isExistMessageById("untimed"));
    QVERIFY(!MessageDao::deleteMessageByTime(QStringLiteral("10.06.2024")));
    QCOMPARE(StoreFixture::count("message"), 2);
}

void TestMessageStore::twoThreadsTakingInOneSession()
{
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({directoryRow("pk_a", "a", "张三")}));
    auto takeIn = [](const QString &prefix) {
        for (int i = 0; i < 50; ++i)
            MessageIntake::updateDBWithSQLiteStatement(record(prefix + QString::number(i), p2p("a", kMe, "t")));
    };
    QThread *worker = QThread::create(takeIn, QStringLiteral("push-"));
    worker->start();
    takeIn(QStringLiteral("main-"));
    QVERIFY(worker->wait(60000));
    delete worker;
    QCOMPARE(MessageSessionDao::queryForId(QStringLiteral("p2p_a"))->badgeNumber(), 100);
    QCOMPARE(MessageDao::queryMsgCountBySession(QStringLiteral("p2p_a")), 100);
}

void TestMessageStore::sessionChangedWhileRecordsArrive_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("retitled") << "title";
    QTest::newRow("muted and unmuted") << "isremind";
    QTest::newRow("sent texts") << "text";
    QTest::newRow("read") << "badgeNumber";
    QTest::newRow("its peer found") << "peer";
}

void TestMessageStore::sessionChangedWhileRecordsArrive()
{
    // The screens' session changes run on the main thread while the push thread takes
    // records of the same session in: every record keeps its count and its text, and
    // the change its own column.
    QFETCH(QString, change);
    // Hundreds of records: the intake's debug lines would drown the test's output.
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false"));
    const auto logAgain = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QVariantMap group = directoryRow("grp_1", "grp_1", "项目组");
    group.insert("TYPE", "O");
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({directoryRow("pk_a", "a", "张三"), group}));
    const QString sessionId = QStringLiteral("p2g_grp_1");
    auto groupText = [](int i) {
        return QVariantMap{{"messageType", "p2g"}, {"mediaType", "text"}, {"senderId", "a"},
                           {"receiverId", "grp_1"}, {"groupId", "grp_1"}, {"text", QStringLiteral("第%1条").arg(i)}};
    };
    QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record("g0", groupText(0))));
    constexpr int kRecords = 300;
    std::atomic<bool> done{false};
    QThread *push = QThread::create([&] {
        for (int i = 1; i < kRecords; ++i)
            MessageIntake::updateDBWithSQLiteStatement(record("g" + QString::number(i), groupText(i)));
        done = true;
    });
    push->start();
    int changes = 0;
    QString remind;
    while (!done.load()) {
        if (change == QLatin1String("title")) {
            QVERIFY(MessageSessionDao::retitleSession(sessionId, QStringLiteral("名称%1").arg(changes)));
        } else if (change == QLatin1String("isremind")) {
            remind = changes % 2 ? QStringLiteral("1") : QStringLiteral("0");
            QVERIFY(MessageSessionDao::setSessionRemind(sessionId, remind));
        } else if (change == QLatin1String("text")) {
            QVERIFY(MessageSessionDao::setSessionText(sessionId, QStringLiteral("发出%1").arg(changes)));
        } else if (change == QLatin1String("peer")) {
            QVERIFY(MessageSessionDao::setSessionPeer(sessionId, QStringLiteral("名称%1").arg(changes),
                                                      QStringLiteral("/head/%1.png").arg(changes)));
        } else {
            QVERIFY(MessageSessionDao::clearSessionBadge(sessionId));
        }
        ++changes;
    }
    QVERIFY(push->wait(60000));
    delete push;
    qInfo() << changes << "changes while the records arrived";
    const MessageSession session = *MessageSessionDao::queryForId(sessionId);
    QCOMPARE(MessageDao::queryMsgCountBySession(sessionId), kRecords);
    if (change != QLatin1String("badgeNumber"))
        QCOMPARE(session.badgeNumber(), kRecords);
    if (change != QLatin1String("text"))
        QCOMPARE(session.text(), QStringLiteral("第%1条").arg(kRecords - 1));
    if (change == QLatin1String("isremind"))
        QCOMPARE(session.isremind(), remind);
    if (change == QLatin1String("peer")) {
        // The mark goes into the extra fields beside the senders the intake keeps there.
        QCOMPARE(session.getValue(QStringLiteral("stranger")).toString(), QStringLiteral("0"));
        QVERIFY(session.getOtherInfoContentMap().value_or(QVariantMap()).contains(QStringLiteral("grupContacts")));
    }

    // A change on its own touches only its own columns.
    const QDateTime time(QDate(2024, 5, 1), QTime(8, 0));
    QVERIFY(MessageSessionDao::retitleSession(sessionId, QStringLiteral("新名称"), time));
    QVERIFY(MessageSessionDao::setSessionText(sessionId, QStringLiteral("发出")));
    QVERIFY(MessageSessionDao::setSessionRemind(sessionId, QStringLiteral("0")));
    QVERIFY(MessageSessionDao::clearSessionBadge(sessionId));
    const MessageSession changed = *MessageSessionDao::queryForId(sessionId);
    QCOMPARE(changed.title(), QStringLiteral("新名称"));
    QCOMPARE(changed.update_time(), time);
    QCOMPARE(changed.text(), QStringLiteral("发出"));
    QCOMPARE(changed.isremind(), QStringLiteral("0"));
    QCOMPARE(changed.badgeNumber(), 0);
    QCOMPARE(changed.sessionPic(), session.sessionPic());
    QCOMPARE(changed.oppositeId(), session.oppositeId());
    QCOMPARE(changed.otherInfo(), session.otherInfo());
    QVERIFY(MessageSessionDao::retitleSession(QStringLiteral("p2g_not_stored"), QStringLiteral("x")));
    QVERIFY(MessageSessionDao::setSessionText(QStringLiteral("p2g_not_stored"), QStringLiteral("x")));
    QVERIFY(!MessageSessionDao::queryForId(QStringLiteral("p2g_not_stored")));
}

// A chat's row shows its newest message, whatever order messages are stored in: records
// that come in another order than they were sent (a check-in after a full disk hands them
// back so), and an own message whose send is settled after newer ones came (found sent
// after a restart, with the time the server gave it long before). A send settled while
// it is the chat's newest takes the server's time, earlier than the one it was stored
// with. The unread count counts every message all the same.
void TestMessageStore::rowShowsTheNewestMessage_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("text");   // the row's, at the end
    QTest::addColumn<QString>("time");   // the row's, at the end
    QTest::addColumn<int>("unread");
    QTest::newRow("records taken in, the newest first") << "intake" << "forty4" << "20240302013100000" << 3;
    QTest::newRow("an own message found sent under newer ones") << "settle under newer" << "第30条"
                                                                << "20240302020000000" << 30;
    QTest::newRow("an own message settled as the newest") << "settle newest" << "发出的"
                                                          << "20240302013000500" << 0;
}

void TestMessageStore::rowShowsTheNewestMessage()
{
    QFETCH(QString, road);
    QFETCH(QString, text);
    QFETCH(QString, time);
    QFETCH(int, unread);
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({directoryRow("pk_b", "b", "李四")}));
    const QString chat = QStringLiteral("p2p_b");
    const auto sentAt = [](QVariantMap content, const QString &when) {
        content.insert("sendTime", when);
        return content;
    };
    if (road == QLatin1String("intake")) {
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(
            record("m44", sentAt(p2p("b", kMe, "forty4"), "20240302013100000"), "20240302013100000")));
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(
            record("m42", sentAt(p2p("b", kMe, "forty2"), "20240302012700000"), "20240302012700000")));
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(
            record("m43", sentAt(p2p("b", kMe, "forty3"), "20240302012900000"), "20240302012900000")));
    } else {
        // Stored as the chat's newest, with a time of its own a second after the last.
        std::optional<Message> own = MessageIntake::updateDBWithSQLiteStatement(
            record("own", sentAt(p2p(kMe, "b", "发出的"), "20240302013001000"), "20240302013001000"));
        QVERIFY(own);
        if (road == QLatin1String("settle under newer")) {
            const QDateTime first = *DateBaseHelper::wireDateOf(QStringLiteral("20240302013000000"));
            for (int i = 1; i <= 30; ++i) {
                const QString at = DatePlugins::stringFromDateDB(first.addSecs(60 * i));
                QVERIFY(MessageIntake::updateDBWithSQLiteStatement(
                    record(QStringLiteral("n%1").arg(i), sentAt(p2p("b", kMe, QStringLiteral("第%1条").arg(i)), at),
                           at)));
            }
        }
        // The server's time of the send, as the send's settling stores it: on the message,
        // then on the chat's row.
        const std::optional<QDateTime> server = DateBaseHelper::wireDateOf(QStringLiteral("20240302013000500"));
        QVERIFY(MessageDao::updateMessageAddOtherInfo(*own, QVariantMap{{"isSucceed", "true"}}, server));
        QVERIFY(MessageSessionDao::setSessionText(chat, QStringLiteral("发出的"), server));
    }
    const MessageSession row = *MessageSessionDao::queryForId(chat);
    QCOMPARE(row.text(), std::optional<QString>(text));
    QCOMPARE(row.update_time(), DateBaseHelper::wireDateOf(time));
    QCOMPARE(row.badgeNumber(), unread);
}

QTEST_GUILESS_MAIN(TestMessageStore)
#include "tst_messagestore.moc"
