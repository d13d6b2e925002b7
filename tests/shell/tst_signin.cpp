// Sign-in against the campus-server double: the "loginCheck" parameters, the profile
// copy rules, the first-install flag, the rebuild notice and the failure alert.

#include "AppFixture.h"

#include "base/UserDefaults.h"
#include "data/CheckIn.h"
#include "data/roads/ProfileRoads.h"
#include "data/store/DateBaseHelper.h"
#include "platform/ChoiceDialog.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "public/TouristViewController.h"
#include "server-double/CampusServerDouble.h"
#include "shell/LoginMainViewController.h"
#include "shell/TabbarViewController.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// The profile that init() puts in the default loginCheck reply. Its members are uneven on purpose
// for the copy rules: email is null, phone is empty, qq is a number, and there is no organisation
// or city at all. successCopiesTheProfileAndShowsTheMainDrawer() checks what becomes of each, so a
// change here has to be matched there.
QVariantMap userinfo()
{
    return QVariantMap{
        {QStringLiteral("userId"), QStringLiteral("u2021010001")},
        {QStringLiteral("pwd"), QStringLiteral("xingyuan")},
        {QStringLiteral("userName"), QStringLiteral("林晓")},
        {QStringLiteral("type"), QStringLiteral("学生")},
        {QStringLiteral("email"), QVariant::fromValue(nullptr)},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("qq"), 12345},
        {QStringLiteral("headImg"), QStringLiteral("/heads/u1.png")},
    };
}

// Gives a variable that was never set a text of its own, so that a check can tell it from one
// written as empty. Without that both would read as "", and the two copy rules could not be told
// apart.
QString var(const QString &name)
{
    const QVariant v = DataEngine::getInstance()->getGlobalVar(name);
    return v.isValid() ? v.toString() : QStringLiteral("<missing>");
}
}

