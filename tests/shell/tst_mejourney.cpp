// End to end through the real application objects against the local campus server
// (build/campus-sim) and a real broker: sign in, open the "me" tab, change the name
// on the head-image and name screen, sign out, sign in again and see the new name,
// which only the campus server kept. Leaves a picture of the me tab in
// /tmp/me-tab.png.

#include "AppFixture.h"

#include "base/UserDefaults.h"
#include "me/EditHeadImgViewController.h"
#include "me/PersonalCenterView.h"
#include "me/PersonalInforViewController.h"
#include "platform/AlertFeedback.h"
#include "platform/ChoiceDialog.h"
#include "platform/ImageView.h"
#include "platform/SideDrawerController.h"
#include "public/TouristViewController.h"
#include "shell/LoginMainViewController.h"
#include "shell/TabbarViewController.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/SYTabBarItem.h"
#include "widgets/controls/TabbarView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
constexpr int kMeTab = 4;
}

class TestMeJourney : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    LocalCampus campus;
    OrvaneAppDelegate *app = nullptr;

    // From the tourist screen to the main drawer, typing as a user does.
    void signIn()
    {
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("TouristViewController"));
        QTest::mouseClick(qobject_cast<TouristViewController *>(campus.top())->loginButton(), Qt::LeftButton);
        auto *login = qobject_cast<LoginMainViewController *>(campus.top());
        QVERIFY(login);
        for (auto [field, text] :
            {std::pair{login->LoginId(), "2021010001"}, std::pair{login->LoginPassword(), "xingyuan"}}) {
            QTest::mouseClick(field, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), field);
            QTest::keyClicks(QApplication::focusWidget(), QLatin1String(text));
        }
        QTest::mouseClick(login->btnLogin(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(campus.tabs() && campus.tabs()->isVisible(), 15000);
    }

    PersonalCenterView *openMeTab()
    {
        SYTabBarItem *item = campus.tabs()->tabbar()->tabbar()->itemAtIndex(kMeTab);
        QTest::mouseClick(item, Qt::LeftButton);
        PersonalCenterView *me = campus.tabs()->forth();
        return me && me->isVisible() ? me : nullptr;
    }

private slots:
    void initTestCase()
    {
        AlertFeedback::setSoundOutputEnabled(false);
        UserDefaults::standard().setValue(QStringLiteral("isNoNeedInfo"), true);
        QVERIFY(campus.start());
    }

    void cleanupTestCase() { campus.stop(); }

    void nameChangeOutlivesSignOut()
    {
        app = campus.launch();
        QVERIFY(app);
        signIn();

        PersonalCenterView *me = openMeTab();
        QVERIFY(me);
        QCOMPARE(me->username()->text(), QStringLiteral("林晓(学生)"));
        QCOMPARE(me->studentnuber()->text(), QStringLiteral("学工号：2021010001"));
        // The sample head image comes from the campus server.
        QTRY_COMPARE(me->imageHead()->image().size(), QSize(96, 96));

        // Personal information, then the head-image and name screen.
        QTest::mouseClick(me->username(), Qt::LeftButton);
        auto *info = qobject_cast<PersonalInforViewController *>(campus.top());
        QVERIFY(info);
        QTest::mouseClick(info->headimage(), Qt::LeftButton);
        auto *editor = qobject_cast<EditHeadImgViewController *>(campus.top());
        QVERIFY(editor);
        ScreenFixture::typeInto(editor->username(), QStringLiteral("林小晓"));
        QTest::mouseClick(editor->finishButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(AlertView::visibleAlerts().size() == 1, 10000);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QStringLiteral("信息提交成功！！"));
        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        QTest::mouseClick(editor->titlebar()->findChild<QPushButton *>(QStringLiteral("btnBack")), Qt::LeftButton);
        QTRY_COMPARE(campus.top(), info);
        QCOMPARE(info->username()->text(), QStringLiteral("林小晓"));
        QTest::mouseClick(info->titlebar()->findChild<QPushButton *>(QStringLiteral("btnBack")), Qt::LeftButton);
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("SideDrawerController"));
        QTRY_COMPARE(me->username()->text(), QStringLiteral("林小晓(学生)"));
        AppFixture::snapshot(
            app->window(), folder.path(), QStringLiteral("me-tab.png"), QStringLiteral("/tmp/me-tab.png"));

        // Sign out: the tourist screen, no sign-in.
        me->tabView()->tapRowAtIndexPath({2, 0});
        AlertView::visibleAlertWithTag(PersonalCenterView::kSignOutAlertTag)->pressButtonAtIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(AppFixture::topClass(app), QStringLiteral("TouristViewController"), 10000);
        QVERIFY(!OrvaneAppDelegate::isSignedIn());
        QCOMPARE(app->mqttState(), 0);

        // Signing in again (as on another device, with nothing of the old profile left
        // here) brings the name the campus server kept.
        DataEngine::getInstance()->removeGlobalVar(QStringLiteral("USER_NAME"));
        signIn();
        QCOMPARE(storedName(), QStringLiteral("林小晓"));
        me = openMeTab();
        QVERIFY(me);
        QCOMPARE(me->username()->text(), QStringLiteral("林小晓(学生)"));
    }

private:
    static QString storedName()
    {
        const QVariant name = DataEngine::getInstance()->getGlobalVar(QStringLiteral("USER_NAME"));
        return name.isValid() ? name.toString() : QStringLiteral("<missing>");
    }
};

QTEST_MAIN(TestMeJourney)
#include "tst_mejourney.moc"
