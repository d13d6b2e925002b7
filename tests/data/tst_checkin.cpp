#include "base/LocationService.h"
#include "data/CheckIn.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "platform/AppLifecycle.h"
#include "base/BroadcastNames.h"
#include "server-double/CampusServerDouble.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;

// Check-in: what it asks, and what its reply brings about.
class TestCheckin : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;
    DataEngine *hub = nullptr;
    QString user;
    int userCounter = 0;

    QString keyBookName() const { return user + QStringLiteral("_keyBookVersion"); }

    // The delays of the check-ins that follow a transport failure, shortened.
    static constexpr int kFirstRetryMs = 20;
    static constexpr int kLongestRetryMs = 80;
    // Long enough for several check-ins to go again, had any been due.
    static constexpr int kSeveralRetriesMs = 8 * kLongestRetryMs;
    // Check-ins that meet the closed port before the server is back: the first and
    // two that went again by themselves.
    static constexpr int kFailuresWhileDown = 3;

    // The commands this test's user sent, in order.
    QStringList commandsSent() const
    {
        QStringList commands;
        for (const CampusServerDouble::Request &request : server.requestsOf(user))
            commands << request.command;
        return commands;
    }

    // Checks in while the server is down and waits until check-in has met the closed
    // port again and again.
    void checkinWhileDown()
    {
        server.close();
        const int failures = CheckIn::transportFailures();
        hub->reload();
        QTRY_VERIFY(CheckIn::transportFailures() >= failures + kFailuresWhileDown);
    }

    // Checks in and waits until the reply has been handled: no check-in is under way any
    // more, this one nor one an earlier test set off (whose reply, had it come first,
    // would have been no sign of this one's).
    void checkin()
    {
        hub->reload();
        QTRY_COMPARE(CheckIn::underWay(), 0);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        QVERIFY(broker.start());
        LocationService::setSystemSourceEnabled(false); // the campus position
        hub = DataEngine::getInstance();
        hub->msgEngine()->setMsgServerName(broker.host());
        hub->msgEngine()->setMsgServerPort(QString::number(broker.port()));
        hub->setGlobalVar("LOGIN_USER_REALID", "real1");
        hub->setCheckinRetryDelays(kFirstRetryMs, kLongestRetryMs);
    }

    void init()
    {
        server.clearRequests();
        user = QStringLiteral("c%1").arg(++userCounter);
        hub->setUserId(user);
        hub->setUserPassword("secret");
        hub->removeGlobalVar(hub->addressBookVersionKey());
    }

    void cleanup() { hub->unload(); }

    void requestCarriesTheSignIn_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sent");
        QTest::newRow("no version") << "" << "0";
        QTest::newRow("version") << "v12" << "v12";
    }
    void requestCarriesTheSignIn()
    {
        QFETCH(QString, stored);
        QFETCH(QString, sent);
        if (!stored.isEmpty())
            hub->setGlobalVar(hub->addressBookVersionKey(), stored);
        server.setReply("checkIn", Reply::failure(9, "later"));
        checkin();
        const QVariantMap params = server.requestsOf(user, "checkIn").first().data;
        QCOMPARE(params, (QVariantMap{{"msgClientId", "tzm_" + user}, {"AddressBookVersion", sent},
                                      {"USER_PASSWORD", "secret"}, {"appVersion", "1.9996"}}));
        // A failed reply changes nothing and asks nothing more.
        ScreenFixture::settle(server);
        QCOMPARE(commandsSent(), (QStringList{"checkIn", "marker"}));
    }

    void emptyMessageListIsAcknowledgedAndReconnects()
    {
        hub->setGlobalVar(keyBookName(), "k1");
        server.setReply("checkIn", Reply::success(QVariantMap{{"result", "1"}, {"msg", QVariantList{}},
                                                              {"keywordMaxVersion", "k1"}}));
        checkin();
        QTRY_COMPARE(server.requestsOf(user, "receipt").size(), 1);
        QCOMPARE(server.requestsOf(user, "receipt").first().data, (QVariantMap{{"MSGS", QVariantList{}}}));
        QTRY_COMPARE(hub->msgEngine()->mqttState(), 2);
        ScreenFixture::settle(server);
        QCOMPARE(server.requestsOf(user, "queryKewordsList").size(), 0); // same version
        QTRY_COMPARE(server.requestsOf(user, "queryWeather").size(), 1);
    }

    void withoutMessagesNoReceiptNoReconnect()
    {
        const QVariantMap row{{"PK_ID", "p1"}, {"ID", "t1"}, {"NAME", "甲"}, {"TYPE", "T"}, {"OPERATE", "U"}};
        server.setReply("checkIn", Reply::success(QVariantMap{
                                       {"result", "1"},
                                       {"txl", QVariantMap{{"version", "v3"}, {"updates", QVariantList{row}}}},
                                       {"keywordMaxVersion", "k2"}}));
        checkin();
        ScreenFixture::settle(server);
        QCOMPARE(server.requestsOf(user, "receipt").size(), 0);
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        QCOMPARE(hub->getGlobalVar(hub->addressBookVersionKey()).toString(), QStringLiteral("v3"));
        QVERIFY(ContactDao::getContactById("t1").has_value());
        QTRY_COMPARE(server.requestsOf(user, "queryKewordsList").size(), 1);
        QCOMPARE(server.requestsOf(user, "queryKewordsList").first().data, QVariantMap());
        QTRY_COMPARE(server.requestsOf(user, "queryWeather").size(), 1);
        QCOMPARE(server.requestsOf(user, "queryWeather").first().data.value("cityName").toString(), QStringLiteral("长沙"));
    }

    void directoryDeltaThatIsNotAListKeepsTheVersion()
    {
        // An object where the list of rows belongs loads nothing: the version stays, so
        // the next check-in asks for the same rows again.
        hub->setGlobalVar(hub->addressBookVersionKey(), "v1");
        const QVariantMap row{{"PK_ID", "p8"}, {"ID", "t8"}, {"NAME", "丁"}, {"TYPE", "T"}, {"OPERATE", "U"}};
        server.setReply("checkIn", Reply::success(QVariantMap{{"result", "1"},
                                                              {"txl", QVariantMap{{"version", "v8"}, {"updates", row}}}}));
        checkin();
        QCOMPARE(hub->getGlobalVar(hub->addressBookVersionKey()).toString(), QStringLiteral("v1"));
        QVERIFY(!ContactDao::getContactById("t8"));
        // The weather its location fix asks for comes in this test, not in the next one's.
        QTRY_COMPARE(server.requestsOf(user, "queryWeather").size(), 1);
    }

    void invalidSignInIsAnnounced()
    {
        BroadcastRecorder other(BroadcastNames::kOtherChange);
        server.setReply("checkIn", Reply::success(QVariantMap{{"msg", QVariantList{}}}));
        checkin();
        QCOMPARE(other.objects.size(), 1);
        QCOMPARE(other.objects.first().toMap(),
                 (QVariantMap{{"code", "1"}, {"desc", QStringLiteral("登录状态已经失效，请重新登录！")}}));
        ScreenFixture::settle(server);
        QCOMPARE(commandsSent(), (QStringList{"checkIn", "marker"})); // no receipt, word list or weather
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
    }

    void forcedSignOutEndsTheHandler()
    {
        BroadcastRecorder broadcasts(hub->msgBroadcastName());
        server.setReply("checkIn", Reply::success(QVariantMap{
                                       {"result", "1"},
                                       {"msg", QVariantList{PushRecords::text("o1", "t1", user),
                                                            PushRecords::command("o2", "login_destory", user),
                                                            PushRecords::text("o3", "t1", user)}}}));
        checkin();
        QTRY_COMPARE(server.requestsOf(user, "receipt").size(), 1);
        QCOMPARE(server.requestsOf(user, "receipt").first().data.value("MSGS").toStringList(), (QStringList{"o1", "o2"}));
        QVERIFY(MessageDao::isExistMessageById("o2"));
        QVERIFY(!MessageDao::isExistMessageById("o3"));
        QCOMPARE(broadcasts.values("sessionId"), (QStringList{"p2p_t1", "login_destory"}));
        ScreenFixture::settle(server);
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        QCOMPARE(server.requestsOf(user, "queryKewordsList").size(), 0);
        QCOMPARE(server.requestsOf(user, "queryWeather").size(), 0);
    }

    void onlyACommandEndsTheSignIn_data()
    {
        QTest::addColumn<QString>("messageType");
        QTest::newRow("chat record") << "p2p";
        QTest::newRow("public account record") << "pub";
    }
    void onlyACommandEndsTheSignIn()
    {
        // A record that is no command but names "login_destory" as its business is an
        // ordinary message: the records after it are taken in and push reconnects.
        QFETCH(QString, messageType);
        QVariantMap lookalike = PushRecords::command("n1", "login_destory", user);
        QVariantMap content = lookalike.value("content").toMap();
        content.insert("messageType", messageType);
        content.insert("senderId", "t1");
        lookalike.insert("content", content);
        BroadcastRecorder broadcasts(hub->msgBroadcastName());
        server.setReply("checkIn", Reply::success(QVariantMap{
                                       {"result", "1"},
                                       {"msg", QVariantList{lookalike, PushRecords::text("n2", "t1", user)}}}));
        checkin();
        QTRY_COMPARE(server.requestsOf(user, "receipt").size(), 1);
        QVERIFY(server.requestsOf(user, "receipt").first().data.value("MSGS").toStringList().contains("n2"));
        QVERIFY(MessageDao::isExistMessageById("n2"));
        QVERIFY(!broadcasts.values("sessionId").contains("login_destory"));
        QTRY_COMPARE(hub->msgEngine()->mqttState(), 2);
        QTRY_COMPARE(server.requestsOf(user, "queryWeather").size(), 1);
    }

    void storedAndMalformedRecordsAreAcknowledged()
    {
        const QVariantMap stored = PushRecords::text("a1", "t1", user);
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(stored));
        QVariantMap noType = PushRecords::text("a2", "t1", user);
        noType.insert("content", QVariantMap{{"text", "x"}});
        BroadcastRecorder broadcasts(hub->msgBroadcastName());
        server.setReply("checkIn", Reply::success(QVariantMap{
                                       {"result", "1"},
                                       {"msg", QVariantList{stored, noType, PushRecords::text("a3", "t1", user)}}}));
        checkin();
        QTRY_COMPARE(server.count("receipt"), 1);
        QCOMPARE(server.requests("receipt").first().data.value("MSGS").toStringList(),
                 (QStringList{"a1", "a2", "a3"}));
        QCOMPARE(broadcasts.values("messageId"), QStringList{"a3"});
        QVERIFY(!MessageDao::isExistMessageById("a2"));
        QTRY_COMPARE(hub->msgEngine()->mqttState(), 2);
    }

    void retryDelaysGrowToAMinute_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("delay");
        QTest::newRow("first") << 1 << 5000;
        QTest::newRow("second") << 2 << 10000;
        QTest::newRow("third") << 3 << 20000;
        QTest::newRow("fourth") << 4 << 40000;
        QTest::newRow("fifth") << 5 << 60000;
        QTest::newRow("fortieth") << 40 << 60000;
    }
    void retryDelaysGrowToAMinute()
    {
        QFETCH(int, failures);
        QFETCH(int, delay);
        QCOMPARE(DataEngine::checkinRetryDelay(failures, 5000, 60000), delay);
    }

    // The server is down when check-in goes: check-in goes again by itself, and the
    // records that waited for the user meanwhile arrive once the server is back.
    void checksInAgainUntilTheServerIsBack()
    {
        server.setReply("checkIn", Reply::success(QVariantMap{
                                       {"result", "1"},
                                       {"msg", QVariantList{PushRecords::text("w1", "t1", user),
                                                            PushRecords::text("w2", "t1", user)}}}));
        checkinWhileDown();
        QVERIFY(server.listen(server.port()));
        // The receipt waits for the store to reach the disk, which a busy machine may hold up.
        QTRY_VERIFY_WITH_TIMEOUT(MessageDao::isExistMessageById("w1") && MessageDao::isExistMessageById("w2"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsOf(user, "receipt").size(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(hub->msgEngine()->mqttState(), 2, 15000);
        // Answered: it goes no more.
        QTest::qWait(kSeveralRetriesMs);
        QCOMPARE(server.requestsOf(user, "checkIn").size(), 1);
        QCOMPARE(CheckIn::underWay(), 0);
    }

    void noCheckInAgain_data()
    {
        QTest::addColumn<QString>("after");
        QTest::newRow("the server refused") << "refusal";
        QTest::newRow("sign-out") << "sign-out";
        QTest::newRow("the application is not active") << "inactive";
    }
    void noCheckInAgain()
    {
        QFETCH(QString, after);
        server.setReply("checkIn", Reply::failure(9, "later"));
        if (after == QLatin1String("refusal")) {
            hub->reload();
            QTRY_COMPARE(server.count("checkIn"), 1);
        } else {
            checkinWhileDown();
            if (after == QLatin1String("sign-out")) {
                hub->unload();
                hub->setUserId(QString());
            } else {
                AppLifecycle::instance().emitWillResignActive();
            }
            // A check-in already on its way meets the closed port too: one that began
            // while the sign-in was active and current may go out.
            QTRY_COMPARE(CheckIn::underWay(), 0);
            QVERIFY(server.listen(server.port()));
        }
        // Long enough for a check-in to go again, had one been due.
        QTest::qWait(kSeveralRetriesMs);
        AppLifecycle::instance().emitDidBecomeActive();
        QCOMPARE(server.count("checkIn"), after == QLatin1String("refusal") ? 1 : 0);
        QCOMPARE(CheckIn::underWay(), 0);
    }

    void offlineMessagesAreStoredOnceByPushAndCheckIn()
    {
        const QVariantMap record = PushRecords::text("s1", "t1", user);
        server.setReply("checkIn", Reply::success(QVariantMap{{"result", "1"}, {"msg", QVariantList{record, record}}}));
        checkin();
        QTRY_COMPARE(server.requestsOf(user, "receipt").size(), 1);
        QCOMPARE(server.requestsOf(user, "receipt").first().data.value("MSGS").toStringList(), QStringList{"s1"});
    }
};

QTEST_MAIN(TestCheckin)
#include "tst_checkin.moc"
