#include "data/DataEngine.h"
#include "data/ServerEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/KeyWordDao.h"
#include "data/store/PublicAccountDao.h"
#include "support/CampusServerDouble.h"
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

    static QVariantMap loginData(bool withTxl)
    {
        QVariantMap data{
            {"userinfo", QVariantMap{{"userId", "s2024001"}, {"pwd", "pw-1"}, {"userName", "张三"}}},
            {"apps", QVariantList{QVariantMap{{"appId", "PUB_7"}, {"appName", "图书馆"}}}},
            {"dict", QVariantList{QVariantMap{{"dictdataId", "d7"}, {"dictdataName", "在线"}, {"dicttypeId", "7"}}}},
        };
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
        hub->serverCall("loginCheck", {{"USER_NAME", "zhangsan"}, {"PASSWORD", "pw-1"}},
                        [&](bool success, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {
                            called = true;
                            QVERIFY(success);
                            QCOMPARE(hub->userId(), QStringLiteral("s2024001"));
                            QCOMPARE(hub->userPassword(), QStringLiteral("pw-1"));
                            QCOMPARE(hub->getGlobalVar("LOGIN_USER_REALID").toString(), QStringLiteral("zhangsan"));
                            QCOMPARE(hub->addressBookVersionKey(), QStringLiteral("zhangsan_(null)"));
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
        QSignalSpy hook(hub, &DataEngine::replyHookRan);
        hub->serverCall("loginCheck", {{"USER_NAME", "zhangsan"}}, nullptr);
        QTRY_COMPARE(hook.size(), 1);
        QCOMPARE(hub->getGlobalVar("zhangsan_(null)").toString(), QStringLiteral("v100"));
        QVERIFY(ContactDao::getContactById("t7").has_value());
    }

    void failedSignInChangesNothing()
    {
        const QString before = hub->userId();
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

    void wordListIsStoredEnciphered_data()
    {
        QTest::addColumn<QVariantList>("list");
        QTest::addColumn<QString>("json");
        QTest::newRow("words") << QVariantList{"坏词", "bad"} << R"(["坏词","bad"])";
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
        const QString kid = hub->userId() + "_keyBookVersion";
        QCOMPARE(hub->getGlobalVar(kid).toString(), QStringLiteral("kv3"));
        const QString stored = KeyWordDao::queryKeyBooksById(kid);
        QCOMPARE(ServerEngine::decryptDES(stored, "90461735").value_or(QString()), json);
    }
};

QTEST_MAIN(TestReplyHook)
#include "tst_replyhook.moc"
