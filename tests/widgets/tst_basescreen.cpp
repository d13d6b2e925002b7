// The base screen on the navigation stack: title bar, back action and its overlay
// guard, notices, head image address, and a look at a screen with the tab bar.

#include "base/AppPaths.h"
#include "base/SecretStore.h"
#include "data/DataEngine.h"
#include "platform/Animations.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "platform/NoticeOverlay.h"
#include "platform/ProgressHUD.h"
#include "platform/SideDrawerController.h"
#include "platform/ViewTags.h"
#include "support/ShownText.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ProgressHUDCalls.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The plainest screen the tests can push: a white view with a title bar and back button. The back,
// overlay and notice behaviour under test comes from BaseViewController, to which this class adds
// no logic.
class Screen : public BaseViewController
{
public:
    explicit Screen(const QString &title) : m_title(title) {}
    void viewDidLoad() override
    {
        // The base class sets itself up first; the style and title bar are put on top of that.
        BaseViewController::viewDidLoad();
        setStyleSheet(QStringLiteral("background: white;"));
        addTitleBarWithBackBtn(m_title, true);
    }
    // Kept because the title bar is built in viewDidLoad() and not in the constructor.
    QString m_title;
};

// Drags 180 pixels to the right and 5 down, through a point in between, so the view sees a
// movement and not just a press and a release. The small drop makes the path slightly uneven, as a
// finger's would be. The events go straight to the given view.
void swipeRight(QWidget *view)
{
    const QPoint from(20, view->height() / 2);
    const QPoint to(200, view->height() / 2 + 5);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, QPoint(110, from.y()));
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}

} // namespace

// Each test gets a navigation stack of its own: init() builds it with a drawer as its root, and
// cleanup() deletes it. The data folder and the DataEngine are shared by the whole run, so global
// variables outlive a test; those that check a name or head image set or remove the variable
// first.
class TestBaseScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void titleBarHeight_data();
    void titleBarHeight();
    void backPopsTheMainStack();
    void loadingOverlayBlocksBackUntilRemoved();
    void promptOverlayGoesWithItsHold();
    void overlayFadingOutHoldsNothing();
    void hidingPassesOverAnOverlayFadingOut_data();
    void hidingPassesOverAnOverlayFadingOut();
    void warningNoticeIsRemovedAfterItsTime();
    void dismissTapLeavesTextInputsAlone_data();
    void dismissTapLeavesTextInputsAlone();
    void titleAndNameShownAsWritten();
    void headImageAddress_data();
    void headImageAddress();
    void screenshotWithTabBar();

private:
    QTemporaryDir m_dir;
    // Both pointers are set anew by init() and are meant for use within a test only. m_drawer is
    // the bottom of the stack, so a test that has gone all the way back finds it on top.
    NavigationController *m_nav = nullptr;
    SideDrawerController *m_drawer = nullptr;
};

void TestBaseScreen::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Points the data folder at the temporary directory before the DataEngine is first asked for,
    // so the run works on an empty folder that is removed with m_dir.
    AppPaths::setDataFolder(m_dir.path());
    SecretStore::instance().setKeychainEnabled(false);
    // Port 1 on the local machine normally has no listener, so head images fail to load quickly
    // and no request leaves the machine. headImageAddress_data() expects this very address as the
    // base.
    DataEngine::getInstance()->setFileEngineUrl(QStringLiteral("http://127.0.0.1:1/fe"));
}

void TestBaseScreen::init()
{
    // titleBarHeight() sets a system version, which would otherwise carry over and shift the title
    // bar in the tests after it.
    DeviceMetrics::reset();
    m_drawer = new SideDrawerController(new ViewController, new Screen(QStringLiteral("main")));
    m_nav = new NavigationController(m_drawer);
    MainDrawer::setCurrent(m_drawer);
    m_nav->show();
    // The tests send mouse events and compare geometry, which needs a window that is really on the
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_nav));
}

