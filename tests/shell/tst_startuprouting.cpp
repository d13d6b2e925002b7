// Start-up routing (intro, tourist, main drawer, sign-in after a rebuild), the store
// rebuild on a database with rows in all six tables, and the intro pages' last tap.

#include "AppFixture.h"

#include "base/UserDefaults.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/StoreSchema.h"
#include "platform/NavigationController.h"
#include "platform/PageControl.h"
#include "platform/ScrollView.h"
#include "platform/SideDrawerController.h"
#include "server-double/CampusServerDouble.h"
#include "shell/InfomationViewController.h"
#include "shell/TabbarViewController.h"
#include "store/StoreFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/MainDrawer.h"

#include <QtTest>

namespace {
// Looks the index up in SQLite's own catalogue, in the store that is open for the current user.
// The name goes in as a bound parameter, and a single result row is enough for true.
bool hasIndex(const QString &name)
{
    SqliteResultSet rs = DateBaseHelper::openDateBase()->executeQuery(
        QStringLiteral("select name from sqlite_master where type='index' and name=?"), {name});
    return rs.next();
}

// One row in each of the six tables of the signed-in user's store.
void fillAllTables()
{
    StoreSchema::rebuild(); // creates the six tables (and clears the sign-in, so set it again)
    DataEngine::getInstance()->setUserId(QStringLiteral("u2021010001"));
    // The second run happens with the user set, so the tables are made in that user's store and
    // not only in the one open before. It clears the sign-in again, hence the repeated setUserId()
    // before the store is opened for the inserts.
    StoreSchema::rebuild();
    DataEngine::getInstance()->setUserId(QStringLiteral("u2021010001"));
    auto db = DateBaseHelper::openDateBase();
    QVERIFY(db);
    QVERIFY(db->executeUpdate(QStringLiteral("insert into contacts (PK_ID, ID, NAME, OPERATE) values ('p1','u1','林晓','U')")));
    QVERIFY(db->executeUpdate(QStringLiteral("insert into datadict (dictdataId, dictdataName) values ('d1','新闻')")));
    QVERIFY(db->executeUpdate(QStringLiteral("insert into keybooks (kid, words) values ('k1','[]')")));
    QVERIFY(db->executeUpdate(QStringLiteral("insert into message (id, text) values ('m1','你好')")));
    QVERIFY(db->executeUpdate(QStringLiteral("insert into messagesession (sess_id, badgeNumber) values ('p2p_u1', 2)")));
    QVERIFY(db->executeUpdate(QStringLiteral("insert into publicaccount (appId, appName) values ('a1','教务')")));
}
}

