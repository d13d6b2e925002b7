/*
 * Feeds push records to the DataEngine and checks what follows in three places: the local stores,
 * the broadcasts, and the requests that reach a server double. Storing, session changes and the
 * message broadcast happen inside the intake call, so they are checked straight after it.
 * Directory and app refreshes go through the server and end later, so those tests wait with QTRY
 * checks or ScreenFixture::settle(). The engine is one shared object, and init() gives each test
 * and data row a new user and clears the requests, replies and versions left by the last one.
 */
#include "data/DataEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "base/BroadcastNames.h"
#include "base/JsonText.h"
#include "server-double/CampusServerDouble.h"
#include "support/PushRecords.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;

// Dispatch of incoming records by type and business id: the broadcast's function
// type, the directory and app refreshes that commands start, session changes.
class TestDispatch : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    // The shared instance, fetched in initTestCase() and not owned here.
    DataEngine *hub = nullptr;
    QString user;
    // Goes up in init(), so the user ids run u1, u2 and so on, and session ids built from them do
    // not meet those of an earlier row.
    int userCounter = 0;

    // The third argument is the id without its four-character prefix: "p2g_grpu5x" gives "grpu5x".
    // A failed insert is reported, but QVERIFY returns only from this helper, so the calling test
    // goes on.
    void storeSession(const QString &sessionId, const QString &title)
    {
        MessageSession session;
        session.initWithData(sessionId, QStringLiteral("p2g"), sessionId.mid(4), title, QStringLiteral("hi"),
                             QString(), QStringLiteral("1"), QDateTime::currentDateTime(), std::nullopt);
        QVERIFY(MessageSessionDao::insertMessageSession2DB(session));
    }

    // PK_ID and ID differ on purpose ("t1_pk" and "t1"): the tests look contacts up by ID, while
    // deltaOutcomes_data() takes PK_ID away to make a row that cannot be stored.
    static QVariantMap contactRow(const QString &id, const QString &name)
    {
        return QVariantMap{{"PK_ID", id + "_pk"}, {"ID", id}, {"NAME", name}, {"TYPE", "T"}, {"OPERATE", "U"}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        hub = DataEngine::getInstance();
        hub->setGlobalVar("LOGIN_USER_REALID", "realname");
    }

    // Runs before each data row as well as each plain test. The tests compare exact request
    // counts, so the requests of an earlier row must be gone, and a LOOK_NEWVERSION left behind
    // would change the outcome of the "new_version unset" row.
    void init()
    {
        server.clearRequests();
        server.clearReply("refreshAdBook");
        server.clearReply("queryApps");
        user = QStringLiteral("u%1").arg(++userCounter);
        hub->setUserId(user);
        hub->removeGlobalVar(hub->addressBookVersionKey());
        hub->removeGlobalVar("LOOK_NEWVERSION");
    }

    // The sessionId column is what the broadcast must carry. A new_version command keeps its own
    // name when no version is stored or the stored one equals its detail; with "1.0" stored and
    // "2.0" sent it falls to cmd_system. An id without a case of its own, such as the number 42,
    // goes there too.
    void functionType_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("lookNewVersion");
        QTest::addColumn<QString>("sessionId");
        QTest::newRow("chat") << PushRecords::text("f1", "t9", "me") << "" << "p2p_t9";
        QTest::newRow("login_out") << PushRecords::command("f2", "login_out", "me") << "" << "login_out";
        QTest::newRow("login_destory") << PushRecords::command("f3", "login_destory", "me") << "" << "login_destory";
        QTest::newRow("new_version unset") << PushRecords::command("f4", "new_version", "me", "2.0") << ""
                                           << "new_version";
        QTest::newRow("new_version seen") << PushRecords::command("f5", "new_version", "me", "2.0") << "2.0"
                                          << "new_version";
        QTest::newRow("new_version other") << PushRecords::command("f6", "new_version", "me", "2.0") << "1.0"
                                           << "cmd_system";
        QTest::newRow("friendValidate")
            << PushRecords::command("f7", "friendValidate", "me", R"({"userName":"张三","headImg":"h.png"})") << ""
            << "cmd_friendValidate";
        QVariantMap numbered = PushRecords::command("f8", "x", "me");
        // toMap() gives a copy, so the changed content has to be put back into the record.
        QVariantMap numberedContent = numbered.value("content").toMap();
        numberedContent.insert("businessId", 42); // a number, as a server may send one
        numbered.insert("content", numberedContent);
        QTest::newRow("numeric business id") << numbered << "" << "cmd_system";
    }
    void functionType()
    {
        QFETCH(QVariantMap, record);
        QFETCH(QString, lookNewVersion);
        QFETCH(QString, sessionId);
        // Qt Test builds the data rows before init() picks the user, so the records are made for
        // "me" and get the real receiver here.
        QVariantMap content = record.value("content").toMap();
        content.insert("receiverId", user);
        record.insert("content", content);
        if (!lookNewVersion.isEmpty())
            hub->setGlobalVar("LOOK_NEWVERSION", lookNewVersion);
        // The recorder has to exist before the intake, because the broadcast is sent during that
        // call.
        BroadcastRecorder broadcasts(hub->msgBroadcastName());
        const RecordIntake::Taken intake = hub->takeInRecord(record);
        QCOMPARE(intake.messageId, record.value("id").toString());
        // The business id as text, as the stored message keeps it among its extra fields.
        QCOMPARE(intake.businessId, JsonText::textOf(content.value("businessId")).value_or(QString()));
        QCOMPARE(broadcasts.objects.size(), 1);
        const QVariantMap object = broadcasts.objects.first().toMap();
        QCOMPARE(object.value("sessionId").toString(), sessionId);
        QCOMPARE(object.value("messageId").toString(), record.value("id").toString());
        // Besides the two values checked by name, the size holds the object to six keys, so one
        // added or lost is noticed.
        QCOMPARE(object.keys().size(), 6);
    }

    // The record names G1 as sender, receiver and group at once. It still gets its message id back
    // and is stored; just the broadcast is left out.
    void ownGroupEchoIsStoredButNotBroadcast()
    {
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {QVariantMap{{"PK_ID", "G1_pk"}, {"ID", "G1"}, {"NAME", "组"}, {"TYPE", "O"}, {"OPERATE", "U"},
                         {"ORG_TYPE", "Group"}}}));
        BroadcastRecorder broadcasts(hub->msgBroadcastName());
        const QVariantMap record = PushRecords::record(
            "e1", {{"messageType", "p2g"}, {"mediaType", "text"}, {"senderId", "G1"}, {"receiverId", "G1"},
                   {"groupId", "G1"}, {"text", "回声"}});
        QCOMPARE(hub->takeInRecord(record).messageId, QStringLiteral("e1"));
        QVERIFY(MessageDao::isExistMessageById("e1"));
        QVERIFY(broadcasts.objects.isEmpty());
    }

    // The detail holds the replaced part of the group id, the group id, and the new name. For user
    // u5, "A,grpAx" means group "grpu5x", so the session is "p2g_grpu5x". Everything after the
    // second comma is the name, which may hold commas itself.
    void groupRenameKeepsCommasAndRefreshesTheDirectory()
    {
        const QString session = QStringLiteral("p2g_grp%1x").arg(user);
        storeSession(session, "旧名");
        server.setReply("refreshAdBook",
                        Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "v7"},
                                                                      {"updates", QVariantList{contactRow("t1", "李四")}}}}}));
        BroadcastRecorder changes(BroadcastNames::kContactChange);
        BroadcastRecorder broadcasts(hub->msgBroadcastName());

        hub->takeInRecord(PushRecords::command("r1", "updateGrpName", user, "A,grpAx,新名,含逗号"));

        // The title changes during the intake, before the directory answers, so no wait is needed;
        // the contact change comes only after the refresh and is waited for.
        QCOMPARE(MessageSessionDao::queryMsgSessionById(session)->title(), QStringLiteral("新名,含逗号"));
        QCOMPARE(broadcasts.values("sessionId"), QStringList{"cmd_system"});
        QTRY_COMPARE(changes.objects.size(), 1);
        QCOMPARE(changes.objects.first().toMap(),
                 (QVariantMap{{"businessId", "updateGrpName"}, {"sessionID", session}}));
        // init() removed the stored version, so the request asks from "0"; the version in the
        // answer is then kept for the next refresh.
        QCOMPARE(server.requests("refreshAdBook").first().data.value("AddressBookVersion").toString(), "0");
        QCOMPARE(hub->getGlobalVar(hub->addressBookVersionKey()).toString(), QStringLiteral("v7"));
        QCOMPARE(ContactDao::getContactById("t1")->mNAME(), QStringLiteral("李四"));
    }

    // One refresh for many asks: seven command records that each changed the directory,
    // taken in together (a sign-in's waiting records), refresh it once; and what is asked
    // while a refresh is out goes as one more after it, however many asked.
    void manyAsksMakeOneRefresh()
    {
        server.setReply("refreshAdBook", Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "v7"},
                                                                                        {"updates", QVariantList{}}}}}));
        QVariantList records;
        for (int i = 0; i < 7; ++i)
            records.append(PushRecords::command(QStringLiteral("m%1").arg(i), "addGrpMember", user));
        const QList<RecordIntake::ListTaken> taken = hub->takeInRecordLists({records}, "test", false);
        QCOMPARE(taken.size(), 1);
        // Settling comes before the count, since a count of 1 read too early could still grow.
        ScreenFixture::settle(server);
        QCOMPARE(server.count("refreshAdBook"), 1);

        server.holdReplies("refreshAdBook");
        hub->getContactFromService();
        // The further asks must come while a refresh is out, so the test first waits until its
        // reply is held.
        QTRY_COMPARE(server.heldCount(), 1);
        for (int i = 0; i < 3; ++i)
            hub->getContactFromService();
        ScreenFixture::settle(server);
        // Still two: the refresh from the records and the held one. The three new asks have sent
        // nothing so far.
        QCOMPARE(server.count("refreshAdBook"), 2);
        server.releaseHeldReplies();
        QTRY_COMPARE(server.count("refreshAdBook"), 3);
        ScreenFixture::settle(server);
        // One, one and one make three; a request for every ask would have made five. Settling
        // again gives an unwanted fourth request time to show.
        QCOMPARE(server.count("refreshAdBook"), 3);
    }

    // The rename finds no session to retitle and must not create one, but the directory is
    // refreshed all the same.
    void groupRenameOfAnUnknownSessionMakesNone()
    {
        hub->takeInRecord(PushRecords::command("r2", "updateGrpName", user, "A,grpAy,新名"));
        QVERIFY(!MessageSessionDao::queryMsgSessionById(QStringLiteral("p2g_grp%1y").arg(user)));
        QTRY_COMPARE(server.count("refreshAdBook"), 1);
    }

    // USER stands for the user id, which is not known yet when the rows are built. A friend's id
    // is used as it comes, "t55" giving "p2p_t55", while a group id has its part replaced as in a
    // rename.
    void endFriendshipAndDropGroupDeleteTheirSessions_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("session");
        QTest::newRow("endFriendship") << "endFriendship" << "t55" << "p2p_t55";
        QTest::newRow("dropGrp") << "dropGrp" << "B,grpB2" << "p2g_grpUSER2";
    }
    void endFriendshipAndDropGroupDeleteTheirSessions()
    {
        QFETCH(QString, business);
        QFETCH(QString, detail);
        QFETCH(QString, session);
        // Changes the group row alone, as the friend row has no such mark.
        session.replace("USER", user);
        storeSession(session, "会话");
        server.setReply("refreshAdBook", Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "v8"},
                                                                                       {"updates", QVariantList{contactRow("t2", "王五")}}}}}));
        BroadcastRecorder changes(BroadcastNames::kContactChange);
        hub->takeInRecord(PushRecords::command("x" + business, business, user, detail));
        // The session is gone as soon as the intake returns, whatever becomes of the refresh. The
        // later notification still names it, so its receivers learn which session ended.
        QVERIFY(!MessageSessionDao::queryMsgSessionById(session));
        QTRY_COMPARE(changes.objects.size(), 1);
        QCOMPARE(changes.objects.first().toMap().value("sessionID").toString(), session);
        QCOMPARE(changes.objects.first().toMap().value("businessId").toString(), business);
    }

    // becomeFriend touches no session, so the notification carries neither a session nor a
    // business id. The wait for one object matters, because the empty map alone would also match a
    // missing value.
    void plainRefreshPostsAnEmptyObject()
    {
        server.setReply("refreshAdBook", Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "v9"},
                                                                                       {"updates", QVariantList{contactRow("t3", "赵六")}}}}}));
        BroadcastRecorder changes(BroadcastNames::kContactChange);
        hub->takeInRecord(PushRecords::command("c1", "becomeFriend", user));
        QTRY_COMPARE(changes.objects.size(), 1);
        QCOMPARE(changes.objects.first().toMap(), QVariantMap());
    }

    // Each row starts from version "v1". The changes column counts notifications, not rows. An
    // empty list is a good answer with nothing in it, so the version moves to "v3"; a missing list
    // leaves "v1" in place.
    void deltaOutcomes_data()
    {
        QTest::addColumn<QVariantMap>("txl");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("changes");
        QTest::newRow("rows") << QVariantMap{{"version", "v2"}, {"updates", QVariantList{contactRow("t4", "甲")}}}
                              << "v2" << 1;
        QTest::newRow("empty updates") << QVariantMap{{"version", "v3"}, {"updates", QVariantList{}}} << "v3" << 0;
        QTest::newRow("no updates") << QVariantMap{{"version", "v4"}} << "v1" << 0;
        // "updates" that is not a list is a failed load: the old version stays, so the
        // rows come again next time.
        QTest::newRow("updates an object")
            << QVariantMap{{"version", "v5"}, {"updates", contactRow("t5", "乙")}} << "v1" << 0;
        // The key is present with a null value, which is treated as a failed load like any other
        // value that is not a list.
        QTest::newRow("updates null") << QVariantMap{{"version", "v5"}, {"updates", QVariant::fromValue(nullptr)}}
                                      << "v1" << 0;
        // Rows that can never be stored are skipped; the good rows load and the version moves on.
        QVariantMap keyless = contactRow("t7", "丁");
        keyless.remove("PK_ID");
        QTest::newRow("bad rows skipped")
            << QVariantMap{{"version", "v6"}, {"updates", QVariantList{"not a row", keyless, contactRow("t6", "丙")}}}
            << "v6" << 1;
        // The version moves on even with nothing stored, or the same bad rows would be asked for
        // again each time; with no contact changed, nothing is posted.
        QTest::newRow("only bad rows") << QVariantMap{{"version", "v7"},
            {"updates", QVariantList{"not a row", keyless}}}
                                       << "v7" << 0;
    }
    void deltaOutcomes()
    {
        QFETCH(QVariantMap, txl);
        QFETCH(QString, version);
        QFETCH(int, changes);
        hub->setGlobalVar(hub->addressBookVersionKey(), "v1");
        BroadcastRecorder posted(BroadcastNames::kContactChange);
        // Applies the delta directly, without a server, so its effects can be checked without
        // waiting.
        hub->updateLocalDBContacts(txl, std::nullopt, std::nullopt, true);
        QCOMPARE(hub->getGlobalVar(hub->addressBookVersionKey()).toString(), version);
        QCOMPARE(posted.objects.size(), changes);
        // t5 occurs only in a load that fails and t7 only without its key, so neither may be found
        // after any row.
        QCOMPARE(ContactDao::getContactById("t5").has_value(), false);
        QCOMPARE(ContactDao::getContactById("t7").has_value(), false);
    }

    void failedRefreshChangesNothing()
    {
        server.setReply("refreshAdBook", Reply::failure(3, "busy"));
        BroadcastRecorder changes(BroadcastNames::kContactChange);
        hub->getContactFromService();
        QTRY_COMPARE(server.count("refreshAdBook"), 1);
        // The count above rises when the request arrives, before its reply is handled. Checking at
        // that point would pass even if the failure changed something afterwards.
        ScreenFixture::settle(server); // its reply has been handled
        QVERIFY(changes.objects.isEmpty());
        QVERIFY(!hub->getGlobalVar(hub->addressBookVersionKey()).isValid());
    }

    // The detail names the account whose session goes at once, here "PUB_9" and "p2p_PUB_9". The
    // accounts and categories come later, with the answer to queryApps.
    void appRefreshReplacesAccountsAndCategories()
    {
        storeSession("p2p_PUB_9", "旧号");
        server.setReply("queryApps",
                        Reply::success(QVariantMap{
                            {"apps", QVariantList{QVariantMap{{"appId", "PUB_1"}, {"appName", "校园新闻"}}}},
                            {"dict", QVariantList{QVariantMap{{"dictdataId", "d1"}, {"dictdataName", "学习"},
                                                              {"dicttypeId", "6"}}}}}));
        BroadcastRecorder attention(BroadcastNames::kPublicAttention);
        // Removed first, so that a valid value afterwards can only have been set during this test.
        hub->removeGlobalVar("LAST_REFRESH_PUBLIC_TIME");
        hub->takeInRecord(PushRecords::command("n1", "notifyAppRefresh", user, "PUB_9"));
        QVERIFY(!MessageSessionDao::queryMsgSessionById("p2p_PUB_9"));
        QTRY_VERIFY(PublicAccountDao::queryForId("PUB_1").has_value());
        QCOMPARE(server.requests("queryApps").first().data, (QVariantMap{{"user_id", user}}));
        QVERIFY(hub->getGlobalVar("LAST_REFRESH_PUBLIC_TIME").isValid());
        // Waited for separately, so the test does not depend on the categories being stored
        // together with the accounts.
        QTRY_COMPARE(DataDictDao::queryDataDict("where dicttypeId=?", {"6"}).size(), 1);
        QVERIFY(attention.objects.size() >= 2); // the session write and the app refresh
    }
};

QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