void TestBaseScreen::cleanup()
{
    // Two tests switch animations on. Switching them off here and not at the end of those tests
    // also covers a failed check, which leaves the test early.
    Animations::setEnabled(false);
    delete m_nav;
    m_nav = nullptr;
}

void TestBaseScreen::titleBarHeight_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("labelY");
    // Up to 7.0.x the bar is 44 high and its contents start at the top; from 7.1 on it is 64 high
    // with the contents 20 lower. The row 7.0.6 makes sure that a third number does not count as
    // later than 7.0.
    QTest::newRow("7.0") << "7.0" << 44 << 0;
    QTest::newRow("7.0.6") << "7.0.6" << 44 << 0;
    QTest::newRow("7.1") << "7.1" << 64 << 20;
    QTest::newRow("8.0") << "8.0" << 64 << 20;
}

void TestBaseScreen::titleBarHeight()
{
    QFETCH(QString, version);
    QFETCH(int, height);
    QFETCH(int, labelY);
    // Set before the screen exists, because the bar gets its size when the screen is built.
    DeviceMetrics::setSystemVersion(version);
    auto *screen = new Screen(QStringLiteral("标题"));
    m_nav->pushViewController(screen, false);
    QVERIFY(screen->titlebar());
    QCOMPARE(screen->titlebar()->geometry(), QRect(0, 0, 320, height));
    // Body and bar together fill the 568 pixels: 0 to 44 and then 524 more, or 0 to 64 and then
    // 504.
    QCOMPARE(BaseViewController::bodyFrame(), QRect(0, height, 320, 568 - height));
    QCOMPARE(screen->labelTitle()->geometry(), QRect(40, labelY, 240, 40));
    QCOMPARE(screen->labelTitle()->text(), QStringLiteral("标题"));
    // The back button reaches 5 pixels above and below the 40 pixels of the title. With labelY 20
    // that is 15 to 65; with labelY 0 it starts at -5, above the edge of the bar.
    QCOMPARE(screen->titlebar()->findChild<QWidget *>(QStringLiteral("btnBack"))->geometry(),
             QRect(0, labelY - 5, 60, 50));
}

void TestBaseScreen::backPopsTheMainStack()
{
    auto *first = new Screen(QStringLiteral("一"));
    auto *second = new Screen(QStringLiteral("二"));
    m_nav->pushViewController(first, true);
    m_nav->pushViewController(second, true);
    // Three, because the drawer from init() is already on the stack.
    QCOMPARE(m_nav->viewControllers().size(), 3);
    QCOMPARE(m_nav->topViewController(), second);

    swipeRight(second);
    QCOMPARE(m_nav->topViewController(), first);
    QVERIFY(first->isVisible());

    // The back arrow does the same.
    auto *arrow = first->titlebar()->findChild<QWidget *>(QStringLiteral("btnBack"));
    QTest::mouseClick(arrow, Qt::LeftButton);
    QCOMPARE(m_nav->topViewController(), m_drawer);
    QCOMPARE(m_nav->viewControllers().size(), 1);
}

void TestBaseScreen::loadingOverlayBlocksBackUntilRemoved()
{
    auto *screen = new Screen(QStringLiteral("加载"));
    m_nav->pushViewController(screen, false);
    ProgressHUD *hud = ProgressHUDCalls::showHUDAddedTo(screen, true);
    QCOMPARE(ViewTags::tag(hud), 68338);
    QCOMPARE(hud->labelText(), QStringLiteral("正在加载中..."));

    swipeRight(screen);
    // Swipe and direct call are both tried before the one check below: if either got through, the
    // screen would no longer be on top.
    screen->btnBack();
    QCOMPARE(m_nav->topViewController(), screen);

    QVERIFY(ProgressHUD::hideHUDForView(screen, true));
    // Checked without waiting, although hiding was asked for with animation: animations are off in
    // this test, so the overlay must be gone at once.
    QVERIFY(!ViewTags::viewWithTag(screen, 68338));
    swipeRight(screen);
    QCOMPARE(m_nav->topViewController(), m_drawer);
}

