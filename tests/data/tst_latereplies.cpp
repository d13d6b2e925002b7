// Replies that come back after the sign-in changed: every request the hub makes
// itself (check-in, directory refresh, app refresh, word list, weather, sending) drops
// its reply when the user signed out, or another user signed in, while the request was
// on its way.

#include "base/LocationService.h"
#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/roads/ChatRoads.h"
#include "data/store/ContactDao.h"
#include "data/store/KeyWordDao.h"
#include "data/store/MessageDao.h"
#include "data/store/PublicAccountDao.h"
#include "server-double/CampusServerDouble.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
enum HubRequest { CheckIn, DirectoryRefresh, AppRefresh, WordList, Weather, Sending };
constexpr int kReplyDelayMs = 150;

const QVariantMap kContactRow{{"PK_ID", "late_pk"}, {"ID", "late1"}, {"NAME", "迟到"}, {"TYPE", "T"}, {"OPERATE", "U"}};
} // namespace

class TestLateReplies : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    DataEngine *hub = nullptr;
    int userCounter = 0;

    // What the sign-in's end leaves behind, as the tab controller's sign-out does it.
    void signOut()
    {
        hub->unload();
        hub->setUserId(QString());
        hub->setUserPassword(QString());
        hub->msgEngine()->setMqttState(0);
    }

    // Waits until the reply of the command has come back (the reply hook sees every one).
    void waitForReply(QSignalSpy &hook, const QString &command)
    {
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(hook.cbegin(), hook.cend(),
                                     [&](const QList<QVariant> &args) { return args.value(0) == command; }),
            5000);
        QCoreApplication::processEvents(); // a directory delta is applied one turn later
    }

    // Nothing of the reply reached the store or the settings of either user, and it
    // sent nothing further (the request itself aside).
    void verifyNothingLanded(const QString &firstUser, const QString &hubRequest)
    {
        for (const QString &user : {firstUser, QStringLiteral(""), QStringLiteral("other")}) {
            hub->setUserId(user);
            QVERIFY2(!ContactDao::getContactById("late1"), qPrintable(user));
            QVERIFY2(!MessageDao::isExistMessageById("late-m1"), qPrintable(user));
            QVERIFY2(!PublicAccountDao::queryForId("PUB_LATE"), qPrintable(user));
            QVERIFY2(!hub->getGlobalVar(user + "_keyBookVersion").isValid(), qPrintable(user));
        }
        QVERIFY(!hub->getGlobalVar(hub->addressBookVersionKey()).isValid());
        QVERIFY(!hub->getGlobalVar("LAST_REFRESH_PUBLIC_TIME").isValid());
        QVERIFY(!UserDefaults::standard().value("WeatherData").isValid());
        for (const char *further : {"receipt", "queryKewordsList", "queryWeather"})
            QCOMPARE(server.count(further), further == hubRequest ? 1 : 0);
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        LocationService::setSystemSourceEnabled(false);
        hub = DataEngine::getInstance();
        hub->setGlobalVar("LOGIN_USER_REALID", "real-late");
        // Every request's reply, late.
        server.setReply("checkIn",
            Reply::success(
                QVariantMap{{"result", "1"},
                    {"txl", QVariantMap{{"version", "v9"}, {"updates", QVariantList{kContactRow}}}},
                    {"msg", QVariantList{PushRecords::text("late-m1", "t9", "x")}}, {"keywordMaxVersion", "k9"}})
                .delayed(kReplyDelayMs));
        server.setReply("refreshAdBook",
            Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "v9"}, {"updates", QVariantList{kContactRow}}}}})
                .delayed(kReplyDelayMs));
        server.setReply("queryApps",
            Reply::success(QVariantMap{{"apps", QVariantList{QVariantMap{{"appId", "PUB_LATE"}, {"appName", "迟"}}}}})
                .delayed(kReplyDelayMs));
        server.setReply("queryKewordsList",
            Reply::success(QVariantMap{{"keywordMaxVersion", "k9"}, {"list", QVariantList{"词"}}})
                .delayed(kReplyDelayMs));
        server.setReply("queryWeather",
            Reply::success(QVariantMap{{"weather", QVariantMap{{"temp", "21"}}}}).delayed(kReplyDelayMs));
        server.setReply(
            "sendMessage", Reply::success(QVariantMap{{"sendTime", "20240302080001000"}}).delayed(kReplyDelayMs));
    }

    void init()
    {
        // The users that follow the sign-in start each row with empty stores.
        for (const QString &user : {QStringLiteral(""), QStringLiteral("other")}) {
            hub->setUserId(user);
            QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, true));
            QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement({}));
            QVERIFY(MessageDao::deleteMessageAll());
            hub->removeGlobalVar(user + "_keyBookVersion");
        }
        server.clearRequests();
        UserDefaults::standard().remove("WeatherData");
        hub->removeGlobalVar("LAST_REFRESH_PUBLIC_TIME");
        hub->removeGlobalVar(hub->addressBookVersionKey());
    }

    void lateReplyIsDropped_data()
    {
        QTest::addColumn<int>("hubRequest");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("nextUser"); // who holds the sign-in when the reply comes
        const QList<std::tuple<HubRequest, const char *, const char *>> hubRequests{{CheckIn, "checkIn", "check-in"},
            {DirectoryRefresh, "refreshAdBook", "directory refresh"}, {AppRefresh, "queryApps", "app refresh"},
            {WordList, "queryKewordsList", "word list"}, {Weather, "queryWeather", "weather"},
            {Sending, "sendMessage", "sending"}};
        for (const auto &[hubRequest, command, name] : hubRequests) {
            QTest::addRow("%s, signed out", name) << int(hubRequest) << command << "";
            QTest::addRow("%s, another user", name) << int(hubRequest) << command << "other";
        }
    }
    void lateReplyIsDropped()
    {
        QFETCH(int, hubRequest);
        QFETCH(QString, command);
        QFETCH(QString, nextUser);
        const QString user = QStringLiteral("late%1").arg(++userCounter);
        hub->setUserId(user);
        hub->setUserPassword("secret");
        QSignalSpy hook(hub, &DataEngine::replyHookRan);
        QSignalSpy sendSettled(ChatRoads::SendWatch::shared(), &ChatRoads::SendWatch::settled);
        QString sent;
        // The sign-in changes the moment the server has the request, well before its reply.
        bool changed = false;
        auto change = connect(&server, &CampusServerDouble::requestReceived, this,
                              [&](const CampusServerDouble::Request &request) {
                                  if (request.command != command || changed)
                                      return;
                                  changed = true;
                                  signOut();
                                  if (!nextUser.isEmpty())
                                      hub->setUserId(nextUser);
                              });

        switch (HubRequest(hubRequest)) {
        case CheckIn:
            hub->reload();
            break;
        case DirectoryRefresh:
            hub->getContactFromService();
            break;
        case AppRefresh:
            hub->takeInRecord(PushRecords::command("late-app", "notifyAppRefresh", user));
            break;
        case WordList:
            hub->serverCall("queryKewordsList", {}, nullptr);
            break;
        case Weather:
            hub->GetWeatherData("长沙");
            break;
        case Sending:
            sent = ChatRoads::send(ChatRoads::Recipient{"p2p", "t42"}, "text", "在吗", QVariantMap()).value_or(QString());
            QVERIFY(!sent.isEmpty());
            break;
        }
        QTRY_VERIFY(changed);
        disconnect(change);
        waitForReply(hook, command);
        QCOMPARE(sendSettled.size(), 0);
        if (!sent.isEmpty()) {
            // The user's own row stays as it was sent, waiting.
            hub->setUserId(user);
            QCOMPARE(MessageDao::queryMsgByID(sent)->getValue("isSucceed").toString(), QStringLiteral("wait"));
            hub->setUserId(nextUser);
        }
        verifyNothingLanded(user, command);
    }
};

QTEST_GUILESS_MAIN(TestLateReplies)
#include "tst_latereplies.moc"
