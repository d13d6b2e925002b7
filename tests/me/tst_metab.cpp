// The "me" tab against the campus-server double: the name line and number, the entry
// table and the popover menu, the own QR code, the work-state notice, sign-out
// whatever the server answers, and the exit confirmation.


#include "base/NotificationCenter.h"
#include "base/Process.h"
#include "data/MsgEngine.h"
#include "groups/QRcodeViewController.h"
#include "me/PersonalCenterView.h"
#include "base/BroadcastNames.h"
#include "platform/ImageView.h"
#include "platform/PopoverListView.h"
#include "platform/ProgressHUD.h"
#include "public/TouristViewController.h"
#include "support/PngBytes.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/TabbarView.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// A plain black picture. The tests recognise a picture by its size alone, so each one they serve
// has its own: 30 x 20 for the head, 58 x 58 for the QR code.
QByteArray pngOf(const QSize &size)
{
    return pngBytes(Qt::black, size);
}
}

// Each row starts with no screen. A test first sets globals, replies and holds, then calls open(),
// because the tab reads them from that moment on. What a test changes on the shared server, the
// hub or the exit hook must be undone in cleanup().
class TestMeTab : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    // Turns null by itself if the tab is destroyed while a test still runs, for example when
    // another screen replaces it.
    QPointer<PersonalCenterView> tab;

    // Makes the tab the root screen and waits until it is visible. It is not called from init()
    // because most tests need their globals or replies in place first.
    void open()
    {
        tab = new PersonalCenterView;
        stack = std::make_unique<ScreenFixture::Stack>(tab);
        QTRY_VERIFY(tab->isVisible());
    }

    // Row {2, 0} is the sign-out entry, and button 1 is 确定; button 0 is 取消, as entries() checks.
    // The tap goes straight to the table, so it does not show whether the window accepts input;
    // clickInWindow() is for that.
    void confirmSignOut()
    {
        tab->tabView()->tapRowAtIndexPath({2, 0});
        AlertView::visibleAlertWithTag(PersonalCenterView::kSignOutAlertTag)->pressButtonAtIndex(1);
    }

    // A click as the window gets it, through whatever holds the window's input.
    static void clickInWindow(QWidget *target)
    {
        // Catches a cell or button that is not there before it is dereferenced.
        QVERIFY(target);
        QWidget *window = target->window();
        // Sent to the window's handle and not to the widget: a click on the widget would reach it
        // even under something that holds the input. The centre of the target is converted to
        // window coordinates, since that is what the window expects.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, target->rect().center()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
    }

    void init()
    {
        ScreenFixture::freshStart(server);
    }

    void cleanup()
    {
        // Replies still held by a test that stopped early must not stay held for the next one, as
        // the server is shared.
        server.releaseHeldReplies();
        // The hub is a single instance, so the one-second timeout of one row would otherwise apply
        // to all later tests.
        DataEngine::getInstance()->serverEngine()->setTransferTimeout(ServerEngine::kDefaultTransferTimeoutMs);
        stack.reset();
        // The hook set by exit() refers to a local variable of that test, so it must not outlive
        // the row.
        Process::setExitHook(nullptr);
    }

    void nameLine_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QString>("shown");
        // Without a name the line consists of the type alone, and without a type the user counts
        // as a student.
        QTest::newRow("no values") << QVariant() << QVariant() << "(学生)";
        QTest::newRow("student") << QVariant("林晓") << QVariant("S") << "林晓(学生)";
        QTest::newRow("staff") << QVariant("赵敏") << QVariant("T") << "赵敏(教职工)";
        // The comparison is case-sensitive: "T" means staff, while "t" falls to the student label
        // like any other value.
        QTest::newRow("any other type") << QVariant("赵敏") << QVariant("t") << "赵敏(学生)";
    }

    void nameLine()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, type);
        QFETCH(QString, shown);
        // An invalid QVariant stands for a global without a value. All three are set before
        // open(), which builds the header from them.
        ScreenFixture::setGlobal(QStringLiteral("USER_NAME"), name);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TYPE"), type);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_REALUSERID"), QStringLiteral("2021010001"));
        open();
        QCOMPARE(tab->username()->text(), shown);
        QCOMPARE(tab->studentnuber()->text(), QStringLiteral("学工号：2021010001"));
    }

    void headerFollowsTheGlobalsButNotTheNumber()
    {
        ScreenFixture::setGlobal(QStringLiteral("USER_NAME"), QStringLiteral("林晓"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_REALUSERID"), QStringLiteral("2021010001"));
        // Served before any global names it, so that the later load finds the picture.
        server.setFile(QStringLiteral("/heads/new.png"), pngOf(QSize(30, 20)), "image/png");
        open();
        // Covers the tab, so that the pop below makes it appear again; that is when the header
        // takes over the new values.
        stack->push(new BaseViewController);
        ScreenFixture::setGlobal(QStringLiteral("USER_NAME"), QStringLiteral("林小晓"));
        // Changed together with the name to show the difference: the name follows when the tab
        // reappears, the number keeps its first value.
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_REALUSERID"), QStringLiteral("9"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_HEADIMG"), QStringLiteral("/heads/new.png"));
        stack->nav()->popViewControllerAnimated(false);
        QCOMPARE(tab->username()->text(), QStringLiteral("林小晓(学生)"));
        QCOMPARE(tab->studentnuber()->text(), QStringLiteral("学工号：2021010001"));
        // The name is right at once, but the picture has to come from the server first, so this
        // check waits.
        QTRY_COMPARE(tab->imageHead()->image().size(), QSize(30, 20));
    }

    void entries_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("screen"); // the screen pushed, or "alert <tag>"
        QTest::newRow("work state") << 0 << 0 << "WorkStateViewController";
        QTest::newRow("settings") << 1 << 0 << "SetViewController";
        QTest::newRow("about") << 1 << 1 << "AboutViewController";
        // The number is the alert's tag. entries() cuts it off after the space: "alert 102" gives
        // 102.
        QTest::newRow("sign out") << 2 << 0 << "alert 102";
        QTest::newRow("exit") << 2 << 1 << "alert 101";
    }

    void entries()
    {
        QFETCH(int, section);
        QFETCH(int, row);
        QFETCH(QString, screen);
        open();
        QCOMPARE(tab->tabView()->numberOfSections(), 3);
        // The table must offer as many rows as there are titles for the section, so an entry added
        // to one alone is noticed.
        QCOMPARE(tab->tabView()->numberOfRowsInSection(section), tab->titles().at(section).size());
        tab->tabView()->tapRowAtIndexPath({section, row});
        if (screen.startsWith(QLatin1String("alert"))) {
            AlertView *alert = AlertView::visibleAlertWithTag(screen.section(QLatin1Char(' '), 1).toInt());
            QVERIFY(alert);
            QCOMPARE(alert->title(), QStringLiteral("提示"));
            // Fixes the button order that the other tests rely on: 0 cancels and 1 confirms.
            QCOMPARE(alert->buttonTitles(), (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
            // The alert lies over the tab; nothing is pushed until it is answered.
            QCOMPARE(stack->nav()->viewControllers().size(), 1);
        } else {
            QCOMPARE(stack->topClass(), screen);
        }
    }

    void popoverMenu_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("screen");
        QTest::newRow("add friend") << 0 << "AddFriendViewController";
        QTest::newRow("scan") << 1 << "ZbarReaderViewController";
        QTest::newRow("feedback") << 2 << "FeedbackViewController";
    }

    void popoverMenu()
    {
        QFETCH(int, row);
        QFETCH(QString, screen);
        open();
        QTest::mouseClick(tab->addButton(), Qt::LeftButton);
        // A guarded pointer, because choosing a row may destroy the popover.
        QPointer<PopoverListView> popover = tab->popover();
        QVERIFY(popover && popover->isShown());
        QCOMPARE(popover->tableView()->numberOfRowsInSection(0), 3);
        QCOMPARE(popover->listFrame(), QRect(161, 70, 158, 120));
        popover->tableView()->tapRowAtIndexPath({0, row});
        QCOMPARE(stack->topClass(), screen);
        // Either outcome counts as closed: the popover is gone, or it still exists but is hidden.
        QVERIFY(!popover || !popover->isShown());
    }

    void headerTapOpensPersonalInformation()
    {
        open();
        // The click lands on the name label, yet it has to act as a tap on the header around it.
        QTest::mouseClick(tab->username(), Qt::LeftButton);
        QCOMPARE(stack->topClass(), QStringLiteral("PersonalInforViewController"));
    }

    void ownQrCode_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QVariantMap>("data");
        QTest::newRow("shown") << true
                               << QVariantMap{{QStringLiteral("qrCodeSrc"), QStringLiteral("/qrcode/u2021010001.png")}};
        QTest::newRow("refused") << false << QVariantMap();
        // A successful reply without qrCodeSrc counts as a failure as well, but there is no server
        // text to add.
        QTest::newRow("no picture named") << true << QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}};
    }

    void ownQrCode()
    {
        QFETCH(bool, success);
        QFETCH(QVariantMap, data);
        server.setFile(QStringLiteral("/qrcode/u2021010001.png"), pngOf(QSize(58, 58)), "image/png");
        server.setReply(QStringLiteral("getUserQrCode"),
                        success ? Reply::success(data) : Reply::failure(2, QStringLiteral("生成失败")));
        open();
        // The picture has its own tap: the header's does not open personal information too.
        QTest::mouseClick(tab->qrImage(), Qt::LeftButton);
        // The progress overlay must be there as soon as the click returns, before any answer can
        // come in.
        QVERIFY(ProgressHUD::allHUDsForView(tab).size() == 1);
        QTRY_COMPARE(server.count(QStringLiteral("getUserQrCode")), 1);
        QCOMPARE(server.requests(QStringLiteral("getUserQrCode")).first().data, QVariantMap());
        if (!success || !data.contains(QStringLiteral("qrCodeSrc"))) {
            // The server's text is appended only when the request was refused: that row reads
            // 获取个人二维码失败！生成失败, the row without a picture just the first part.
            const QString failed = QStringLiteral("获取个人二维码失败！");
            QTRY_COMPARE(ScreenFixture::notices(tab), QStringList{success ? failed : failed + QStringLiteral("生成失败")});
            QVERIFY(!tab->presentedViewController());
        } else {
            QTRY_VERIFY(tab->presentedViewController());
            auto *qr = qobject_cast<QRcodeViewController *>(tab->presentedViewController());
            QVERIFY(qr);
            // The reply names a path, and the screen needs a full address, so the file server's
            // address is put in front.
            QCOMPARE(qr->imageUrl(), server.fileEngineUrl() + QStringLiteral("/qrcode/u2021010001.png"));
            QTRY_COMPARE(qr->QRcodeImg()->image().size(), QSize(58, 58));
            // A tap near the corner, not on the code itself, closes the screen.
            QTest::mouseClick(qr, Qt::LeftButton, {}, QPoint(5, 5));
            QTRY_VERIFY(!tab->presentedViewController());
        }
        QTRY_VERIFY(ProgressHUD::allHUDsForView(tab).isEmpty());
        // The QR screen is presented over the tab and not pushed, so the navigation stack keeps
        // its single entry in every row.
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
    }

    void workStateNotice()
    {
        open();
        // Posted without a text, the broadcast must not show an empty notice.
        NotificationCenter::defaultCenter().post(BroadcastNames::kWorkStatusChange);
        QVERIFY(ScreenFixture::notices(tab).isEmpty());
        NotificationCenter::defaultCenter().post(BroadcastNames::kWorkStatusChange, QStringLiteral("工作状态修改成功"));
        QCOMPARE(ScreenFixture::notices(tab), QStringList{QStringLiteral("工作状态修改成功")});
        NoticeOverlay *notice = NoticeOverlay::noticesInView(tab).first();
        // 210 points below the middle, or as far up as keeps the whole box above the
        // tab bar.
        const int lowest = tab->height() - TabbarView::kHeight - 4;
        QVERIFY(notice->geometry().bottom() <= lowest);
        // With a tab 568 high and a bar of 49, lowest is 515 and the wanted centre 494. A notice
        // 40 high may have its centre as low as 495, so it stays at 494; one 60 high is limited to
        // 485 and moves up. One point of tolerance covers the rounding of the halves.
        QVERIFY(qAbs(notice->geometry().center().y() - std::min(tab->height() / 2 + 210, lowest - notice->height() / 2))
                <= 1);
        // A longer text, on more lines, reads whole above the bar too.
        NotificationCenter::defaultCenter().post(BroadcastNames::kWorkStatusChange,
                                                 QStringLiteral("网络超时，请稍后查看结果"));
        // The first notice may still be showing, so the newest one is taken from the end of the
        // list.
        QVERIFY(NoticeOverlay::noticesInView(tab).last()->geometry().bottom() <= lowest);
    }

    void signOut_data()
    {
        QTest::addColumn<Reply>("reply");
        // Three quite different endings of the request run through the same checks: the device
        // signs out in each of them.
        QTest::newRow("accepted") << Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
        QTest::newRow("refused") << Reply::failure(1, QStringLiteral("登录状态已经失效，请重新登录！"));
        QTest::newRow("connection dropped") << Reply::drop();
    }

    void signOut()
    {
        QFETCH(Reply, reply);
        server.setReply(QStringLiteral("loginOut"), reply);
        ScreenFixture::setGlobal(QStringLiteral("USER_NAME"), QStringLiteral("林晓"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_HEADIMG"), QStringLiteral("/heads/u1.png"));
        // Starts from a value other than 0, so that the 0 expected at the end proves the sign-out
        // reset it.
        DataEngine::getInstance()->msgEngine()->setMqttState(2);
        open();
        tab->tabView()->tapRowAtIndexPath({2, 0});
        AlertView::visibleAlertWithTag(PersonalCenterView::kSignOutAlertTag)->pressButtonAtIndex(1);
        QCOMPARE(ProgressHUD::allHUDsForView(tab).first()->labelText(), QStringLiteral("正在登出..."));

        QTRY_COMPARE(stack->topClass(), QStringLiteral("TouristViewController"));
        // The tourist screen replaces the stack instead of being pushed on it, so there is no way
        // back to the signed-in screens.
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
        // The tourist screen asks for its news at once.
        QTRY_COMPARE(server.count(QStringLiteral("queryNews")), 1);
        // (The network layer sends a dropped request once more before it gives up.)
        QVERIFY(server.count(QStringLiteral("loginOut")) >= 1);
        DataEngine *hub = DataEngine::getInstance();
        // Id and password must be gone in both places, from the hub and from the stored globals;
        // either one left behind would keep a part of the old sign-in.
        QCOMPARE(hub->userId(), QString());
        QCOMPARE(hub->userPassword(), QString());
        QCOMPARE(ScreenFixture::global(QStringLiteral("USER_ID")), QString());
        QCOMPARE(ScreenFixture::global(QStringLiteral("USER_PASSWORD")), QString());
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        QVERIFY(!MainDrawer::current());
        // The profile stays for the next sign-in.
        QCOMPARE(ScreenFixture::global(QStringLiteral("USER_NAME")), QStringLiteral("林晓"));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")), QStringLiteral("/heads/u1.png"));
    }

    // While "loginOut" is out nothing starts from the window, also once its prompt has
    // hidden itself: a tap on 注销 again opens no second sign-out.
    void signOutHoldsTheWindowUntilItsAnswer()
    {
        server.setReply(QStringLiteral("loginOut"), Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
        // The server receives the request but keeps its answer back, which holds the test in the
        // middle of the sign-out for as long as it needs.
        server.holdReplies(QStringLiteral("loginOut"));
        open();
        // Goes through the window on purpose: tapRowAtIndexPath() would call the table directly
        // and pass by the hold being tested. The cell is looked up anew for each tap.
        auto tapSignOut = [&] { clickInWindow(tab->tabView()->cellForRowAtIndexPath({2, 0})); };
        tapSignOut();
        QVERIFY(AlertView::visibleAlertWithTag(PersonalCenterView::kSignOutAlertTag));
        AlertView::visibleAlertWithTag(PersonalCenterView::kSignOutAlertTag)->pressButtonAtIndex(1);
        // Waits until the request has really reached the server, so that the second tap falls into
        // the time in question.
        QTRY_COMPARE(server.heldCount(), 1);
        ProgressHUD::hideAllHUDsForView(tab, false); // the hold does not rest on the overlay

        tapSignOut();
        QVERIFY(!AlertView::visibleAlertWithTag(PersonalCenterView::kSignOutAlertTag));
        server.releaseHeldReplies();
        QTRY_COMPARE(stack->topClass(), QStringLiteral("TouristViewController"));
        // Counted after the sign-out has ended, so a second request started by the second tap
        // would show here.
        QCOMPARE(server.count(QStringLiteral("loginOut")), 1);
    }

    // The prompt says why the window takes no input, for as long as it takes none (a
    // prompt of its own would hide itself after 2 s).
    void signOutPromptStaysWhileTheWindowIsHeld()
    {
        server.setReply(QStringLiteral("loginOut"), Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
        server.holdReplies(QStringLiteral("loginOut"));
        open();
        confirmSignOut();
        QTRY_COMPARE(server.heldCount(), 1);
        // value(0) gives a null pointer if there is no overlay, which the next check reports;
        // first() must not be called on an empty list.
        const QPointer<ProgressHUD> prompt = ProgressHUD::allHUDsForView(tab).value(0);
        QVERIFY(prompt);
        // Well beyond the 2 s after which a prompt would hide itself.
        QTest::qWait(5000);
        QVERIFY(prompt && prompt->isVisible());
        QCOMPARE(prompt->labelText(), QStringLiteral("正在登出..."));

        server.releaseHeldReplies();
        QTRY_COMPARE(stack->topClass(), QStringLiteral("TouristViewController"));
        // Null, not just hidden: the prompt object has to be destroyed by the time the tourist
        // screen is up.
        QVERIFY(!prompt);
    }

    // However "loginOut" ends, the window takes input again and the prompt goes: at a
    // timeout the device signs out; an answer of an ended sign-in signs nobody out.
    void theWindowComesBackHoweverTheSignOutEnds_data()
    {
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("no answer in time") << true;
        QTest::newRow("answered after a change of sign-in") << false;
    }

    void theWindowComesBackHoweverTheSignOutEnds()
    {
        QFETCH(bool, timesOut);
        DataEngine *hub = DataEngine::getInstance();
        server.setReply(QStringLiteral("loginOut"), Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}}));
        server.holdReplies(QStringLiteral("loginOut"));
        // Short enough to run out within the 5 s that the QTRY checks wait by default. It has to
        // be set before the request is sent; cleanup() puts the default back.
        if (timesOut)
            hub->serverEngine()->setTransferTimeout(1000);
        open();
        confirmSignOut();
        QTRY_COMPARE(server.heldCount(), 1);
        const QPointer<ProgressHUD> prompt = ProgressHUD::allHUDsForView(tab).value(0);
        QVERIFY(prompt);

        if (timesOut) {
            QTRY_COMPARE(stack->topClass(), QStringLiteral("TouristViewController"));
            QCOMPARE(hub->userId(), QString());
            auto *tourist = qobject_cast<TouristViewController *>(stack->top());
            QVERIFY(tourist);
            QTRY_VERIFY(ProgressHUD::allHUDsForView(tourist).isEmpty()); // its news are in
            // A click through the window again, since only this shows that input reaches the new
            // screen. The wait above keeps a progress overlay from taking the click.
            clickInWindow(tourist->loginButton());
            QTRY_COMPARE(stack->topClass(), QStringLiteral("LoginMainViewController"));
        } else {
            // Another user takes over while the answer is still held. When it is released, it
            // belongs to the earlier sign-in and must leave the new user's id alone.
            hub->setUserId(QStringLiteral("u2021010002"));
            server.releaseHeldReplies();
            QTRY_VERIFY(!prompt);
            QCOMPARE(hub->userId(), QStringLiteral("u2021010002"));
            // The main screen is still on top: nobody was sent to the tourist screen.
            QCOMPARE(stack->top(), stack->drawer());
            // The alert opens only if the click gets through the window, so it proves that the
            // hold has ended.
            clickInWindow(tab->tabView()->cellForRowAtIndexPath({2, 0}));
            QVERIFY(AlertView::visibleAlertWithTag(PersonalCenterView::kSignOutAlertTag));
        }
    }

    void cancelledSignOutDoesNothing()
    {
        open();
        tab->tabView()->tapRowAtIndexPath({2, 0});
        AlertView::visibleAlertWithTag(PersonalCenterView::kSignOutAlertTag)->pressButtonAtIndex(0);
        // Gives a request sent by mistake time to arrive; without the wait a count of 0 would
        // prove little.
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("loginOut")), 0);
        QCOMPARE(DataEngine::getInstance()->userId(), QStringLiteral("u2021010001"));
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
    }

    void exit_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("status"); // -1: the process goes on
        // Confirming is expected to end the process with status 1.
        QTest::newRow("confirmed") << 1 << 1;
        QTest::newRow("cancelled") << 0 << -1;
    }

    void exit()
    {
        QFETCH(int, button);
        QFETCH(int, status);
        // -1 is not a status the rows expect from the exit, so it can stand for a hook that was
        // not called.
        int exitStatus = -1;
        // Takes the status in place of a real exit, which would end the test program as well. It
        // writes to a local variable by reference, so cleanup() has to remove it.
        Process::setExitHook([&exitStatus](int s) { exitStatus = s; });
        open();
        tab->tabView()->tapRowAtIndexPath({2, 1});
        AlertView::visibleAlertWithTag(PersonalCenterView::kExitAlertTag)->pressButtonAtIndex(button);
        QCOMPARE(exitStatus, status);
        ScreenFixture::settle(server);
        QCOMPARE(server.requests().size(), 1); // only the marker: nothing was sent or saved
        QCOMPARE(DataEngine::getInstance()->userId(), QStringLiteral("u2021010001"));
    }
};

// As the test class is declared in this .cpp, its moc output is included below; the slots are
// found and run through that generated code.
QTEST_MAIN(TestMeTab)
#include "tst_metab.moc"