// A passing prompt holds the back action while it shows, and no longer: it goes from the
// view when it hides itself, so nothing holds the screen without saying so.
void TestBaseScreen::promptOverlayGoesWithItsHold()
{
    auto *screen = new Screen(QStringLiteral("提示"));
    m_nav->pushViewController(screen, false);
    // The overlay deletes itself, so a QPointer is used: it turns null at that moment, where a
    // plain pointer would be left dangling.
    const QPointer<ProgressHUD> hud = ProgressHUDCalls::showHUDAddedTo(screen, QStringLiteral("加载中..."), true);
    QCOMPARE(ViewTags::tag(hud), 68338);
    swipeRight(screen);
    QCOMPARE(m_nav->topViewController(), screen);

    QSignalSpy hidden(hud, &ProgressHUD::wasHidden);
    QVERIFY(hidden.wait(5000)); // hides itself after 2.0 s
    // When wasHidden is sent, the overlay must already be out of the view. The object itself may
    // go a little later, hence the waiting check after it.
    QVERIFY(!ViewTags::viewWithTag(screen, 68338));
    QTRY_VERIFY(!hud);
    swipeRight(screen);
    QCOMPARE(m_nav->topViewController(), m_drawer);
}

// With the overlays fading as on a device: an overlay taken off at an answer holds
// nothing while it fades, so a step run at the answer (leaving the screen) is not ignored.
void TestBaseScreen::overlayFadingOutHoldsNothing()
{
    Animations::setEnabled(true);
    auto *screen = new Screen(QStringLiteral("加载"));
    m_nav->pushViewController(screen, false);
    ProgressHUD *hud = ProgressHUDCalls::showHUDAddedTo(screen, true);
    // First shows that the overlay does hold the screen. Without this, the successful back step at
    // the end would not prove that dismiss() released it.
    screen->btnBack();
    QCOMPARE(m_nav->topViewController(), screen);
    hud->dismiss(true);
    QVERIFY(ViewTags::viewWithTag(screen, 68338)); // still fading
    // Called at once, with no return to the event loop since dismiss(), so the overlay is still in
    // the view when the back action decides.
    screen->btnBack();
    QCOMPARE(m_nav->topViewController(), m_drawer);
}

// With the overlays fading as on a device: one already on its way out is not taken
// again, so the one under it goes too, and a view whose overlays all fade has none to take.
void TestBaseScreen::hidingPassesOverAnOverlayFadingOut_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("the newest") << false;
    QTest::newRow("every one") << true;
}

void TestBaseScreen::hidingPassesOverAnOverlayFadingOut()
{
    QFETCH(bool, all);
    Animations::setEnabled(true);
    auto *screen = new Screen(QStringLiteral("加载"));
    m_nav->pushViewController(screen, false);
    const QPointer<ProgressHUD> under = ProgressHUD::showHUDAddedTo(screen, false);
    const QPointer<ProgressHUD> top = ProgressHUD::showHUDAddedTo(screen, false);
    // Only the upper overlay starts to fade. It is still listed with the other, so the hide calls
    // below must tell the two apart by isLeaving() and not by being there.
    top->dismiss(true);
    QVERIFY(top->isLeaving());
    QCOMPARE(ProgressHUD::allHUDsForView(screen).size(), 2); // still fading

    // Both ways must take the lower overlay: the count is 1 and not 2, since the fading one is
    // passed over, and hideHUDForView() returns true because it found one to take.
    if (all)
        QCOMPARE(ProgressHUD::hideAllHUDsForView(screen, true), 1);
    else
        QVERIFY(ProgressHUD::hideHUDForView(screen, true));
    QVERIFY(under->isLeaving());
    // Now both are fading, so there is nothing to hide: false and 0, even though the overlays may
    // still be in the view.
    QVERIFY(!ProgressHUD::hideHUDForView(screen, true));
    QCOMPARE(ProgressHUD::hideAllHUDsForView(screen, true), 0);
    QTRY_VERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());
    QTRY_VERIFY(!under && !top);
}

