/*
 * Sends sign-in and word-list calls from the hub to a server double in the same process and checks
 * what the stores, the global variables and the caller's callback hold afterwards. A test sets the
 * reply with setReply, calls serverCall, then lets the event loop run until a callback or a hub
 * signal reports the end. One sign-in test drives beginReplyHook by hand instead. The hub, the
 * server and the data folder are shared by the whole run, and Qt Test runs the slots in
 * declaration order, so early tests leave state that later ones read.
 */
#include "data/DataEngine.h"
#include "data/ServerEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/KeyWordDao.h"
#include "data/store/PublicAccountDao.h"
#include "data/store/SqliteDatabase.h"
#include "server-double/CampusServerDouble.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;

// The reply hook: the sign-in reply and the word-list reply are stored before the
// caller's callback runs; every other reply is left alone.
class TestReplyHook : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    DataEngine *hub = nullptr;

    // Builds the data part of a sign-in reply. The ids s2024001, t7, PUB_7 and d7 are the marks by
    // which the tests find, or fail to find, the stored rows again. Tests that need another
    // account replace the whole userinfo map in the result.
    static QVariantMap loginData(bool withTxl)
    {
        QVariantMap data{
            {"userinfo", QVariantMap{{"userId", "s2024001"}, {"pwd", "pw-1"}, {"userName", "张三"}}},
            {"apps", QVariantList{QVariantMap{{"appId", "PUB_7"}, {"appName", "图书馆"}}}},
            {"dict", QVariantList{QVariantMap{{"dictdataId", "d7"}, {"dictdataName", "在线"}, {"dicttypeId", "7"}}}},
        };
        // The directory part is optional in a reply. Without it neither the contacts nor the
        // directory version may change, which signInWithoutDirectoryLeavesIt checks.
        if (withTxl)
            data.insert("txl", QVariantMap{{"version", "v100"},
                                           {"updates", QVariantList{QVariantMap{{"PK_ID", "k1"}, {"ID", "t7"},
                                                                                {"NAME", "老师"}, {"TYPE", "T"},
                                                                                {"OPERATE", "U"}}}}});
        return data;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        hub = DataEngine::getInstance();
    }

    void signInStoresEverythingBeforeTheCallback()
    {
        server.setReply("loginCheck", Reply::success(loginData(true)));
        bool called = false;
        // The typed name differs from the userId in the reply, so the checks can tell them apart:
        // userId() comes from the reply, while LOGIN_USER_REALID and the key of the directory
        // version come from the typed name.
        hub->serverCall("loginCheck", {{"USER_NAME", "zhangsan"}, {"PASSWORD", "pw-1"}},
                        [&](bool success, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {
                            // Set before the checks, because a failing QVERIFY or QCOMPARE returns
                            // from the lambda at once and the wait below would then run into its
                            // timeout as well.
                            called = true;
                            QVERIFY(success);
                            QCOMPARE(hub->userId(), QStringLiteral("s2024001"));
                            QCOMPARE(hub->userPassword(), QStringLiteral("pw-1"));
                            QCOMPARE(hub->getGlobalVar("LOGIN_USER_REALID").toString(), QStringLiteral("zhangsan"));
                            QCOMPARE(hub->addressBookVersionKey(), QStringLiteral("zhangsan_(null)"));
                            // The reply's directory version is stored under the typed name's key,
                            // so the v100 of the txl part is found at zhangsan_(null).
                            QCOMPARE(hub->getGlobalVar("zhangsan_(null)").toString(), QStringLiteral("v100"));
                            QCOMPARE(ContactDao::getContactById("t7")->mNAME(), QStringLiteral("老师"));
                            QCOMPARE(PublicAccountDao::queryForId("PUB_7")->appName(), QStringLiteral("图书馆"));
                            QCOMPARE(DataDictDao::queryDataDict("where dicttypeId=?", {"7"}).size(), 1);
                            QVERIFY(hub->getGlobalVar("LAST_REFRESH_PUBLIC_TIME").isValid());
                        });
        QTRY_VERIFY(called);
    }

    void signInWithoutDirectoryLeavesIt()
    {
        hub->setGlobalVar("zhangsan_(null)", "v100");
        server.setReply("loginCheck", Reply::success(loginData(false)));
        // With no callback to wait for, the hook's signal marks the end of the work. The spy has
        // to exist before the call so that it cannot miss the signal.
        QSignalSpy hook(hub, &DataEngine::replyHookRan);
        hub->serverCall("loginCheck", {{"USER_NAME", "zhangsan"}}, nullptr);
        QTRY_COMPARE(hook.size(), 1);
        QCOMPARE(hub->getGlobalVar("zhangsan_(null)").toString(), QStringLiteral("v100"));
        // This reply carries no contacts, so t7 can only come from
        // signInStoresEverythingBeforeTheCallback, which has to run first for the same account.
        QVERIFY(ContactDao::getContactById("t7").has_value());
    }

    void failedSignInChangesNothing()
    {
        const QString before = hub->userId();
        // The failure carries complete sign-in data, so a hook that looked at the data without
        // looking at the outcome would store it and be caught here.
        server.setReply("loginCheck", Reply::failure(2, "密码错误", loginData(true)));
        bool called = false;
        hub->serverCall("loginCheck", {{"USER_NAME", "someoneelse"}},
                        [&](bool success, int code, const std::optional<QString> &, const QVariant &, const QVariantMap &) {
                            called = true;
                            QVERIFY(!success);
                            QCOMPARE(code, 2);
                        });
        QTRY_VERIFY(called);
        QCOMPARE(hub->userId(), before);
        QCOMPARE(hub->getGlobalVar("LOGIN_USER_REALID").toString(), QStringLiteral("zhangsan"));
    }

    void signInNamesAUsableAccountOrFails_data()
    {
        QTest::addColumn<QVariant>("userId"); // an invalid QVariant: the member is missing
        QTest::addColumn<QString>("account"); // empty: the sign-in fails
        QTest::newRow("missing") << QVariant() << "";
        QTest::newRow("null") << QVariant::fromValue(nullptr) << "";
        QTest::newRow("object") << QVariant(QVariantMap{{"id", "s1"}}) << "";
        QTest::newRow("list") << QVariant(QVariantList{"s1"}) << "";
        QTest::newRow("true") << QVariant(true) << "";
        QTest::newRow("empty text") << QVariant(QString()) << "";
        QTest::newRow("fraction") << QVariant(1.5) << "";
        QTest::newRow("path") << QVariant("../s1") << "";
        // A whole number is accepted and becomes its digits as text, also when it is written as a
        // real: 2024003.0 gives 2024003, whereas 1.5 above is refused.
        QTest::newRow("whole number") << QVariant(qlonglong(2024002)) << "2024002";
        QTest::newRow("whole number written as real") << QVariant(2024003.0) << "2024003";
        QTest::newRow("text") << QVariant("s2024004") << "s2024004";
    }
    void signInNamesAUsableAccountOrFails()
    {
        QFETCH(QVariant, userId);
        QFETCH(QString, account);
        // Known values from before the call: a refused sign-in has to leave them as they are, and
        // the empty user id then equals the empty account column of the refused rows.
        hub->setUserId(QString());
        hub->setUserPassword("before");
        hub->setGlobalVar("LOGIN_USER_REALID", "before");
        hub->removeGlobalVar("typed_(null)");
        QVariantMap data = loginData(true);
        QVariantMap userinfo = data.value("userinfo").toMap();
        userinfo.remove("userId");
        // The member is put back only for a valid QVariant. The null row holds a valid variant
        // containing nullptr, so it sends a userId that is null, while the missing row sends none.
        if (userId.isValid())
            userinfo.insert("userId", userId);
        data.insert("userinfo", userinfo);
        // The server reports success with its own text, so a refusal must come from the hub, and
        // its reason must differ from this text.
        server.setReply("loginCheck", Reply::success(data, "登录成功"));

        std::optional<bool> success;
        std::optional<QString> desc;
        QSignalSpy storing(hub, &DataEngine::replyStoreWorkStarted);
        hub->serverCall("loginCheck", {{"USER_NAME", "typed"}},
            [&](bool s, int, const std::optional<QString> &d, const QVariant &, const QVariantMap &) {
                success = s;
                desc = d;
            });
        QTRY_VERIFY(success.has_value());
        QCOMPARE(*success, !account.isEmpty());
        QCOMPARE(hub->userId(), account);
        // Only a sign-in the hub accepted has store work to announce.
        QCOMPARE(storing.size(), account.isEmpty() ? 0 : 1);
        if (account.isEmpty()) {
            // Refused as a whole: a failure with a reason, and nothing written.
            QVERIFY(desc && !desc->isEmpty() && *desc != QStringLiteral("登录成功"));
            QCOMPARE(hub->userPassword(), QStringLiteral("before"));
            QCOMPARE(hub->getGlobalVar("LOGIN_USER_REALID").toString(), QStringLiteral("before"));
            QVERIFY(!hub->getGlobalVar("typed_(null)").isValid());
            QVERIFY(!ContactDao::getContactById("t7"));
            QVERIFY(!PublicAccountDao::queryForId("PUB_7"));
            // Guards the row named true: a boolean turned into text would have become an account
            // called true, with something of that name under the application path.
            QVERIFY(!QFileInfo::exists(hub->appPath() + "true"));
        } else {
            QCOMPARE(hub->getGlobalVar("LOGIN_USER_REALID").toString(), QStringLiteral("typed"));
            // The accepted rows use accounts that no other test signs in with, so t7 in that
            // user's database can only come from this reply.
            QVERIFY(ContactDao::getContactById("t7"));
        }
    }

    // The directory of a large sign-in is stored off the main thread: while the store
    // waits for the database the main thread goes on, and replies that arrive meanwhile
    // wait their turn. The store work is announced on the main thread when it begins;
    // the caller still sees everything stored, and hears after the hook.
    void signInStoreLeavesTheMainThreadFreeAndKeepsTheOrder()
    {
        const int people = 3000;
        QVariantMap data = loginData(false);
        data.insert("userinfo", QVariantMap{{"userId", "s2024900"}, {"pwd", "pw-9"}});
        QVariantList rows;
        // Every row hangs under u1, so queryChildCount("u1") has to give 3000 once the whole
        // directory is stored.
        for (int i = 0; i < people; ++i)
            rows.append(QVariantMap{{"PK_ID", QStringLiteral("u1_p%1").arg(i)}, {"ID", QStringLiteral("p%1").arg(i)},
                                    {"NAME", QStringLiteral("人%1").arg(i)}, {"REF_ID", "u1"}, {"TYPE", "S"},
                                    {"OPERATE", "U"}, {"UPDATE_TIME", "20240301080000000"}});
        data.insert("txl", QVariantMap{{"version", "v900"}, {"updates", rows}});
        server.setReply("loginCheck", Reply::success(data));
        server.setReply("queryNews", Reply::success(QVariantMap{{"news", QVariantList{}}}));

        // Another connection holds the user's database for writing.
        hub->setUserId("s2024900");
        QVERIFY(ContactDao::getContactById("nobody") == std::nullopt); // creates the file and table
        SqliteDatabase holder(DateBaseHelper::databasePath());
        QVERIFY(holder.open());
        QVERIFY(holder.beginTransaction());

        // Held apart from this function, which a failed check leaves before the replies come.
        struct Seen
        {
            QStringList order;
            // Stays at -1 until the callback runs, which keeps "not called" apart from "called
            // with nothing stored".
            int storedAtCallback = -1;
            QString versionAtCallback;
        };
        auto seen = std::make_shared<Seen>();
        server.clearRequests();
        // These connections are bound to the test object, which outlives this function, so they
        // are cut by hand below. The shared pointer is copied into each lambda and keeps the
        // record alive for late replies.
        auto hooked = connect(hub, &DataEngine::replyHookRan, this,
                              [seen](const QString &command, bool) { seen->order << "hook:" + command; });
        auto storing = connect(hub, &DataEngine::replyStoreWorkStarted, this, [seen](const QString &command) {
            seen->order << (QThread::currentThread() == qApp->thread() ? "storing:" : "storing off main:") + command;
        });
        hub->serverCall("loginCheck", {{"USER_NAME", "typed900"}},
            [seen, hub = hub](bool success, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {
                seen->order << (success ? "loginCheck" : "loginCheck failed");
                seen->storedAtCallback = ContactDao::queryChildCount("u1");
                seen->versionAtCallback = hub->getGlobalVar("typed900_(null)").toString();
            });
        // The second call waits until the first has reached the server, which fixes the order in
        // which the two replies are due.
        QTRY_COMPARE(server.count("loginCheck"), 1);
        hub->serverCall("queryNews", {{"page", "9"}},
            [seen](bool, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {
                seen->order << "queryNews";
            });
        // The main thread answers (the server runs on it) while the store waits.
        QTRY_COMPARE(server.count("queryNews"), 1);
        // Its store work was announced; nothing is delivered while the store waits.
        QTRY_COMPARE(seen->order, QStringList{"storing:loginCheck"});
        // Gives a reply delivered too early the time to show up before the order is compared
        // again.
        QTest::qWait(50);
        QCOMPARE(seen->order, QStringList{"storing:loginCheck"});
        // Frees the file, and with it the waiting store work.
        QVERIFY(holder.commit());

        // Five entries: the announcement, then hook and callback for each of the two calls. The
        // queryNews pair comes last although its request was answered while the sign-in was still
        // being stored.
        QTRY_COMPARE(seen->order.size(), 5);
        disconnect(hooked);
        disconnect(storing);
        QCOMPARE(seen->order,
                 (QStringList{"storing:loginCheck", "hook:loginCheck", "loginCheck", "hook:queryNews", "queryNews"}));
        QCOMPARE(seen->storedAtCallback, people);
        QCOMPARE(seen->versionAtCallback, QStringLiteral("v900"));
    }

    // The store work of a sign-in reply belongs to the sign-in it began: once another
    // has begun, it stores nothing (and no version).
    void signInStoreOfAnEndedSignInStoresNothing()
    {
        QVariantMap data = loginData(true);
        data.insert("userinfo", QVariantMap{{"userId", "s2024901"}});
        const QVariantMap envelope{{"head", QVariantMap{{"success", "true"}}}, {"data", data}};
        bool success = true;
        QString refusal;
        // Called directly, not through serverCall, so that the test holds the store work and can
        // change the sign-in before running it. The user id is already switched when this returns;
        // contacts, accounts and version are left to the returned work.
        const DataEngine::StoreWork work = hub->beginReplyHook("loginCheck", {{"USER_NAME", "typed901"}}, success,
                                                               envelope, hub->currentSignIn(), &refusal);
        QVERIFY(work);
        QVERIFY(success);
        QCOMPARE(hub->userId(), QStringLiteral("s2024901"));
        hub->setUserId("s2024902");
        // Comparing user ids would not notice the change, since the id is s2024901 again. The work
        // has to be tied to the sign-in itself.
        hub->setUserId("s2024901"); // the same user again, in a later sign-in
        work();
        QVERIFY(!hub->getGlobalVar("typed901_(null)").isValid());
        QVERIFY(!ContactDao::getContactById("t7"));
        QVERIFY(!PublicAccountDao::queryForId("PUB_7"));
    }

    void wordListIsStoredEnciphered_data()
    {
        QTest::addColumn<QVariantList>("list");
        QTest::addColumn<QString>("json");
        QTest::newRow("words") << QVariantList{"坏词", "bad"} << R"(["坏词","bad"])";
        // An empty list is still stored, as the text [] in enciphered form, not skipped.
        QTest::newRow("empty") << QVariantList{} << "[]";
    }
    void wordListIsStoredEnciphered()
    {
        QFETCH(QVariantList, list);
        QFETCH(QString, json);
        server.setReply("queryKewordsList", Reply::success(QVariantMap{{"keywordMaxVersion", "kv3"}, {"list", list}}));
        QSignalSpy hook(hub, &DataEngine::replyHookRan);
        hub->serverCall("queryKewordsList", {}, nullptr);
        QTRY_COMPARE(hook.size(), 1);
        // One key serves twice: as the global variable holding the version and as the id of the
        // stored word list. For user s2024901 it is s2024901_keyBookVersion.
        const QString kid = hub->userId() + "_keyBookVersion";
        QCOMPARE(hub->getGlobalVar(kid).toString(), QStringLiteral("kv3"));
        const QString stored = KeyWordDao::queryKeyBooksById(kid);
        // A failed decryption yields an empty string, which differs from both expected texts, so
        // the empty list cannot pass by accident.
        QCOMPARE(ServerEngine::decryptDES(stored, "90461735").value_or(QString()), json);
    }
};

// Supplies main() with the application object, which qApp and the event loop behind the QTRY waits
// depend on.
QTEST_MAIN(TestReplyHook)
#include "tst_replyhook.moc"
