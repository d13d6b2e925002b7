// The main tab controller: alert timing, alert suppression, forced sign-out posted
// from another thread, the login-state alert (also raised twice at start-up, under a
// forced sign-out), the unread badge, text from outside shown as it was written, and
// check-in on load.

#include "AppFixture.h"

#include "base/Clock.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageSessionDao.h"
#include "base/BroadcastNames.h"
#include "me/PersonalCenterView.h"
#include "messaging/MessageListViewController.h"
#include "messaging/MessageSessionCell.h"
#include "platform/AlertFeedback.h"
#include "platform/AppLifecycle.h"
#include "platform/ChoiceDialog.h"
#include "platform/NavigationController.h"
#include "platform/Reachability.h"
#include "platform/SideDrawerController.h"
#include "server-double/CampusServerDouble.h"
#include "shell/TabbarViewController.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/SYTabBarItem.h"
#include "widgets/controls/TabbarView.h"

#include <QLabel>
#include <QThread>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
const QDateTime kStart = QDateTime::fromString(QStringLiteral("2024-03-01T10:00:00"), Qt::ISODate);

QVariantMap chat(const QString &senderId, const QString &type = QStringLiteral("p2p"),
                 const QString &sessionId = QStringLiteral("p2p_u2021010002"))
{
    return QVariantMap{{QStringLiteral("messageId"), QStringLiteral("m1")},
                       {QStringLiteral("messageType"), type},
                       {QStringLiteral("messageText"), QStringLiteral("你好")},
                       {QStringLiteral("senderId"), senderId},
                       {QStringLiteral("receiverId"), QStringLiteral("u2021010001")},
                       {QStringLiteral("sessionId"), sessionId}};
}

QString broadcastName()
{
    return DataEngine::getInstance()->msgBroadcastName();
}
}