void TestBaseScreen::warningNoticeIsRemovedAfterItsTime()
{
    auto *screen = new Screen(QStringLiteral("通知"));
    m_nav->pushViewController(screen, false);
    screen->showAlertHUD(QStringLiteral("请输入内容"));
    const auto notices = NoticeOverlay::noticesInView(screen);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first()->text(), QStringLiteral("请输入内容"));
    QCOMPARE(notices.first()->imageName(), QStringLiteral("icon_warning"));
    // The centre of a QRect is rounded to whole pixels, so two rectangles with the same middle can
    // differ by one in x and one in y; a distance of 2 allows for that.
    QVERIFY((notices.first()->geometry().center() - screen->rect().center()).manhattanLength() <= 2);
    // The spy is set up before the event loop runs again, so the signal cannot be missed. The
    // pointer is not used after the wait, as the notice is gone by then.
    QSignalSpy removed(notices.first(), &NoticeOverlay::removed);
    QVERIFY(removed.wait(3000));
    QVERIFY(NoticeOverlay::noticesInView(screen).isEmpty());
    // A notice lets the user leave.
    swipeRight(screen);
    QCOMPARE(m_nav->topViewController(), m_drawer);
}

void TestBaseScreen::dismissTapLeavesTextInputsAlone_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("line editor") << "line";
    QTest::newRow("text editor, a click on its viewport") << "text";
    QTest::newRow("spin box, a click on its inner field") << "spin";
}

void TestBaseScreen::dismissTapLeavesTextInputsAlone()
{
    QFETCH(QString, input);
    auto *screen = new Screen(QStringLiteral("编辑"));
    m_nav->pushViewController(screen, false);
    int taps = 0;
    // The tap is added before the inputs exist, so it has to leave alone children that come later
    // too. The handler counts its calls and drops the focus, which would stop the typing below if
    // it ran wrongly.
    screen->addKeyboardDismissTap([&] {
        ++taps;
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    });
    auto *line = new QLineEdit(screen);
    line->setGeometry(20, 100, 280, 30);
    auto *text = new QTextEdit(screen);
    text->setGeometry(20, 150, 280, 80);
    auto *spin = new QSpinBox(screen);
    spin->setGeometry(20, 250, 120, 30);
    // Qt does not show a child by itself when it is added to a parent already visible.
    for (QWidget *w : {static_cast<QWidget *>(line), static_cast<QWidget *>(text), static_cast<QWidget *>(spin)})
        w->show();

    // The click goes to the widget that gets it in real use: a text editor takes the mouse on its
    // viewport and a spin box on its inner line editor. Neither is the input widget itself, so the
    // check has to look at parents as well.
    QWidget *clicked = input == "line" ? static_cast<QWidget *>(line)
                       : input == "text" ? text->viewport()
                                         : spin->findChild<QLineEdit *>();
    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(10, clicked->height() / 2));
    // The keys go to whatever has the focus, not to the clicked input, so the text arrives only if
    // the click gave the focus and nothing took it away.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
    const QString typed = input == "line" ? line->text() : input == "text" ? text->toPlainText() : spin->text();
    QVERIFY2(typed.contains(QStringLiteral("12")), qPrintable(typed)); // the spin box keeps its 0 beside it
    QCOMPARE(taps, 0);

    // A tap beside the inputs closes the keyboard.
    QTest::mouseClick(screen, Qt::LeftButton, {}, QPoint(160, 400));
    // The point (160, 400) is clear of the inputs, the lowest of which ends at y = 280 (250 + 30).
    // The counter was 0 before, so this tap alone makes it 1.
    QCOMPARE(taps, 1);
    QVERIFY(!QApplication::focusWidget() || !BaseViewController::isInTextInput(QApplication::focusWidget()));
}

