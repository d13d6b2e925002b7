// End to end through the real application objects, with a real broker and the
// campus-server double: sign in, the main drawer checks in, push connects and one
// check-in catches up, a pushed chat message raises the badge and one alert, a pushed
// sign-out ends on the tourist screen. Leaves a picture of the main drawer in
// /tmp/main-drawer.png.

#include "AppFixture.h"

#include "base/UserDefaults.h"
#include "data/MsgEngine.h"
#include "platform/AlertFeedback.h"
#include "platform/ChoiceDialog.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "public/TouristViewController.h"
#include "server-double/CampusServerDouble.h"
#include "shell/LoginMainViewController.h"
#include "shell/TabbarViewController.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/SYTabBarItem.h"
#include "widgets/controls/TabbarView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

class TestAppJourney : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;

    bool acknowledged(const QString &messageId) const
    {
        for (const CampusServerDouble::Request &r : server.requests(QStringLiteral("receipt")))
            if (r.data.value(QStringLiteral("MSGS")).toStringList().contains(messageId))
                return true;
        return false;
    }

    // The sign-in form reached from the tourist screen, the user's number and password
    // typed; null when the form did not come.
    LoginMainViewController *typedSignIn(OrvaneAppDelegate *app)
    {
        if (!QTest::qWaitFor([app] { return AppFixture::topClass(app) == QStringLiteral("TouristViewController"); }))
            return nullptr;
        auto *tourist = qobject_cast<TouristViewController *>(app->rootNavigationController()->topViewController());
        QTest::mouseClick(tourist->loginButton(), Qt::LeftButton);
        auto *login = qobject_cast<LoginMainViewController *>(app->rootNavigationController()->topViewController());
        if (login) {
            QTest::keyClicks(login->LoginId(), QStringLiteral("2021010001"));
            QTest::keyClicks(login->LoginPassword(), QStringLiteral("xingyuan"));
        }
        return login;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        QVERIFY(broker.start());
        AlertFeedback::setSoundOutputEnabled(false);
        const QVariantMap userinfo{{QStringLiteral("userId"), QStringLiteral("u2021010001")},
                                   {QStringLiteral("pwd"), QStringLiteral("xingyuan")},
                                   {QStringLiteral("userName"), QStringLiteral("林晓")},
                                   {QStringLiteral("type"), QStringLiteral("学生")},
                                   {QStringLiteral("refId"), QStringLiteral("cs2101")}};
        server.setReply(QStringLiteral("loginCheck"), Reply::success(QVariantMap{{QStringLiteral("userinfo"), userinfo}}));
        // "msg" present: check-in connects push.
        server.setReply(QStringLiteral("checkIn"), Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                                                              {QStringLiteral("msg"), QVariantList()}}));
        UserDefaults::standard().setValue(QStringLiteral("isNoNeedInfo"), true);
    }

    void signInChatAndForcedSignOut()
    {
        auto app = AppFixture::launch(AppFixture::optionsFor(server, broker.port()));
        LoginMainViewController *login = typedSignIn(app.get());
        QVERIFY(login);
        QTest::mouseClick(login->btnLogin(), Qt::LeftButton);

        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        auto *tabs = qobject_cast<TabbarViewController *>(app->rAVIravirOvovoraded()->centerViewController());
        QVERIFY(tabs);
        QTRY_VERIFY(tabs->isVisible());
        QCOMPARE(tabs->tabbar()->tabbar()->itemCount(), 5u);
        // The main drawer's, and the one that catches up once push has subscribed.
        QTRY_COMPARE(server.count(QStringLiteral("checkIn")), 2);
        QCOMPARE(DataEngine::getInstance()->userId(), QStringLiteral("u2021010001"));
        QTRY_COMPARE(app->mqttState(), 2);

        const QString topic = MsgEngine::geMessageClientID();
        QVERIFY(broker.publish(topic, server.pushPayload({PushRecords::text(QStringLiteral("m-1"),
                                                                            QStringLiteral("u2021010002"),
                                                                            QStringLiteral("u2021010001"))})));
        SYTabBarItem *messages = tabs->tabbar()->tabbar()->itemAtIndex(TabbarViewController::kBadgeTab);
        QTRY_COMPARE(messages->badgeLabel()->text(), QStringLiteral("1"));
        QVERIFY(!messages->badgeLabel()->isHidden());
        QTRY_COMPARE(AlertFeedback::soundCount(), 1);
        QTRY_VERIFY(acknowledged(QStringLiteral("m-1")));

        AppFixture::snapshot(app->window(), folder.path(), QStringLiteral("main-drawer.png"),
                             QStringLiteral("/tmp/main-drawer.png"));

        QVERIFY(broker.publish(topic, server.pushPayload({PushRecords::command(QStringLiteral("m-2"), QStringLiteral("login_out"),
                                                                               QStringLiteral("u2021010001"))})));
        QTRY_VERIFY(AlertView::visibleAlertWithTag(TabbarViewController::kSignOutAlertTag));
        QCOMPARE(AlertFeedback::soundCount(), 1); // within 3 s of the first alert
        QCOMPARE(app->mqttState(), 0);
        AlertView::visibleAlertWithTag(TabbarViewController::kSignOutAlertTag)->pressButtonAtIndex(0);
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("TouristViewController"));
        QCOMPARE(app->rootNavigationController()->viewControllers().size(), 1);
        QVERIFY(!OrvaneAppDelegate::isSignedIn());
        DataEngine::getInstance()->msgEngine()->shutdown();
    }

    // A second tap on 登录 while the first sign-in is out starts nothing: one sign-in
    // begins, and it checks in and connects its push.
    void aSecondTapWhileSigningInStartsNothing()
    {
        server.clearRequests();
        auto app = AppFixture::launch(AppFixture::optionsFor(server, broker.port()));
        LoginMainViewController *login = typedSignIn(app.get());
        QVERIFY(login);
        server.holdReplies(QStringLiteral("loginCheck"));
        const QString topic = QStringLiteral("tzm_u2021010001"); // the push client id of the user signing in
        const int subscribed = broker.subscriptionsTo(topic);
        QTest::mouseClick(login->btnLogin(), Qt::LeftButton);
        QTRY_COMPARE(server.heldCount(), 1);
        QTest::qWait(300);
        QTest::mouseClick(login->btnLogin(), Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(server.count(QStringLiteral("loginCheck")), 1);

        server.releaseHeldReplies();
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        QTRY_COMPARE(app->mqttState(), 2);
        QTRY_VERIFY(broker.subscriptionsTo(topic) > subscribed);
        // The sign-in's, and the one that catches up once push has subscribed.
        QTRY_COMPARE(server.count(QStringLiteral("checkIn")), 2);
        QCOMPARE(broker.subscriptionsTo(topic), subscribed + 1);
        QCOMPARE(server.count(QStringLiteral("loginCheck")), 1);
        DataEngine::getInstance()->msgEngine()->shutdown();
    }
};

QTEST_MAIN(TestAppJourney)
#include "tst_appjourney.moc"