// Each case prepares the stored settings and the DataEngine singleton first and then launches an
// application against the one server double, because the first screen follows from what is stored
// at launch.
class TestStartupRouting : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        // Check-in of a routed main drawer gets a reply that keeps push away.
        server.setReply(QStringLiteral("checkIn"), CampusServerDouble::Reply::success(
                                                       QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
    }

    // Qt Test runs this before every test function and every data row. DataEngine outlives a
    // launched application, so its user id is reset along with the defaults; otherwise a row that
    // stores no user would inherit the one before it.
    void init()
    {
        UserDefaults::standard().clear();
        DataEngine::getInstance()->setUserId(QString());
    }

    void routing_data()
    {
        QTest::addColumn<bool>("introSeen");
        QTest::addColumn<QString>("userId");   // "USER_ID" stored ("" stored empty, "-" missing)
        QTest::addColumn<QString>("version");  // schema version stored ("-" missing)
        QTest::addColumn<QString>("screen");   // the top screen
        QTest::addColumn<int>("stackSize");

        // The intro comes before any question of user or store: this row and the next differ in
        // both and expect the same screen.
        QTest::newRow("first start, no user") << false << "-" << "-" << "InfomationViewController" << 2;
        QTest::newRow("first start, stored user") << false << "u2021010001" << "1.01" << "InfomationViewController" << 2;
        QTest::newRow("no user") << true << "-" << "-" << "TouristViewController" << 2;
        QTest::newRow("empty user") << true << "" << "1.01" << "TouristViewController" << 2;
        QTest::newRow("current store") << true << "u2021010001" << "1.01" << "SideDrawerController" << 1;
        // A version that differs from the current 1.01 and one that is missing both lead to a
        // rebuild, which signs the user out, so the sign-in screen comes instead of the drawer.
        QTest::newRow("old store") << true << "u2021010001" << "1.00" << "LoginMainViewController" << 1;
        QTest::newRow("no version") << true << "u2021010001" << "-" << "LoginMainViewController" << 1;
    }
    void routing()
    {
        QFETCH(bool, introSeen);
        QFETCH(QString, userId);
        QFETCH(QString, version);
        QFETCH(QString, screen);
        QFETCH(int, stackSize);

        DataEngine *hub = DataEngine::getInstance();
        // The key is written only for true. In the other rows it stays absent, which has to count
        // as an intro not yet seen.
        if (introSeen)
            UserDefaults::standard().setValue(QStringLiteral("isNoNeedInfo"), true);
        // Set in every row, even those without a user, so it cannot be what tells the routes
        // apart.
        hub->setGlobalVar(QStringLiteral("LOGIN_USER_REALID"), QStringLiteral("2021010001"));
        // "-" skips both calls and leaves the key missing, while "" really stores an empty id.
        // Both must end on the tourist screen.
        if (userId != QLatin1String("-")) {
            hub->setGlobalVar(QStringLiteral("USER_ID"), userId);
            hub->setUserId(userId);
        }
        if (version != QLatin1String("-"))
            hub->setGlobalVar(StoreSchema::versionKey(), version);

        auto app = AppFixture::launch(AppFixture::optionsFor(server));
        // Waits with the event loop running, since the route may settle after launch() returns.
        // The stack is read once afterwards, when the top screen is already the expected one.
        QTRY_COMPARE(AppFixture::topClass(app.get()), screen);
        QCOMPARE(app->rootNavigationController()->viewControllers().size(), stackSize);

        const bool drawer = screen == QLatin1String("SideDrawerController");
        // Checked in both directions: a drawer route must set the application's drawer and the
        // current MainDrawer, and every other route must leave both null.
        QCOMPARE(app->rAVIravirOvovoraded() != nullptr, drawer);
        QCOMPARE(MainDrawer::current() != nullptr, drawer);
        if (drawer)
            QVERIFY(qobject_cast<TabbarViewController *>(app->rAVIravirOvovoraded()->centerViewController()));
        if (screen == QLatin1String("LoginMainViewController")) {
            // Rebuilt: the version is current, the signed-in user and the stored sign-in are gone.
            QCOMPARE(hub->getGlobalVar(StoreSchema::versionKey()).toString(), QStringLiteral("1.01"));
            QCOMPARE(hub->userId(), QString());
            QCOMPARE(hub->getGlobalVar(QStringLiteral("USER_ID")).toString(), QString());
        }
    }

    void rebuildEmptiesAllSixTables()
    {
        DataEngine *hub = DataEngine::getInstance();
        hub->setGlobalVar(QStringLiteral("LOGIN_USER_REALID"), QStringLiteral("2021010001"));
        fillAllTables();
        // Proves that each table holds its row beforehand; without this, the zero counts after the
        // rebuild would also pass on tables that were never filled.
        for (const SqlClause &table : StoreFixture::tables())
            QCOMPARE(StoreFixture::count(table), 1);
        hub->setGlobalVar(hub->addressBookVersionKey(), QStringLiteral("42"));
        hub->setGlobalVar(QStringLiteral("u2021010001_keyBookVersion"), QStringLiteral("7"));
        hub->setGlobalVar(QStringLiteral("USER_ID"), QStringLiteral("u2021010001"));
        hub->setGlobalVar(QStringLiteral("USER_PASSWORD"), QStringLiteral("xingyuan"));
        hub->setGlobalVar(QStringLiteral("USER_NAME"), QStringLiteral("林晓"));

        StoreSchema::rebuild();

        // Has to come before the next setUserId(), which would hide whether the rebuild signed the
        // user out.
        QCOMPARE(hub->userId(), QString());
        hub->setUserId(QStringLiteral("u2021010001")); // to look at the same file again
        for (const SqlClause &table : StoreFixture::tables())
            QCOMPARE(StoreFixture::count(table), 0);
        // SQLite drops a table's indexes together with the table, so a rebuild that recreates
        // contacts must create this index too.
        QVERIFY(hasIndex(QStringLiteral("contacts_ID")));
        QCOMPARE(hub->getGlobalVar(hub->addressBookVersionKey()).toString(), QString());
        QCOMPARE(hub->getGlobalVar(QStringLiteral("u2021010001_keyBookVersion")).toString(), QString());
        QCOMPARE(hub->getGlobalVar(QStringLiteral("USER_ID")).toString(), QString());
        QCOMPARE(hub->getGlobalVar(QStringLiteral("USER_PASSWORD")).toString(), QString());
        QCOMPARE(hub->getGlobalVar(QStringLiteral("USER_NAME")).toString(), QStringLiteral("林晓")); // the profile stays
    }

    // init() has cleared the defaults, so the launch starts on the intro. Pages are reached by
    // setting the scroll offset, and the tap is made by calling its handler directly.
    void introEndsOnlyOnTheThirdPage()
    {
        auto app = AppFixture::launch(AppFixture::optionsFor(server));
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("InfomationViewController"));
        auto *intro = qobject_cast<InfomationViewController *>(app->rootNavigationController()->topViewController());
        QCOMPARE(InfomationViewController::pictureName(1), QStringLiteral("pic1-568h.png"));
        AppFixture::snapshot(app->window(), folder.path(), QStringLiteral("intro.png"));

        // Page n lies at n times the view's width: with a width of 320, these two are at 0 and 320
        // and the third page at 640. A tap on either of the first two must change nothing.
        for (int page : {0, 1}) {
            intro->scrollView()->setContentOffset(QPointF(page * intro->scrollView()->width(), 0));
            intro->lastonClick();
            QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("InfomationViewController"));
        }
        // Neither the launch nor the two early taps may mark the intro as seen, or the next start
        // would skip its remaining page.
        QVERIFY(!UserDefaults::standard().contains(QStringLiteral("isNoNeedInfo")));
        intro->scrollView()->setContentOffset(QPointF(2 * intro->scrollView()->width(), 0));
        // The page control counts from zero and must already follow the offset, so the third page
        // reads 2.
        QCOMPARE(intro->pageControl()->currentPage(), 2);
        intro->lastonClick();
        // Compared without waiting: the handler must have changed the screen and stored the flag
        // by the time it returns. The intro pointer is not used past this tap.
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("TouristViewController"));
        QCOMPARE(UserDefaults::standard().value(QStringLiteral("isNoNeedInfo")).toBool(), true);
    }
};

QTEST_MAIN(TestStartupRouting)
#include "tst_startuprouting.moc"