class TestMainTabs : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<OrvaneAppDelegate> app;
    QDateTime now = kStart;

    TabbarViewController *tabs() const { return AppFixture::mainTabs(app.get()); }

    void post(const QVariantMap &object) { NotificationCenter::defaultCenter().post(broadcastName(), object); }

    // Waits until the requests sent so far have reached the double: a marker sent
    // after them arrives after them.
    void settleRequests()
    {
        const int before = server.count(QStringLiteral("marker"));
        DataEngine::getInstance()->serverCall(QStringLiteral("marker"), QVariantMap(), nullptr);
        QTRY_COMPARE(server.count(QStringLiteral("marker")), before + 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        server.setReply(QStringLiteral("checkIn"),
                        Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
        AlertFeedback::setSoundOutputEnabled(false);
        Clock::setNowProvider([this] { return now; });
    }

    void init()
    {
        UserDefaults::standard().clear();
        settleRequests();
        server.clearRequests();
        const QByteArray test(QTest::currentTestFunction());
        if (test == "checkInOnLoad" || test == "expiredLoginAtStart")
            return; // builds its own tab controller, with no other check-in around

        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
        app = AppFixture::launch(AppFixture::optionsFor(server));
        QTRY_VERIFY(tabs() && tabs()->isVisible());
        AlertFeedback::resetCounts();
        server.clearRequests();
    }

    void cleanup()
    {
        app.reset();
        // Their screens are gone: a press only closes them.
        while (!AlertView::visibleAlerts().isEmpty())
            AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() { Clock::reset(); }

    void fiveTabsHomeFirst()
    {
        QCOMPARE(tabs()->tabbar()->tabbar()->itemCount(), 5u);
        QCOMPARE(tabs()->lastIndex(), 0);
        QVERIFY(tabs()->home()->isVisible());
        tabs()->tabbar()->tabbar()->selectItemAtIndex(1);
        QCOMPARE(tabs()->lastIndex(), 1);
        QVERIFY(tabs()->first()->isVisible());
        QVERIFY(!tabs()->home()->isVisible());
        QVERIFY(app->needRefresh());
    }

    void alertTiming()
    {
        // Messages every 2 s alert at 0, 4 and 8 s: the window counts from the last alert.
        const QList<int> soundsAfter = {1, 1, 2, 2, 3};
        for (int i = 0; i < 5; ++i) {
            now = kStart.addSecs(2 * i);
            post(chat(QStringLiteral("u2021010002")));
            QCOMPARE(AlertFeedback::soundCount(), soundsAfter[i]);
            QCOMPARE(AlertFeedback::vibrateCount(), soundsAfter[i]);
        }
        QCOMPARE(tabs()->lastMessageCome(), std::optional<QDateTime>(kStart.addSecs(8)));
    }

    void suppression_data()
    {
        QTest::addColumn<QVariantMap>("broadcast");
        QTest::addColumn<QString>("groupActivated"); // of group g1 in the directory; "-" not there
        QTest::addColumn<QString>("issound");
        QTest::addColumn<int>("sounds");
        QTest::addColumn<int>("vibrations");
        QTest::newRow("other sender") << chat("u2021010002") << "-" << "" << 1 << 1;
        QTest::newRow("own sender") << chat("u2021010001") << "-" << "" << 0 << 0;
        QTest::newRow("muted group") << chat("u2021010002", "p2g", "p2g_g1") << "0" << "" << 0 << 0;
        QTest::newRow("group not muted") << chat("u2021010002", "p2g", "p2g_g1") << "1" << "" << 1 << 1;
        QTest::newRow("group not in the directory") << chat("u2021010002", "p2g", "p2g_g1") << "-" << "" << 1 << 1;
        QTest::newRow("sound off") << chat("u2021010002") << "-" << "OFF" << 0 << 1;
        QTest::newRow("new version") << chat("system", "cmd", "new_version") << "-" << "" << 1 << 1;
    }
    void suppression()
    {
        QFETCH(QVariantMap, broadcast);
        QFETCH(QString, groupActivated);
        QFETCH(QString, issound);
        QFETCH(int, sounds);
        QFETCH(int, vibrations);
        if (groupActivated != QLatin1String("-")) {
            QVERIFY(ContactDao::updateDBWithSQLiteStatement(QVariantList{QVariantMap{
                {QStringLiteral("PK_ID"), QStringLiteral("grp-g1")}, {QStringLiteral("ID"), QStringLiteral("g1")},
                {QStringLiteral("NAME"), QStringLiteral("星园摄影协会")}, {QStringLiteral("ORG_TYPE"), QStringLiteral("Group")},
                {QStringLiteral("OPERATE"), QStringLiteral("U")}, {QStringLiteral("IS_ACTIVATED"), groupActivated}}}));
        }
        if (!issound.isEmpty())
            DataEngine::getInstance()->setGlobalVar(QStringLiteral("issound"), issound);
        now = now.addSecs(60);
        post(broadcast);
        QCOMPARE(AlertFeedback::soundCount(), sounds);
        QCOMPARE(AlertFeedback::vibrateCount(), vibrations);
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
    }

    void forcedSignOutFromAnotherThread()
    {
        DataEngine *hub = DataEngine::getInstance();
        QPointer<TabbarViewController> old = tabs();
        QPointer<SideDrawerController> oldDrawer = app->rAVIravirOvovoraded();
        now = now.addSecs(60);
        QThread *pushThread = QThread::create([] {
            NotificationCenter::defaultCenter().post(broadcastName(), chat(QStringLiteral("system"), QStringLiteral("cmd"),
                                                                           QStringLiteral("login_out")));
        });
        pushThread->start();
        QVERIFY(pushThread->wait(5000));
        delete pushThread;

        QTRY_VERIFY(AlertView::visibleAlertWithTag(TabbarViewController::kSignOutAlertTag));
        AlertView *alert = AlertView::visibleAlertWithTag(TabbarViewController::kSignOutAlertTag);
        QCOMPARE(alert->message(), QStringLiteral("您的账号在其他地方登录，您已经被强制注销！"));
        QCOMPARE(AlertFeedback::soundCount(), 1); // the command's alert came first
        QCOMPARE(hub->userId(), QString());
        QCOMPARE(hub->userPassword(), QString());
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        QCOMPARE(hub->getGlobalVar(QStringLiteral("USER_ID")).toString(), QString());
        QCOMPARE(hub->getGlobalVar(QStringLiteral("USER_PASSWORD")).toString(), QString());

        alert->pressButtonAtIndex(0);
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("TouristViewController"));
        QCOMPARE(app->rootNavigationController()->viewControllers().size(), 1);
        // The old drawer is gone, so it alerts no more.
        QTRY_VERIFY(!oldDrawer && !old);
        QVERIFY(!app->rAVIravirOvovoraded());
        now = now.addSecs(60);
        post(chat(QStringLiteral("u2021010002")));
        QCOMPARE(AlertFeedback::soundCount(), 1);
    }

    void loginStateAlertSignsOut_data()
    {
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<bool>("shown");
        QTest::newRow("code 1") << QVariant(QVariantMap{{QStringLiteral("code"), QStringLiteral("1")},
                                                        {QStringLiteral("desc"), QStringLiteral("登录状态已经失效，请重新登录！")}})
                                << true;
        QTest::newRow("code 0") << QVariant(QVariantMap{{QStringLiteral("code"), QStringLiteral("0")},
                                                        {QStringLiteral("desc"), QStringLiteral("x")}})
                                << false;
        QTest::newRow("no object") << QVariant() << false;
    }
    void loginStateAlertSignsOut()
    {
        QFETCH(QVariant, object);
        QFETCH(bool, shown);
        NotificationCenter::defaultCenter().post(BroadcastNames::kOtherChange, object);
        AlertView *alert = AlertView::visibleAlertWithTag(TabbarViewController::kLoginStateAlertTag);
        QCOMPARE(alert != nullptr, shown);
        if (!shown)
            return;
        QCOMPARE(alert->title(), QStringLiteral("提示"));
        QCOMPARE(alert->message(), QStringLiteral("登录状态已经失效，请重新登录！"));
        QVERIFY(DataEngine::getInstance()->getGlobalVar(QStringLiteral("USER_ID")).toString().size() > 0);
        alert->pressButtonAtIndex(0);
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("TouristViewController"));
        // The sign-in goes as in the forced sign-out, so the next start shows the tourist screen.
        DataEngine *hub = DataEngine::getInstance();
        QCOMPARE(hub->userId(), QString());
        QCOMPARE(hub->userPassword(), QString());
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        QCOMPARE(hub->getGlobalVar(QStringLiteral("USER_ID")).toString(), QString());
        QCOMPARE(hub->getGlobalVar(QStringLiteral("USER_PASSWORD")).toString(), QString());
        QVERIFY(!OrvaneAppDelegate::isSignedIn());
    }

    void expiredLoginAtStart()
    {
        // A signed-in user whose login state has expired starts the application: the
        // tab controller's check-in and the activation's both answer without "result".
        server.setReply(QStringLiteral("checkIn"), Reply::success(QVariantMap{}));
        int expired = 0;
        QObject counter;
        NotificationCenter::defaultCenter().addObserver(&counter, BroadcastNames::kOtherChange,
                                                        [&](const Notification &) { ++expired; });
        Reachability::setSimulatedStatus(1);
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
        app = AppFixture::launch(AppFixture::optionsFor(server));
        QTRY_VERIFY(tabs() && tabs()->isVisible());
        AppLifecycle::instance().emitDidBecomeActive();
        QTRY_COMPARE(expired, 2);
        server.setReply(QStringLiteral("checkIn"),
                        Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
        Reachability::setSimulatedStatus(std::nullopt);

        // One alert for the two replies; a forced sign-out arrives under it.
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        post(chat(QStringLiteral("system"), QStringLiteral("cmd"), QStringLiteral("login_out")));
        QCOMPARE(AlertView::visibleAlerts().size(), 2);
        QPointer<TabbarViewController> old = tabs();

        // The first press leaves the main drawer, which goes; the second only closes.
        QTest::mouseClick(AlertView::visibleAlertWithTag(TabbarViewController::kLoginStateAlertTag)->buttonAtIndex(0),
                          Qt::LeftButton);
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("TouristViewController"));
        QTRY_VERIFY(!old);
        QTest::mouseClick(AlertView::visibleAlertWithTag(TabbarViewController::kSignOutAlertTag)->buttonAtIndex(0),
                          Qt::LeftButton);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("TouristViewController"));
        QCOMPARE(app->rootNavigationController()->viewControllers().size(), 1);
        QVERIFY(!OrvaneAppDelegate::isSignedIn());
    }

    void unreadBadge_data()
    {
        QTest::addColumn<QList<int>>("unread");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << QList<int>{0} << false << "0";
        QTest::newRow("5") << QList<int>{2, 3} << true << "5";
        QTest::newRow("150") << QList<int>{100, 50} << true << "99";
    }
    void unreadBadge()
    {
        QFETCH(QList<int>, unread);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        MessageSessionDao::deleteMessageSessionAll();
        for (int i = 0; i < unread.size(); ++i) {
            MessageSession session;
            session.setSess_id(QStringLiteral("p2p_u%1").arg(i));
            session.setText(QStringLiteral("你好"));
            session.setBadgeNumber(unread[i]);
            QVERIFY(MessageSessionDao::updateMessageSession(session));
        }
        NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
        SYTabBarItem *item = tabs()->tabbar()->tabbar()->itemAtIndex(TabbarViewController::kBadgeTab);
        QCOMPARE(!item->badgeLabel()->isHidden(), shown);
        QCOMPARE(item->badgeLabel()->text(), text);
    }

    void outsideTextShownAsWritten()
    {
        // A sender's markup must not turn into links, pictures or fonts on this screen.
        const QString text = QStringLiteral("<b>x</b><img src=\"http://127.0.0.1:1/p.png\">");
        const QString title = QStringLiteral("<a href=\"http://127.0.0.1:1/\"><font size=\"7\">林晓</font></a>");
        MessageSessionDao::deleteMessageSessionAll();
        MessageSession session;
        session.setSess_id(QStringLiteral("p2p_u2021010002"));
        session.setTitle(title);
        session.setText(text);
        QVERIFY(MessageSessionDao::updateMessageSession(session));
        tabs()->tabbar()->tabbar()->selectItemAtIndex(1);
        post(chat(QStringLiteral("u2021010002")));
        // The list reads the sessions again once the broadcasts of this turn are in.
        const auto row = [this] {
            return qobject_cast<MessageSessionCell *>(tabs()->first()->tableView()->cellForRowAtIndexPath({0, 0}));
        };
        QTRY_VERIFY(row());
        QCOMPARE(shownText(row()->titleLabel()), title);
        QCOMPARE(shownText(row()->detailLabel()), text);

        // The user's name from the sign-in reply, on the me tab.
        DataEngine::getInstance()->setGlobalVar(QStringLiteral("USER_NAME"), text);
        DataEngine::getInstance()->setGlobalVar(QStringLiteral("LOGIN_USER_TYPE"), QString());
        tabs()->tabbar()->tabbar()->selectItemAtIndex(4);
        tabs()->forth()->refreshTableView();
        QCOMPARE(shownText(tabs()->forth()->username()), text + QStringLiteral("(学生)"));

        // The server's "desc" in an alert.
        NotificationCenter::defaultCenter().post(
            BroadcastNames::kOtherChange,
            QVariantMap{{QStringLiteral("code"), QStringLiteral("1")}, {QStringLiteral("desc"), text}});
        AlertView *alert = AlertView::visibleAlertWithTag(TabbarViewController::kLoginStateAlertTag);
        QVERIFY(alert);
        QStringList shown;
        for (const QLabel *label : alert->findChildren<QLabel *>())
            shown.append(shownText(label));
        QVERIFY2(shown.contains(text), qPrintable(shown.join(QLatin1Char('|'))));
    }

    void checkInOnLoad_data()
    {
        QTest::addColumn<int>("pushState");
        QTest::addColumn<int>("checkIns");
        QTest::newRow("not connected") << 0 << 1;
        QTest::newRow("connecting") << 1 << 1;
        QTest::newRow("connected") << 2 << 0;
    }
    void checkInOnLoad()
    {
        QFETCH(int, pushState);
        QFETCH(int, checkIns);
        DataEngine::getInstance()->msgEngine()->setMqttState(pushState);
        AppFixture::storeSignedInUser(QStringLiteral("2021010001"));
        TabbarViewController centre;
        centre.loadViewIfNeeded();
        settleRequests();
        QCOMPARE(server.count(QStringLiteral("checkIn")), checkIns);
        DataEngine::getInstance()->msgEngine()->setMqttState(0);
    }
};

QTEST_MAIN(TestMainTabs)
#include "tst_maintabs.moc"