void TestBaseScreen::titleAndNameShownAsWritten()
{
    // Titles (a group's or a person's name, say) and the user's name come from outside.
    const QString name = QStringLiteral("<b>x</b><img src=\"http://127.0.0.1:1/p.png\">");
    // Set before addHeadImage(), which puts the name on the screen. A QLabel left to detect the
    // format would take this text for HTML and show a bold x.
    DataEngine::getInstance()->setGlobalVar(QStringLiteral("USER_NAME"), name);
    auto *screen = new Screen(name);
    m_nav->pushViewController(screen, false);
    screen->addHeadImage();
    QCOMPARE(shownText(screen->labelTitle()), name);
    QCOMPARE(shownText(screen->labelName()), name);
    // Refreshing writes the name a second time, and it must stay plain text then too.
    screen->refreshImagehead();
    QCOMPARE(shownText(screen->labelName()), name);
}

void TestBaseScreen::headImageAddress_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("url");
    // A stored path is joined to the file engine address from initTestCase(), an address with http
    // is taken as it is, and with nothing stored the bare base address remains.
    QTest::newRow("path") << QVariant(QStringLiteral("/upload/head/a.png"))
                          << QStringLiteral("http://127.0.0.1:1/fe/upload/head/a.png");
    QTest::newRow("http") << QVariant(QStringLiteral("http://cdn.example/a.png"))
                          << QStringLiteral("http://cdn.example/a.png");
    QTest::newRow("unset") << QVariant() << QStringLiteral("http://127.0.0.1:1/fe");
}

void TestBaseScreen::headImageAddress()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, url);
    // An invalid QVariant stands for "unset". The variable is removed then, as the value from the
    // row before would still be there.
    if (stored.isValid())
        DataEngine::getInstance()->setGlobalVar(QStringLiteral("LOGIN_USER_HEADIMG"), stored);
    else
        DataEngine::getInstance()->removeGlobalVar(QStringLiteral("LOGIN_USER_HEADIMG"));
    QCOMPARE(BaseViewController::headImageUrl(), url);
}

void TestBaseScreen::screenshotWithTabBar()
{
    DataEngine::getInstance()->setGlobalVar(QStringLiteral("USER_NAME"), QStringLiteral("张三"));
    DataEngine::getInstance()->removeGlobalVar(QStringLiteral("LOGIN_USER_HEADIMG"));
    auto *screen = new Screen(QStringLiteral("掌上星园"));
    m_nav->pushViewController(screen, false);
    screen->addHeadImage();
    QCOMPARE(screen->labelName()->text(), QStringLiteral("张三"));
    QCOMPARE(screen->btnHeadImageBtn()->geometry(), QRect(10, 20, 40, 40));
    // The bar takes the bottom 49 pixels, from 519 to 568.
    auto *bar = new TabbarView(QRect(0, 568 - 49, 320, 49), screen);
    bar->show();
    bar->setCurrentTab(0);
    bar->SetMessageNumber(QStringLiteral("5"), 1);
    bar->SetMessageNumber(QStringLiteral("120"), 2);
    QCOMPARE(ViewTags::viewWithTag(screen, 100), bar->tabbar());
    screen->showAlertHUD(QStringLiteral("修改成功"));

    const QImage shot = m_nav->grab().toImage();
    QVERIFY(!shot.isNull());
    const QString path = m_dir.filePath(QStringLiteral("base-screen.png"));
    QVERIFY(shot.save(path));
    // QFile::copy() does not overwrite, so an older copy has to go first. The copy is for looking
    // at afterwards, since the original disappears with m_dir. Its result is not checked, so a
    // machine without /tmp does not fail the test.
    QFile::remove(QStringLiteral("/tmp/screens-shot.png"));
    QFile::copy(path, QStringLiteral("/tmp/screens-shot.png"));
    qInfo() << "screenshot:" << path;
}

QTEST_MAIN(TestBaseScreen)
#include "tst_basescreen.moc"