// Each test starts from wiped settings and a fresh loginCheck reply, prepares what the stored
// state should be, and only then launches the application through openSignIn(). type() sets the
// sign-in off without waiting, so a test waits for a recorded request, a screen or an alert before
// it checks anything else.
class TestSignIn : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    // One server serves the whole class; init() clears its recorded requests, so the counts in a
    // test are that test's own.
    CampusServerDouble server;
    // Stays up after a test function returns, until the next init() or cleanupTestCase() closes
    // it, so cleanup() waits with the application still alive. Declared after the server and the
    // folder, it is also destroyed before them.
    std::unique_ptr<OrvaneAppDelegate> app;

    // The sign-in screen reached from the tourist screen's button.
    LoginMainViewController *openSignIn()
    {
        app = AppFixture::launch(AppFixture::optionsFor(server));
        // On failure the macro runs a plain return, which a function returning a pointer cannot
        // contain; the lambda gives it a void function to return from.
        [&] { QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("TouristViewController")); }();
        auto *tourist = qobject_cast<TouristViewController *>(app->rootNavigationController()->topViewController());
        QTest::mouseClick(tourist->loginButton(), Qt::LeftButton);
        // Reads the top screen straight after the click, with no wait, so the push has to be done
        // by then. The cast gives null if another screen is on top.
        return qobject_cast<LoginMainViewController *>(app->rootNavigationController()->topViewController());
    }

    // Returns as soon as the button is clicked; the answer comes later, through the event loop,
    // and the caller has to wait for it.
    void type(LoginMainViewController *login, const QString &name, const QString &password)
    {
        ScreenFixture::typeInto(login->LoginId(), name, false);
        ScreenFixture::typeInto(login->LoginPassword(), password, false);
        QTest::mouseClick(login->btnLogin(), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        // Set once for the class, while init() renews only the loginCheck reply.
        server.setReply(QStringLiteral("checkIn"),
                        Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
    }

    // The application of the test before goes first, so that it is not running while its settings
    // are wiped. The hub is a singleton that outlives it, hence the user id and the token are
    // emptied by hand.
    void init()
    {
        app.reset();
        UserDefaults::standard().clear();
        // Has to follow the clear, which would wipe it.
        UserDefaults::standard().setValue(QStringLiteral("isNoNeedInfo"), true);
        DataEngine::getInstance()->setUserId(QString());
        DataEngine::getInstance()->setDeviceToken(QString());
        server.clearRequests();
        // The default answer is a success; a test that needs another one replaces it or queues one
        // ahead of it.
        server.setReply(QStringLiteral("loginCheck"),
                        Reply::success(QVariantMap{{QStringLiteral("userinfo"), userinfo()}}));
    }

    // What a test set off ends in it, not in the next: its sign-in (one still out would
    // hold the next test's tap, one sign-in at a time) and the check-ins that followed.
    void cleanup()
    {
        // Evaluated again at each poll until no sign-in is out. This wait comes before the one for
        // check-ins because a sign-in that succeeds starts a check-in: in the other order the
        // count could be 0 just before one begins.
        QTRY_VERIFY(!ProfileRoads::signIn(QVariantMap()).isOut());
        QTRY_COMPARE(CheckIn::underWay(), 0);
    }

    // The last test has no init() after it to close its application.
    void cleanupTestCase() { app.reset(); }

    // "-" leaves the version unset and "" stores an empty text, and the two go out differently:
    // unset becomes "0", while a stored empty version is sent empty. An empty token goes out as
    // the text "(null)".
    void loginCheckParameters_data()
    {
        QTest::addColumn<QString>("storedVersion"); // of the typed user's address book; "-" none
        QTest::addColumn<QString>("token");         // the hub's device token; "" none arrived
        QTest::addColumn<QString>("addressBookVersion");
        QTest::addColumn<QString>("deviceToken");
        QTest::newRow("new user, no token") << "-" << "" << "0" << "(null)";
        QTest::newRow("stored version, token") << "17" << "a1b2c3" << "17" << "a1b2c3";
        QTest::newRow("emptied by a rebuild") << "" << "" << "" << "(null)";
    }
    void loginCheckParameters()
    {
        QFETCH(QString, storedVersion);
        QFETCH(QString, token);
        QFETCH(QString, addressBookVersion);
        QFETCH(QString, deviceToken);
        // Another user's real id is stored: the typed name forms the key.
        DataEngine::getInstance()->setGlobalVar(QStringLiteral("LOGIN_USER_REALID"), QStringLiteral("20100006"));
        // The key is the typed name followed by the literal "_(null)". Had it been formed from the
        // stored real id, 20100006, the version "17" would not be found.
        if (storedVersion != QLatin1String("-"))
            DataEngine::getInstance()->setGlobalVar(QStringLiteral("2021010001_(null)"), storedVersion);
        DataEngine::getInstance()->setDeviceToken(token);

        LoginMainViewController *login = openSignIn();
        QVERIFY(login);
        type(login, QStringLiteral("2021010001"), QStringLiteral("xingyuan"));
        QTRY_COMPARE(server.count(QStringLiteral("loginCheck")), 1);
        // Taking the first request relies on the wait above having seen one arrive.
        const QVariantMap data = server.requests(QStringLiteral("loginCheck")).first().data;
        QCOMPARE(data.value(QStringLiteral("USER_NAME")).toString(), QStringLiteral("2021010001"));
        QCOMPARE(data.value(QStringLiteral("USER_PASSWORD")).toString(), QStringLiteral("xingyuan"));
        QCOMPARE(data.value(QStringLiteral("AddressBookVersion")).toString(), addressBookVersion);
        QCOMPARE(data.value(QStringLiteral("device_token")).toString(), deviceToken);
        QCOMPARE(data.value(QStringLiteral("isreports")).toString(), QStringLiteral("true"));
    }

    void clickingAFieldLetsTheUserType()
    {
        LoginMainViewController *login = openSignIn();
        QCOMPARE(QApplication::focusWidget(), login->LoginId()); // the focus given at start
        ScreenFixture::typeInto(login->LoginPassword(), QStringLiteral("xingyuan"), false);
        QCOMPARE(login->LoginPassword()->text(), QStringLiteral("xingyuan"));

        // A tap beside the fields closes the keyboard; a click brings it back.
        QTest::mouseClick(login, Qt::LeftButton, {}, QPoint(login->width() / 2, login->height() - 20));
        // Passes with no focus at all or with the focus on some other widget; only a text field
        // holding it fails.
        QVERIFY(!qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        ScreenFixture::typeInto(login->LoginId(), QStringLiteral("2021010001"), false);
        QCOMPARE(login->LoginId()->text(), QStringLiteral("2021010001"));
        // The password typed before the focus was lost is still there.
        QCOMPARE(login->LoginPassword()->text(), QStringLiteral("xingyuan"));
    }

    // Only the password is left empty, which is enough to hold the sign-in back.
    void emptyFieldsSendNothing()
    {
        LoginMainViewController *login = openSignIn();
        type(login, QStringLiteral("2021010001"), QString());
        // Checked without a wait: the notice has to be up by the time the click returns.
        QVERIFY(login->noticeOverlay());
        // Gives a request sent by mistake time to arrive; a count of 0 taken at once would prove
        // little.
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("loginCheck")), 0);
    }

    void successCopiesTheProfileAndShowsTheMainDrawer()
    {
        DataEngine *hub = DataEngine::getInstance();
        // userinfo() has no organisation, so this old value should survive the sign-in.
        hub->setGlobalVar(QStringLiteral("USER_ORGID"), QStringLiteral("org-old"));
        // The token in the settings, separate from the hub's own, which init() emptied. It is the
        // one expected in confirmMsg below.
        UserDefaults::standard().setValue(QStringLiteral("deviceToken"), QStringLiteral("feed"));
        LoginMainViewController *login = openSignIn();
        type(login, QStringLiteral("2021010001"), QStringLiteral("xingyuan"));
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        // The drawer replaces the tourist and sign-in screens instead of being pushed on top of
        // them.
        QCOMPARE(app->rootNavigationController()->viewControllers().size(), 1);
        QVERIFY(app->rAVIravirOvovoraded());

        // Rule A: as it comes, a missing member leaves the variable alone.
        QCOMPARE(var(QStringLiteral("USER_ORGID")), QStringLiteral("org-old"));
        QCOMPARE(var(QStringLiteral("USER_ID")), QStringLiteral("u2021010001"));
        QCOMPARE(var(QStringLiteral("USER_PASSWORD")), QStringLiteral("xingyuan"));
        // The name as typed, without the leading "u" of the account in USER_ID.
        QCOMPARE(var(QStringLiteral("LOGIN_USER_REALID")), QStringLiteral("2021010001"));
        // Rule B: missing, null or empty members write the empty text.
        QCOMPARE(var(QStringLiteral("USER_NAME")), QStringLiteral("林晓"));
        QCOMPARE(var(QStringLiteral("LOGIN_USER_TYPE")), QStringLiteral("学生"));
        // Null in the reply, as the phone is empty and the city missing: all three must read ""
        // here, not "<missing>", which shows that they were written.
        QCOMPARE(var(QStringLiteral("USER_EMAIL")), QString());
        QCOMPARE(var(QStringLiteral("USER_MOBILE")), QString());
        QCOMPARE(var(QStringLiteral("LOGIN_USER_CITY")), QString());
        // The reply carries the number 12345, which is stored as text.
        QCOMPARE(var(QStringLiteral("LOGIN_USER_QQ")), QStringLiteral("12345"));
        QCOMPARE(var(QStringLiteral("LOGIN_USER_HEADIMG")), QStringLiteral("/heads/u1.png"));
        // First install: the version is written, no rebuild.
        QCOMPARE(var(QStringLiteral("2021010001_databaseversion")), QStringLiteral("1.01"));
        // The remembered token goes out, and the tab controller checks in.
        QTRY_COMPARE(server.count(QStringLiteral("confirmMsg")), 1);
        QCOMPARE(server.requests(QStringLiteral("confirmMsg")).first().data.value(QStringLiteral("deviceToken")).toString(),
                 QStringLiteral("feed"));
        QTRY_COMPARE(server.count(QStringLiteral("checkIn")), 1);
    }

    // The same user is not a first install even with no schema version stored. For anyone else
    // that version decides: user 20100006 followed by 2021010001 is a first install without it,
    // and not with "1.01".
    void firstInstall_data()
    {
        QTest::addColumn<QString>("storedRealId"); // "-" none
        QTest::addColumn<QString>("typedVersion"); // the typed user's schema version; "-" none
        QTest::addColumn<bool>("firstInstall");
        QTest::newRow("nobody signed in yet") << "-" << "-" << true;
        QTest::newRow("same user") << "2021010001" << "-" << false;
        QTest::newRow("another user, new here") << "20100006" << "-" << true;
        QTest::newRow("another user, known here") << "20100006" << "1.01" << false;
    }
    void firstInstall()
    {
        QFETCH(QString, storedRealId);
        QFETCH(QString, typedVersion);
        QFETCH(bool, firstInstall);
        if (storedRealId != QLatin1String("-"))
            DataEngine::getInstance()->setGlobalVar(QStringLiteral("LOGIN_USER_REALID"), storedRealId);
        if (typedVersion != QLatin1String("-"))
            DataEngine::getInstance()->setGlobalVar(QStringLiteral("2021010001_databaseversion"), typedVersion);
        // Called with no application launched: the answer comes from the stored variables alone.
        QCOMPARE(LoginMainViewController::isFirstInstall(QStringLiteral("2021010001")), firstInstall);
    }

    // The stored real id matches the typed name, so this is no first install, and the version 1.00
    // differs from the current 1.01: together they lead to the rebuild notice instead of the main
    // drawer.
    void returningUserWithAnOldStoreSignsInAgain()
    {
        DataEngine *hub = DataEngine::getInstance();
        hub->setGlobalVar(QStringLiteral("LOGIN_USER_REALID"), QStringLiteral("2021010001"));
        hub->setGlobalVar(QStringLiteral("2021010001_databaseversion"), QStringLiteral("1.00"));
        LoginMainViewController *login = openSignIn();
        type(login, QStringLiteral("2021010001"), QStringLiteral("xingyuan"));
        QTRY_VERIFY(AlertView::visibleAlertWithTag(LoginMainViewController::kRebuildAlertTag));
        AlertView *notice = AlertView::visibleAlertWithTag(LoginMainViewController::kRebuildAlertTag);
        QCOMPARE(notice->message(),
                 QStringLiteral("因客户端升级，数据需要做同步更新，需要您再次登录，由此带来的不便，敬请谅解！"));
        // Already the new version while the notice is still up, so the next sign-in finds the
        // store current.
        QCOMPARE(var(QStringLiteral("2021010001_databaseversion")), QStringLiteral("1.01"));
        QCOMPARE(hub->userId(), QString());
        // Empty, not "<missing>": the variable is there but holds no account.
        QCOMPARE(var(QStringLiteral("USER_ID")), QString());
        QVERIFY(!app->rAVIravirOvovoraded());
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("LoginMainViewController"));
        QCOMPARE(app->rootNavigationController()->viewControllers().size(), 3); // the stack is not changed yet

        // The stack changes only on this press, from three screens to a single new sign-in screen.
        notice->pressButtonAtIndex(0);
        QCOMPARE(app->rootNavigationController()->viewControllers().size(), 1);
        auto *fresh = qobject_cast<LoginMainViewController *>(app->rootNavigationController()->topViewController());
        QVERIFY(fresh && fresh != login);
        QCOMPARE(server.count(QStringLiteral("confirmMsg")), 0);
    }

    void signInNeedsAUsableAccount_data()
    {
        // A QVariant column lets each row send a different JSON type as the user id.
        QTest::addColumn<QVariant>("userId");
        QTest::addColumn<QString>("account"); // empty: the sign-in fails
        QTest::newRow("true") << QVariant(true) << "";
        QTest::newRow("null") << QVariant::fromValue(nullptr) << "";
        QTest::newRow("object") << QVariant(QVariantMap()) << "";
        // A number is accepted and has to come out as its plain digits, with no exponent or
        // decimal point.
        QTest::newRow("whole number") << QVariant(qlonglong(2021010001)) << "2021010001";
    }
    void signInNeedsAUsableAccount()
    {
        QFETCH(QVariant, userId);
        QFETCH(QString, account);
        QVariantMap info = userinfo();
        info.insert(QStringLiteral("userId"), userId);
        // The reply counts as a success and carries a success text, so only the user id can make
        // the sign-in fail.
        server.setReply(QStringLiteral("loginCheck"),
            Reply::success(QVariantMap{{QStringLiteral("userinfo"), info}}, QStringLiteral("登录成功")));
        LoginMainViewController *login = openSignIn();
        type(login, QStringLiteral("2021010001"), QStringLiteral("xingyuan"));
        if (!account.isEmpty()) {
            QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
            QCOMPARE(DataEngine::getInstance()->userId(), account);
            QCOMPARE(var(QStringLiteral("USER_ID")), account);
            // Waits for the check-in that follows a completed sign-in, so this row ends with it
            // sent.
            QTRY_COMPARE(server.count(QStringLiteral("checkIn")), 1);
            return;
        }
        // The failure alert, and nothing of the reply written.
        QTRY_VERIFY(AlertView::visibleAlertWithTag(LoginMainViewController::kFailureAlertTag));
        AlertView *alert = AlertView::visibleAlertWithTag(LoginMainViewController::kFailureAlertTag);
        // The server's text says the sign-in succeeded, so the alert needs a different one.
        QVERIFY(!alert->message().isEmpty() && alert->message() != QStringLiteral("登录成功"));
        QCOMPARE(DataEngine::getInstance()->userId(), QString());
        QCOMPARE(var(QStringLiteral("USER_ID")), QStringLiteral("<missing>"));
        QCOMPARE(var(QStringLiteral("LOGIN_USER_REALID")), QStringLiteral("<missing>"));
        // The name in the reply was valid, so its absence shows that the account is checked before
        // any of the profile is copied.
        QCOMPARE(var(QStringLiteral("USER_NAME")), QStringLiteral("<missing>"));
        alert->pressButtonAtIndex(0);
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("LoginMainViewController"));
        QCOMPARE(server.count(QStringLiteral("checkIn")), 0);
    }

    void failureShowsTheServersDescription()
    {
        // Takes the place of the success reply from init() for the whole test.
        server.setReply(QStringLiteral("loginCheck"), Reply::failure(1, QStringLiteral("用户名或密码错误，请重新输入！")));
        LoginMainViewController *login = openSignIn();
        type(login, QStringLiteral("2021010001"), QStringLiteral("wrong"));
        QTRY_VERIFY(AlertView::visibleAlertWithTag(LoginMainViewController::kFailureAlertTag));
        AlertView *alert = AlertView::visibleAlertWithTag(LoginMainViewController::kFailureAlertTag);
        QCOMPARE(alert->title(), QString());
        QCOMPARE(alert->message(), QStringLiteral("用户名或密码错误，请重新输入！"));
        alert->pressButtonAtIndex(0);
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("LoginMainViewController"));
        // The typed name stays in its field after the alert closes.
        QCOMPARE(login->LoginId()->text(), QStringLiteral("2021010001"));
        QCOMPARE(var(QStringLiteral("USER_ID")), QStringLiteral("<missing>"));
    }

    void failureAlertOutlivingTheScreenOnlyCloses()
    {
        // The first sign-in fails; a second one, started once the first has answered,
        // signs in and replaces the stack while the failure alert is still up.
        server.queueReply(QStringLiteral("loginCheck"), Reply::failure(1, QStringLiteral("请求过于频繁")));
        LoginMainViewController *login = openSignIn();
        // Turns null when the screen is deleted, so the test can watch for that without touching a
        // dead object.
        QPointer<LoginMainViewController> screen(login);
        type(login, QStringLiteral("2021010001"), QStringLiteral("xingyuan"));
        QTRY_VERIFY(AlertView::visibleAlertWithTag(LoginMainViewController::kFailureAlertTag));
        // The fields still hold the name and password, so the same sign-in goes out again; the
        // queued failure is used up and init()'s success answers it.
        login->btClickedLogin();
        QTRY_COMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        // The screen has to be gone before the alert is pressed, or the press would not test an
        // alert that outlived it.
        QTRY_VERIFY(!screen);

        QTest::mouseClick(AlertView::visibleAlertWithTag(LoginMainViewController::kFailureAlertTag)->buttonAtIndex(0),
                          Qt::LeftButton);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        // Closing the alert must leave the drawer on top, with no return to the sign-in screen.
        QCOMPARE(AppFixture::topClass(app.get()), QStringLiteral("SideDrawerController"));
        QCOMPARE(var(QStringLiteral("USER_ID")), QStringLiteral("u2021010001"));
    }
};

// Supplies main() with the application object that the widgets need. The class is declared in a
// .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
