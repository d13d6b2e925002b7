// Every place that asks the server for the public accounts ("queryApps") stores the answer
// the same way: the accounts and the app categories replaced, the refresh time stamped
// (but after a scanned app's code, which leaves the time alone), and
// "PUBLIC_ATTENTION_BROADCAST" posted, so the apps tab and the home grid both follow.

#include "base/BroadcastNames.h"
#include "data/DataEngine.h"
#include "data/roads/FriendRoads.h"
#include "data/store/DataDictDao.h"
#include "data/store/PublicAccountDao.h"
#include "me/FeedbackViewController.h"
#include "public/AppsViewController.h"
#include "support/PushRecords.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;

class TestAppsRefresh : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    // Shared by all rows and never cleared between them, so its request log grows and each row has
    // to compare against the count it started from.
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    // Numbers the sign-ins, so the rows run as apps1 to apps4 and none starts under a name an
    // earlier row has used.
    int users = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        server.setReply(QStringLiteral("queryApps"),
                        Reply::success(QVariantMap{
                            {"apps", QVariantList{QVariantMap{{"appId", "PUB_new"}, {"appName", "新应用"}}}},
                            {"dict", QVariantList{QVariantMap{{"dictdataId", "d1"}, {"dictdataName", "学习"},
                                                              {"dicttypeId", "6"}}}}}));
        // The event in this answer is what leads the scan on to ask for the apps; the scan itself
        // brings no account.
        server.setReply(QStringLiteral("scan"),
                        Reply::success(QVariantMap{{"event", "subscribeApp"}, {"detail", "已关注"}}));
    }

    void cleanup() { stack.reset(); }

    // "sent" is the expected request body. The user's name is made up only when the row runs, so
    // "<user>" holds its place until then.
    void everyRoadStoresTheAppsAlike_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QVariantMap>("sent");
        QTest::addColumn<bool>("stamped");
        QTest::newRow("the apps tab") << "apps tab" << QVariantMap{{"1", "1"}} << true;
        QTest::newRow("feedback's reload") << "feedback" << QVariantMap{{"user_id", "<user>"}} << true;
        QTest::newRow("a pushed refresh") << "push" << QVariantMap{{"user_id", "<user>"}} << true;
        QTest::newRow("a scanned app's code") << "scan" << QVariantMap{{"1", "1"}} << false;
    }
    void everyRoadStoresTheAppsAlike()
    {
        QFETCH(QString, road);
        QFETCH(QVariantMap, sent);
        QFETCH(bool, stamped);
        const QString user = QStringLiteral("apps%1").arg(++users);
        ScreenFixture::signIn(user);
        stack = std::make_unique<ScreenFixture::Stack>();
        DataEngine *hub = DataEngine::getInstance();
        // Clears the time left by an earlier row. Otherwise the validity check at the end could
        // not tell whether this road stamped it.
        hub->removeGlobalVar(QStringLiteral("LAST_REFRESH_PUBLIC_TIME"));
        BroadcastRecorder attention(BroadcastNames::kPublicAttention);
        const int asked = server.count(QStringLiteral("queryApps"));

        if (road == QLatin1String("apps tab"))
            stack->push(new AppsViewController); // every creation of the tab asks
        else if (road == QLatin1String("feedback"))
            stack->push(new FeedbackViewController)->checkPublicToUpdate();
        else if (road == QLatin1String("push"))
            hub->takeInRecord(PushRecords::command(QStringLiteral("n_") + user, QStringLiteral("notifyAppRefresh"), user));
        else
            FriendRoads::scan(QStringLiteral("XYU-APP")).start();

        // The answer is taken in asynchronously, so the account, the category and the broadcast
        // are each waited for.
        QTRY_VERIFY(PublicAccountDao::queryForId(QStringLiteral("PUB_new")).has_value());
        QTRY_COMPARE(DataDictDao::queryDataDict("where dicttypeId=?", {QStringLiteral("6")}).size(), 1);
        QTRY_VERIFY(!attention.objects.isEmpty());
        // Read after the broadcast has arrived: a time still missing then means the road left it
        // alone, and not that the answer was still on its way.
        QCOMPARE(hub->getGlobalVar(QStringLiteral("LAST_REFRESH_PUBLIC_TIME")).isValid(), stamped);
        const QList<CampusServerDouble::Request> requests = server.requests(QStringLiteral("queryApps"));
        // Proves that this row asked by itself; without it, last() could return the request of the
        // row before.
        QVERIFY(requests.size() > asked);
        if (sent.contains(QStringLiteral("user_id")))
            sent.insert(QStringLiteral("user_id"), user);
        QCOMPARE(requests.last().data, sent);
    }
};

QTEST_MAIN(TestAppsRefresh)
#include "tst_appsrefresh.moc"
