// The screen platform: the navigation stack and screen lifecycle, the side drawer,
// alerts and action sheets (their screen gone, a tag shown twice, a message of any
// length whole in its box), view tags, and the
// image loader against the campus-server double, animated pictures included.

#include "base/AppPaths.h"
#include "base/SecretStore.h"
#include "platform/ChoiceDialog.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/LoadMoreFooter.h"
#include "platform/MainWindow.h"
#include "platform/NavigationController.h"
#include "platform/PopoverListView.h"
#include "platform/SideDrawerController.h"
#include "platform/TableView.h"
#include "platform/ViewTags.h"
#include "server-double/CampusServerDouble.h"
#include "support/PngBytes.h"

#include <QDialog>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A screen that only counts the calls made to it. Both drawer hooks add to the same counter, so
// one complete opening of the drawer counts as 2.
class Probe : public ViewController
{
public:
    int loads = 0, appears = 0, disappears = 0, drawerNotices = 0;
    void viewDidLoad() override { ++loads; }
    void viewWillAppear(bool) override { ++appears; }
    void viewWillDisappear(bool) override { ++disappears; }
    void drawerWillOpen() override { ++drawerNotices; }
    void drawerDidOpen() override { ++drawerNotices; }
};

// A solid square. The tests look only at the pixel (0, 0) of a loaded picture, so a small one is
// enough.
QByteArray pngBytes(const QColor &color)
{
    return pngBytes(color, QSize(16, 16));
}

// Data source and selection log in one. A test may change `rows` at any time, but it then calls
// reloadData() so that the table asks for the number again.
class Rows : public TableViewDataSource, public TableViewDelegate
{
public:
    int rows = 10000;
    // Counts only cells that had to be constructed, so it stays low for as long as the table hands
    // used cells back.
    int made = 0;
    QList<IndexPath> selected;
    int numberOfRowsInSection(TableView *, int) override { return rows; }
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &index) override
    {
        // The identifier asked for must be the one the new cell is made with below; with two
        // different names no cell would ever be found for reuse.
        TableViewCell *cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        if (!cell) {
            cell = new TableViewCell(QStringLiteral("row"));
            ++made;
        }
        // Set for new and reused cells alike, since a reused one still shows the number of its
        // former row.
        cell->textLabel()->setText(QString::number(index.row));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView *, const IndexPath &index) override { selected.append(index); }
};

// A GIF of solid square frames, one colour each (up to four), `delayCs` hundredths of
// a second apart, looping for ever.
QByteArray gifBytes(const QList<QColor> &frames, int side = 8, int delayCs = 5)
{
    // Frame f is drawn entirely with colour f of the shared table, which is why there can be at
    // most four frames: an index of 4 would be read as the clear code.
    QByteArray out("GIF89a");
    // GIF stores 16-bit numbers low byte first: a delay of 5 is written as 05 00, and 300 would be
    // 2c 01.
    const auto le16 = [&out](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    le16(side);
    le16(side);
    // The top bit announces the table and the low three bits, here 1, give its size as 2^(1+1) = 4
    // entries.
    out.append(char(0x91)); // a global colour table of four entries
    out.append(char(0));
    out.append(char(0));
    // Four entries are written whatever the number of frames, because the header has promised
    // four; missing ones are black. With fewer, the decoder would take the bytes that follow for
    // colours.
    for (int i = 0; i < 4; ++i) {
        const QColor c = frames.value(i, QColor(Qt::black));
        out.append(char(c.red()));
        out.append(char(c.green()));
        out.append(char(c.blue()));
    }
    // The length is given because the block holds zero bytes: 3 bytes of introduction, 11 of name
    // and 5 of data make 19. The loop count of zero means for ever.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int f = 0; f < frames.size(); ++f) {
        out.append("\x21\xf9\x04\x04", 4); // each frame replaces the last
        le16(delayCs);
        out.append("\x00\x00", 2);
        out.append(char(0x2c));
        le16(0);
        le16(0);
        le16(side);
        le16(side);
        out.append(char(0));
        // With a size of 2 the colours take the codes 0 to 3, 4 is the clear code and 5 the end
        // code, and codes start out three bits wide.
        out.append(char(2)); // the smallest LZW code size
        // A clear code before every pixel keeps every code three bits wide.
        QByteArray data;
        quint32 bitsHeld = 0;
        int count = 0;
        // Packs three-bit codes, lowest bits first, and passes on each full byte. For frame 1 the
        // codes 4, 1, 4 give 4 + 8 + 256 = 268 with nine bits held: the byte 12 goes out and one
        // bit of value 1 stays for the next code.
        const auto put = [&](int code) {
            bitsHeld |= quint32(code) << count;
            count += 3;
            for (; count >= 8; count -= 8, bitsHeld >>= 8)
                data.append(char(bitsHeld & 0xff));
        };
        // A clear code empties the decoder's table, so the pixel after it is always a plain colour
        // code. The price is two codes per pixel, which does not matter at this size.
        for (int p = 0; p < side * side; ++p) {
            put(4);
            put(f);
        }
        put(5);
        // Writes the bits that did not fill a byte. An 8 by 8 frame has 64 * 2 + 1 = 129 codes or
        // 387 bits, that is 48 whole bytes and three bits over; without this step the end code
        // would be lost.
        if (count > 0)
            data.append(char(bitsHeld & 0xff));
        // Picture data is stored in blocks of at most 255 bytes, each led by its length, since the
        // length has a single byte. The 49 bytes of a default frame fit in one block; the zero
        // written after the loop ends the sequence.
        for (int i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3b));
    return out;
}

} // namespace

class TestScreenPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pushPopAndLifecycle();
    void onlyScreens();
    void modalPresentation();
    void drawer();
    void viewWithTag();
    void alertsAnsweredByIndex();
    void actionSheetNumbering();
    void alertOutlivingItsScreenOnlyCloses();
    void sameTagIsNotStacked();
    void alertShowsItsWholeMessage_data();
    void alertShowsItsWholeMessage();
    void imageLoader();
    void emptyReferencesFetchNothing_data();
    void emptyReferencesFetchNothing();
    void animatedPicturePlaysWhileShown();
    void longTableKeepsFewCells();
    void shrinkingTableKeepsItsRowsInSight();
    void scrolledRowsTakeShownCells();
    void pullUpLoadsMore();
    void aCellsTextStandsBesideItsPicture();
    void popoverList();

private:
    // Lives as long as the test object, so the folder is there for all tests and is removed with
    // its contents at the end.
    QTemporaryDir m_dir;
};

void TestScreenPlatform::initTestCase()
{
    // Qt Test runs this once before the first test, so the data folder is the temporary one and
    // the keychain is off before a test body uses any shared object.
    AppPaths::setDataFolder(m_dir.path());
    SecretStore::instance().setKeychainEnabled(false);
}

void TestScreenPlatform::pushPopAndLifecycle()
{
    // Screens are made with new because the controller disposes of them: a popped screen is
    // deleted by it, as checked further down.
    auto *root = new Probe;
    NavigationController nav(root);
    nav.show();
    QVERIFY(QTest::qWaitForWindowExposed(&nav));
    QCOMPARE(root->loads, 1);
    QCOMPARE(root->appears, 1);

    auto *a = new Probe;
    // Set up after the root is in place, so it counts only the push and the successful pop. The
    // refused pop of the root must not signal, hence the count of 2 below.
    QSignalSpy changed(&nav, &NavigationController::stackChanged);
    nav.pushViewController(a, true);
    QCOMPARE(nav.viewControllers(), (QList<ViewController *>{root, a}));
    QCOMPARE(nav.topViewController(), a);
    QCOMPARE(a->navigationController(), &nav);
    QCOMPARE(a->geometry(), nav.rect());
    QVERIFY(a->isVisible());
    QVERIFY(!root->isVisible());
    QCOMPARE(root->disappears, 1);
    QCOMPARE(a->loads, 1);

    // The popped screen is handed back alive, so the caller can still read from it, but it is
    // deleted later. The QPointer turns null at that moment, and QTRY_VERIFY runs the event loop
    // that brings it about.
    QPointer<ViewController> popped = nav.popViewControllerAnimated(true);
    QCOMPARE(popped.data(), a);
    QCOMPARE(nav.topViewController(), root);
    QCOMPARE(root->appears, 2);
    // A screen that comes back into view appears again but is not loaded again.
    QCOMPARE(root->loads, 1);
    QTRY_VERIFY(!popped); // deleted once control returns to the loop
    QVERIFY(!nav.popViewControllerAnimated(false)); // the root stays
    QCOMPARE(changed.count(), 2);

    auto *b = new Probe;
    auto *c = new Probe;
    nav.pushViewController(b, false);
    nav.pushViewController(c, false);
    // The answer lists the screens that were taken off, here b and c; the target itself stays and
    // is not among them.
    QCOMPARE(nav.popToViewController(root, false).size(), 2);
    QCOMPARE(nav.viewControllers().size(), 1);
}

void TestScreenPlatform::onlyScreens()
{
    auto *root = new Probe;
    NavigationController nav(root);
    nav.show();
    nav.pushViewController(new Probe, false);
    // Taken before the stack is replaced, because the old root is deleted as a consequence and
    // `root` must not be used afterwards.
    QPointer<ViewController> oldRoot = root;
    auto *only = new Probe;
    nav.setViewControllers({only}, true);
    QCOMPARE(nav.viewControllers(), QList<ViewController *>{only});
    QVERIFY(only->isVisible());
    QTRY_VERIFY(!oldRoot);
}

void TestScreenPlatform::modalPresentation()
{
    auto *root = new Probe;
    NavigationController nav(root);
    nav.show();
    auto *modal = new Probe;
    bool done = false;
    // The completion is called before presentViewController() returns, even with animation asked
    // for; `done` is checked without the event loop running in between.
    root->presentViewController(modal, true, [&]() { done = true; });
    QVERIFY(done);
    QCOMPARE(root->presentedViewController(), modal);
    QCOMPARE(modal->presentingViewController(), root);
    QCOMPARE(nav.visibleViewController(), modal);
    // A modal screen covers the window and not just the area of the screen that presents it.
    QCOMPARE(modal->geometry(), nav.window()->rect());
    QVERIFY(root->isVisible()); // the presenter stays under it
    // dismissViewControllerAnimated() is called on the modal screen itself, so its deletion has to
    // wait until that call has returned; the guard shows that it does happen later.
    QPointer<ViewController> guard(modal);
    modal->dismissViewControllerAnimated(true);
    QVERIFY(!root->presentedViewController());
    QCOMPARE(nav.visibleViewController(), root);
    QTRY_VERIFY(!guard);
}

void TestScreenPlatform::drawer()
{
    auto *left = new Probe;
    auto *centre = new Probe;
    // The drawer is a local here, unlike the two screens inside it. That matters at the end of the
    // test, where a controller gets hold of it.
    SideDrawerController drawer(left, centre);
    QCOMPARE(left->drawer(), &drawer);
    QCOMPARE(centre->drawer(), &drawer);
    QCOMPARE(centre->loads, 1);
    QCOMPARE(left->loads, 0); // built when the drawer first opens
    drawer.show();

    // Until setCanMove(true) is called, open() does nothing.
    drawer.open(); // can-move is off
    QVERIFY(!drawer.isOpen());
    drawer.setCanMove(true);
    drawer.open();
    QVERIFY(drawer.isOpen());
    QCOMPARE(left->loads, 1);
    // One notice before the opening and one after it.
    QCOMPARE(left->drawerNotices, 2);
    QCOMPARE(centre->x(), SideDrawerController::kLeftWidth);
    drawer.open(); // open again closes
    QVERIFY(!drawer.isOpen());
    QCOMPARE(centre->x(), 0);

    // With the drawer as the root of a navigation stack, the screen inside the drawer must find
    // the controller through it.
    NavigationController nav(&drawer);
    QCOMPARE(centre->navigationController(), &nav);
    // `nav` is destroyed before `drawer`, and a QObject deletes its children. The drawer is
    // therefore taken off the stack and then loses its parent, or it would be deleted as a child
    // although it is a local.
    nav.setViewControllers({}, false);
    drawer.setParent(nullptr); // the drawer is this test's own
}

void TestScreenPlatform::viewWithTag()
{
    QWidget root;
    auto *a = new QWidget(&root);
    auto *a1 = new QWidget(a);
    auto *b = new QWidget(&root);
    // The same tag is placed on a nested view and on a later sibling of its parent. Depth first
    // finds a1; a search level by level would find b.
    ViewTags::setTag(a1, 7);
    ViewTags::setTag(b, 7);
    QCOMPARE(ViewTags::viewWithTag(&root, 7), a1); // depth first
    ViewTags::setTag(&root, 7);
    QCOMPARE(ViewTags::viewWithTag(&root, 7), &root); // the root included
    QCOMPARE(ViewTags::viewWithTag(&root, 8), nullptr);
    // A view that was never given a tag answers 0, so 0 cannot be told from having none.
    QCOMPARE(ViewTags::tag(a), 0);
}

void TestScreenPlatform::alertsAnsweredByIndex()
{
    QWidget window;
    window.resize(320, 568);
    window.show();
    QList<int> answers;
    // The answer packs tag and button index into one number: tag 111 and button 1 give 1111. The
    // cancel button of an alert comes first, so the other button has index 1.
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("您确定要解除好友关系吗？"), QStringLiteral("取消"),
                                {QStringLiteral("确定")}, [&](ChoiceDialog *d, int i) { answers.append(d->tag() * 10 + i); });
    alert->setTag(111);
    alert->show(&window); // returns at once
    QCOMPARE(AlertView::visibleAlerts(), QList<AlertView *>{alert});
    QCOMPARE(AlertView::visibleAlertWithTag(111), alert);
    QCOMPARE(alert->cancelButtonIndex(), 0);
    QCOMPARE(alert->buttonTitles(), (QStringList{"取消", "确定"}));
    QTest::mouseClick(alert->buttonAtIndex(1), Qt::LeftButton);
    QCOMPARE(answers, QList<int>{1111});
    QVERIFY(AlertView::visibleAlerts().isEmpty());

    // Without a cancel button the numbering starts with the first other button at 0, and the
    // cancel index is -1.
    auto *single = new AlertView(QStringLiteral("提示"), QStringLiteral("添加失败！"), std::nullopt, {QStringLiteral("确定")},
                                 [&](ChoiceDialog *, int i) { answers.append(i); });
    single->show(&window);
    QCOMPARE(single->cancelButtonIndex(), -1);
    AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
    QCOMPARE(answers.last(), 0);
}

void TestScreenPlatform::actionSheetNumbering()
{
    QWidget window;
    window.resize(320, 568);
    window.show();
    int answer = -1;
    // A sheet numbers its buttons differently from an alert: the destructive one is 0, the others
    // follow as 1 to 3, and cancel comes last with 4. Index 2 is therefore the second of the three
    // other titles.
    auto *sheet = new ActionSheet(QStringLiteral("将清空所有系统和个人的消息记录"), QStringLiteral("取消"),
                                  QStringLiteral("清除一周前的消息"),
                                  {QStringLiteral("清除一月前的消息"), QStringLiteral("清空消息记录"), QStringLiteral("清除本地图片缓存")},
                                  [&](ChoiceDialog *, int i) { answer = i; });
    sheet->show(&window);
    QCOMPARE(sheet->destructiveButtonIndex(), 0);
    QCOMPARE(sheet->cancelButtonIndex(), 4);
    QCOMPARE(sheet->buttonTitleAtIndex(2), QStringLiteral("清空消息记录"));
    QCOMPARE(ActionSheet::visibleSheets().size(), 1);
    QTest::mouseClick(sheet->buttonAtIndex(4), Qt::LeftButton);
    QCOMPARE(answer, 4);
}

void TestScreenPlatform::alertOutlivingItsScreenOnlyCloses()
{
    QWidget window;
    window.resize(320, 568);
    window.show();
    int answers = 0;
    auto *screen = new QWidget(&window);
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("登录状态已经失效，请重新登录！"), QStringLiteral("确定"),
                                {}, [screen, &answers](ChoiceDialog *, int) {
                                    // The handler writes to the captured screen, so calling it
                                    // after the screen is deleted would touch freed memory. This
                                    // is why an alert must check its delegate before it answers.
                                    screen->setObjectName(QStringLiteral("answered")); // uses the screen
                                    ++answers;
                                });
    alert->setTag(19819);
    // The widget given to show() becomes the delegate, while the parent is the window around it.
    // Deleting the screen thus leaves the alert standing but takes away the one it would answer
    // to.
    alert->show(screen);
    QCOMPARE(alert->delegate(), screen);
    QCOMPARE(alert->parentWidget(), &window); // on the window, so it outlives the screen
    delete screen;
    QCOMPARE(AlertView::visibleAlerts(), QList<AlertView *>{alert});
    QPointer<AlertView> guard(alert);
    // The button still closes the alert; only the answer is dropped.
    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
    QCOMPARE(answers, 0);
    QVERIFY(AlertView::visibleAlerts().isEmpty());
    QTRY_VERIFY(!guard);

    // An explicit delegate replaces the widget given to show(); no delegate at all
    // (shown over the main window) always answers.
    auto *owner = new QObject;
    auto *sheet = new ActionSheet(QString(), QStringLiteral("取消"), std::nullopt, {QStringLiteral("拍照")},
                                  [&](ChoiceDialog *, int) { ++answers; });
    sheet->setDelegate(owner);
    sheet->show(&window);
    QCOMPARE(sheet->delegate(), owner);
    delete owner;
    sheet->pressButtonAtIndex(0);
    QCOMPARE(answers, 0);
    auto *free = new AlertView(QString(), QStringLiteral("添加失败！"), QStringLiteral("确定"), {},
                               [&](ChoiceDialog *, int) { ++answers; });
    // Having no delegate is different from having lost one: nothing was there to go away, so the
    // handler runs and the count rises to 1.
    free->show();
    QCOMPARE(free->delegate(), nullptr);
    free->pressButtonAtIndex(0);
    QCOMPARE(answers, 1);

    // One whose screen has gone while a passing window is up (the picker of a second
    // picture) goes over the main window, and stays when the passing one closes.
    MainWindow::setCurrent(&window);
    // A child of the main window and the active window at the same time, so an alert that simply
    // took the active window would end up on it.
    auto *picker = new QDialog(&window);
    picker->show();
    QApplication::setActiveWindow(picker);
    auto *late = new AlertView(QString(), QStringLiteral("头像修改失败！"), QStringLiteral("确定"), {},
                               [&](ChoiceDialog *, int) { ++answers; });
    late->show();
    QCOMPARE(late->window(), &window);
    // Deleting a widget deletes its children, so the alert survives this only because it was put
    // on the main window.
    delete picker;
    QCOMPARE(AlertView::visibleAlerts(), QList<AlertView *>{late});
    QVERIFY(late->isVisible());
    late->pressButtonAtIndex(0);
    QCOMPARE(answers, 2);
    // `window` is a local, so it is withdrawn as the current main window before it is destroyed.
    MainWindow::setCurrent(nullptr);
}

void TestScreenPlatform::sameTagIsNotStacked()
{
    QWidget window;
    window.resize(320, 568);
    window.show();
    QList<int> answers;
    // Returns a guarded pointer because an alert that is dropped or answered is deleted once the
    // event loop runs, and the test still asks about it afterwards.
    const auto raise = [&](int tag, const QString &message) {
        auto *alert = new AlertView(QStringLiteral("提示"), message, QStringLiteral("确定"), {},
                                    [&answers, tag](ChoiceDialog *, int) { answers.append(tag); });
        alert->setTag(tag);
        alert->show(&window);
        return QPointer<AlertView>(alert);
    };
    QPointer<AlertView> first = raise(19819, QStringLiteral("第一"));
    QPointer<AlertView> second = raise(19819, QStringLiteral("第二"));
    QCOMPARE(AlertView::visibleAlerts().size(), 1);
    QCOMPARE(AlertView::visibleAlertWithTag(19819), first.data());
    // The dropped alert was never shown but exists until control returns to the loop, so code that
    // still holds it may call it. That must have no effect on the answers.
    second->pressButtonAtIndex(0); // the dropped one answers nothing
    QTRY_VERIFY(!second);
    QVERIFY(answers.isEmpty());

    // Another tag, tag 0 and an action sheet with the same tag do stack.
    raise(19890, QStringLiteral("强制注销"));
    raise(0, QStringLiteral("无标签"));
    raise(0, QStringLiteral("无标签"));
    auto *sheet = new ActionSheet(QString(), QStringLiteral("取消"), std::nullopt, {});
    sheet->setTag(19819);
    sheet->show(&window);
    // The first alert, the one with tag 19890 and the two with tag 0. Tag 0 counts as no tag, so
    // those two do not exclude each other, and sheets are counted apart from alerts.
    QCOMPARE(AlertView::visibleAlerts().size(), 4);
    QCOMPARE(ActionSheet::visibleSheets().size(), 1);
    sheet->pressButtonAtIndex(0);

    // Once the first is answered, the tag may show again.
    first->pressButtonAtIndex(0);
    QCOMPARE(answers, QList<int>{19819});
    QPointer<AlertView> again = raise(19819, QStringLiteral("第三"));
    QCOMPARE(AlertView::visibleAlertWithTag(19819), again.data());
    // Ends only because pressing a button takes the alert out of visibleAlerts() at once. The
    // answers collected on the way are no longer compared.
    while (!AlertView::visibleAlerts().isEmpty())
        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
}

void TestScreenPlatform::alertShowsItsWholeMessage_data()
{
    const QString notice = QStringLiteral("因客户端升级，数据需要做同步更新，需要您再次登录，由此带来的不便，敬请谅解！");
    // The lines are parted by real line breaks and each is also too wide for the box, so the
    // height depends on both kinds of break being counted.
    QStringList eight; // four lines of text, each wrapped in two
    for (int i = 1; i <= 4; ++i)
        eight.append(QStringLiteral("第%1条：数据需要做同步更新，需要您再次登录，敬请谅解").arg(i));
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("one line") << QStringLiteral("添加失败！") << false;
    QTest::newRow("three wrapped lines") << notice << false;
    QTest::newRow("eight lines") << eight.join(QLatin1Char('\n')) << false;
    // Forty notices in a single paragraph are much taller than the 568 pixels of the window, so
    // this is the row in which the message has to scroll.
    QTest::newRow("far too long for the screen") << QStringList(40, notice).join(QString()) << true;
}

// The title, then the whole message, then the buttons, all inside the box, and the
// box on the window; a message taller than the window scrolls between the two.
void TestScreenPlatform::alertShowsItsWholeMessage()
{
    QFETCH(QString, message);
    QFETCH(bool, scrolls);
    QWidget window;
    window.resize(320, 568);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *alert = new AlertView(QStringLiteral("温馨提示"), message, QStringLiteral("取消"), {QStringLiteral("确定")});
    alert->show(&window);
    // Brings each widget's rectangle into the alert's coordinates; geometry() is relative to the
    // direct parent, and these widgets may have different parents.
    const auto placed = [alert](const QWidget *w) { return QRect(w->mapTo(alert, QPoint(0, 0)), w->size()); };
    const auto *box = alert->findChild<QWidget *>(QStringLiteral("box"));
    const auto *title = alert->findChild<QLabel *>(QStringLiteral("title"));
    const auto *text = alert->findChild<QLabel *>(QStringLiteral("message"));
    // The scroll area exists only when the message does not fit, so a null pointer is the expected
    // result for the shorter messages.
    const auto *scroll = alert->findChild<QScrollArea *>(QStringLiteral("messageScroll"));
    QVERIFY(box && title && text);
    QCOMPARE(bool(scroll), scrolls);
    // In a scroll area the label is taller than the box by design, so the part that must lie
    // inside the box is the viewport.
    const QWidget *shown = scrolls ? scroll->viewport() : text;
    QTRY_VERIFY(shown->height() > 0);

    QVERIFY(alert->rect().contains(placed(box)));
    QVERIFY(placed(box).contains(placed(title)));
    QVERIFY(placed(box).contains(placed(shown)));
    // QRect::bottom() is the last row inside the rectangle, so a strict comparison lets two
    // neighbours touch but not overlap.
    QVERIFY(placed(title).bottom() < placed(shown).top());
    for (int i = 0; i < alert->numberOfButtons(); ++i) {
        QVERIFY(placed(box).contains(placed(alert->buttonAtIndex(i))));
        QVERIFY(placed(shown).bottom() < placed(alert->buttonAtIndex(i)).top());
    }
    // The label is as high as its wrapped lines: none is cut, in the box or in its scroll.
    QVERIFY2(text->height() >= text->heightForWidth(text->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(text->height()).arg(text->heightForWidth(text->width()))));
    // The scroll range must be exactly the part of the label that the viewport does not show, so
    // the end of the text can be reached and no blank space follows it.
    if (scrolls)
        QCOMPARE(scroll->verticalScrollBar()->maximum(), text->height() - scroll->viewport()->height());
    alert->pressButtonAtIndex(0);
}

void TestScreenPlatform::imageLoader()
{
    CampusServerDouble server;
    QVERIFY(server.listen());
    // The server's file address already ends in /fe, so the path stored here has that prefix while
    // the addresses below add only /head and the name.
    server.setFile(QStringLiteral("/fe/head/a.png"), pngBytes(Qt::green), "image/png");
    ImageLoader &loader = ImageLoader::sharedManager();
    // The loader is one object shared by the whole run, so pictures cached earlier are cleared
    // before downloads are counted.
    loader.clearMemory();
    loader.clearDisk();
    const QString good = server.fileEngineUrl() + QStringLiteral("/head/a.png");
    const QString missing = server.fileEngineUrl() + QStringLiteral("/head/none.png");
    const QImage placeholder = ImageNamed::image(QStringLiteral("empty_photo"));
    // If the placeholder were null, comparing it with an empty view would succeed without showing
    // anything.
    QVERIFY(!placeholder.isNull());

    // 404: the placeholder stays.
    ImageView view;
    // The spy exists before the first request, so a quick answer cannot be missed. The second
    // argument of the signal tells whether the picture came.
    QSignalSpy loaded(&loader, &ImageLoader::imageLoaded);
    loader.setImageWithURL(&view, missing, QStringLiteral("empty_photo"));
    QVERIFY(loaded.wait(5000));
    QCOMPARE(loaded.last().at(1).toBool(), false);
    QCOMPARE(view.image(), placeholder);

    // A picture arrives; the second load comes from the cache without a download.
    const int before = loader.downloadCount();
    loader.setImageWithURL(&view, good, QStringLiteral("empty_photo"));
    // The download cannot finish before the event loop runs, so right after the call the view must
    // still show the placeholder.
    QCOMPARE(view.image(), placeholder);
    QVERIFY(loaded.wait(5000));
    QCOMPARE(view.image().pixelColor(0, 0), QColor(Qt::green));
    QCOMPARE(loader.downloadCount(), before + 1);
    ImageView second;
    // No waiting here or for the third view: a cached picture is set before the call returns. The
    // unchanged download count shows that the disk served the third one.
    loader.setImageWithURL(&second, good, QStringLiteral("empty_photo"));
    QCOMPARE(second.image().pixelColor(0, 0), QColor(Qt::green));
    // From disk after the memory is cleared; nothing from anywhere after both are cleared.
    loader.clearMemory();
    ImageView third;
    loader.setImageWithURL(&third, good, QStringLiteral("empty_photo"));
    QCOMPARE(third.image().pixelColor(0, 0), QColor(Qt::green));
    QCOMPARE(loader.downloadCount(), before + 1);
    loader.clearMemory();
    loader.clearDisk();
    QVERIFY(!QFile::exists(loader.diskCachePath(good)));
}

void TestScreenPlatform::emptyReferencesFetchNothing_data()
{
    QTest::addColumn<QString>("address"); // "{base}" stands for the file server's base
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << " ";
    // An address that consists of the base alone is what results from joining the base with an
    // empty reference, so it has to be treated as empty although it looks like a proper address.
    QTest::newRow("the base: an empty reference behind it") << "{base}";
    QTest::newRow("the base and a slash") << "{base}/";
}

void TestScreenPlatform::emptyReferencesFetchNothing()
{
    QFETCH(QString, address);
    CampusServerDouble server;
    QVERIFY(server.listen());
    server.setFile(QStringLiteral("/fe/head/b.png"), pngBytes(Qt::blue), "image/png");
    // The loader has to know the base to recognise an address that is nothing more than it.
    ImageLoader::setFileServerBase(server.fileEngineUrl());
    ImageLoader &loader = ImageLoader::sharedManager();
    loader.clearMemory();
    loader.clearDisk();
    const QString url = address.replace(QStringLiteral("{base}"), server.fileEngineUrl());
    const int downloads = loader.downloadCount();

    // The placeholder shows, and nothing is asked of anyone.
    ImageView view;
    loader.setImageWithURL(&view, url, QStringLiteral("empty_photo"));
    QCOMPARE(view.image(), ImageNamed::image(QStringLiteral("empty_photo")));
    bool called = false;
    // Starts as a real picture of one pixel, so a null picture afterwards can only have come from
    // the callback.
    QImage delivered(1, 1, QImage::Format_RGB32);
    loader.loadImage(url, [&](const QImage &image, bool) {
        called = true;
        delivered = image;
    });
    // The callback runs before loadImage() returns, so a caller is not left waiting for an empty
    // reference.
    QVERIFY(called);
    QVERIFY(delivered.isNull());
    QCOMPARE(loader.downloadCount(), downloads);

    // A picture of that server comes as ever, and it is the only request the server saw.
    QSignalSpy loaded(&loader, &ImageLoader::imageLoaded);
    loader.setImageWithURL(&view, server.fileEngineUrl() + QStringLiteral("/head/b.png"), QStringLiteral("empty_photo"));
    QVERIFY(loaded.wait(5000));
    QCOMPARE(view.image().pixelColor(0, 0), QColor(Qt::blue));
    // The wait above gave the event loop time to run, so requests started late by the earlier
    // calls would be counted here too.
    QCOMPARE(server.pageRequests().size(), 1);
    QCOMPARE(server.pageRequests().first().url.path(), QStringLiteral("/fe/head/b.png"));
    // The base belongs to the class and not to this test, so it is put back for the tests that
    // follow.
    ImageLoader::setFileServerBase(QString());
    loader.clearMemory();
    loader.clearDisk();
}

void TestScreenPlatform::animatedPicturePlaysWhileShown()
{
    CampusServerDouble server;
    QVERIFY(server.listen());
    // Two frames of five hundredths of a second each, so a full round takes about 100
    // milliseconds; the second file has a single frame.
    server.setFile(QStringLiteral("/fe/pic/wave.gif"), gifBytes({Qt::red, Qt::blue}), "image/gif");
    server.setFile(QStringLiteral("/fe/pic/still.gif"), gifBytes({Qt::green}), "image/gif");
    const QString wave = server.fileEngineUrl() + QStringLiteral("/pic/wave.gif");
    const QString still = server.fileEngineUrl() + QStringLiteral("/pic/still.gif");
    ImageLoader &loader = ImageLoader::sharedManager();
    loader.clearMemory();
    loader.clearDisk();
    QWidget window;
    window.resize(320, 568);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *view = new ImageView(&window);
    view->setGeometry(10, 10, 80, 80);
    view->show();

    QSignalSpy loaded(&loader, &ImageLoader::imageLoaded);
    loader.setImageWithURL(view, wave, QStringLiteral("empty_photo"));
    QVERIFY(loaded.wait(5000));
    QVERIFY(view->isAnimating());
    // Blue is the second frame, so seeing it shows that the picture moves; red after it can only
    // come from starting over.
    QTRY_COMPARE(view->image().pixelColor(0, 0), QColor(Qt::blue));
    QTRY_COMPARE(view->image().pixelColor(0, 0), QColor(Qt::red)); // it loops

    // Hidden, itself or with its window, it stands still; shown again, it goes on.
    QSignalSpy frames(view->movie(), &QMovie::frameChanged);
    // The first round hides the view itself; the second hides only its window, where the view gets
    // no hide() call of its own.
    for (QWidget *hidden : {static_cast<QWidget *>(view), static_cast<QWidget *>(&window)}) {
        hidden->hide();
        QVERIFY(!view->isAnimating());
        // Frames that arrived before the hiding are dropped first. The 300 milliseconds after it
        // would have room for about six frames, so silence means that the movie has stopped.
        frames.clear();
        QVERIFY(!frames.wait(300));
        hidden->show();
        QVERIFY(view->isAnimating());
        QVERIFY(frames.wait(2000));
    }

    // From the memory cache and from the disk it plays at once; a one-frame GIF is a
    // still picture; a still picture set later ends the animation.
    ImageView fromMemory(&window);
    fromMemory.show();
    // There is no waiting for the memory or the disk case: both must be animated by the time
    // setImageWithURL() returns.
    loader.setImageWithURL(&fromMemory, wave, QStringLiteral("empty_photo"));
    QVERIFY(fromMemory.isAnimating());
    loader.clearMemory();
    ImageView fromDisk(&window);
    fromDisk.show();
    loader.setImageWithURL(&fromDisk, wave, QStringLiteral("empty_photo"));
    QVERIFY(fromDisk.isAnimating());
    loader.setImageWithURL(view, still, QStringLiteral("empty_photo"));
    QVERIFY(!view->movie()); // the placeholder stands while the still loads
    QVERIFY(loaded.wait(5000));
    QCOMPARE(view->image().pixelColor(0, 0), QColor(Qt::green));
    QVERIFY(!view->isAnimating());
    // Setting a picture by hand, even a null one, also takes the movie away; otherwise its next
    // frame would replace the picture.
    fromMemory.setImage(QImage());
    QVERIFY(!fromMemory.movie());
    loader.clearMemory();
    loader.clearDisk();
}

void TestScreenPlatform::longTableKeepsFewCells()
{
    Rows rows;
    TableView table;
    table.resize(320, 504);
    table.setDataSource(&rows);
    table.setDelegate(&rows);
    table.setRowHeight(50);
    table.reloadData();
    table.show();
    // 10000 rows of 50 pixels.
    QCOMPARE(table.contentSize(), QSizeF(320, 500000));
    // 504 / 50 is a little over 10, so ten rows fit whole and the eleventh shows its first four
    // pixels.
    QCOMPARE(table.visibleCells().size(), 11);
    table.scrollToRowAtIndexPath({0, 9000}, TableView::PositionTop, false);
    QCOMPARE(table.contentOffset(), QPointF(0, 450000));
    QVERIFY(table.cellForRowAtIndexPath({0, 9000}));
    // Two screenfuls of 11: the jump to row 9000 may at most make a second set of cells, whatever
    // the number of rows passed over.
    QVERIFY(rows.made <= 22); // rows are reused, not made anew
    table.tapRowAtIndexPath({0, 9001});
    const IndexPath tapped{0, 9001};
    QCOMPARE(rows.selected.size(), 1);
    QVERIFY(rows.selected.first() == tapped);
    QVERIFY(table.indexPathForSelectedRow() == tapped);
    QVERIFY(table.cellForRowAtIndexPath({0, 9001})->isSelected());
}

void TestScreenPlatform::scrolledRowsTakeShownCells()
{
    // Rows coming into view take the cells of the rows that left it without hiding and
    // showing them again (each show posts an update per widget, which piles up while a
    // list scrolls without the event loop turning); cells left over in the pool are hidden.
    Rows rows;
    TableView table;
    table.resize(320, 504);
    table.setDataSource(&rows);
    table.setDelegate(&rows);
    table.setRowHeight(56); // nine rows fill the view exactly
    table.reloadData();
    table.show();
    // Counts show and hide events and passes them on by returning false. It is installed after the
    // table is shown, so the first appearance of the cells is not counted.
    struct ShowCounter : QObject
    {
        int shows = 0;
        int hides = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            shows += event->type() == QEvent::Show;
            hides += event->type() == QEvent::Hide;
            return false;
        }
    } counter;
    // Searches the content view, so it also finds cells waiting in the pool, which visibleCells()
    // would leave out.
    const auto cells = [&table] { return table.contentView()->findChildren<TableViewCell *>(); };
    for (TableViewCell *cell : cells())
        cell->installEventFilter(&counter);
    // Each step is a whole screen, so all nine rows leave at once and every cell has to change its
    // row. After 200 steps row 200 * 9 = 1800 is at the top.
    for (int screen = 1; screen <= 200; ++screen)
        table.setContentOffset(QPointF(0, screen * 504.0));
    QVERIFY(table.cellForRowAtIndexPath({0, 200 * 9}));
    QCOMPARE(counter.shows, 0);
    QCOMPARE(counter.hides, 0);
    QCOMPARE(rows.made, 9);
    // With three rows left, six of the nine cells have nothing to show. They must be hidden, or
    // their old rows would stay on the screen below the last one.
    rows.rows = 3;
    table.reloadData();
    int shown = 0;
    for (TableViewCell *cell : cells())
        shown += cell->isVisible();
    QCOMPARE(shown, 3);
    QCOMPARE(table.visibleCells().size(), 3);
}

void TestScreenPlatform::shrinkingTableKeepsItsRowsInSight()
{
    // Rows taken away below the ones in sight pull the list back, so it never shows
    // blank space under its last row; rows taken away in sight of a short list bring
    // it back to its top.
    Rows rows;
    rows.rows = 30;
    TableView table;
    table.resize(320, 504);
    table.setDataSource(&rows);
    table.setDelegate(&rows);
    table.setRowHeight(50);
    table.reloadData();
    table.show();
    table.scrollToRowAtIndexPath({0, 29}, TableView::PositionBottom, false);
    // 30 rows are 1500 pixels high, so the last row touches the bottom of the view at an offset of
    // 996.
    QCOMPARE(table.contentOffset(), QPointF(0, 1500 - 504));
    rows.rows = 20;
    table.reloadData();
    // The content is now 1000 pixels high and the old offset of 996 would show almost nothing, so
    // the list is pulled back to 496.
    QCOMPARE(table.contentOffset(), QPointF(0, 1000 - 504));
    QVERIFY(table.cellForRowAtIndexPath({0, 19}));
    rows.rows = 3;
    table.reloadData();
    // Three rows take 150 pixels, less than the view; 150 - 504 is negative, and the offset stops
    // at 0.
    QCOMPARE(table.contentOffset(), QPointF(0, 0));
    QVERIFY(table.cellForRowAtIndexPath({0, 0}));
}

void TestScreenPlatform::pullUpLoadsMore()
{
    QWidget window;
    window.resize(320, 568);
    Rows rows;
    rows.rows = 20;
    auto *table = new TableView(&window);
    table->setGeometry(0, 0, 320, 500);
    table->setDataSource(&rows);
    table->reloadData();
    int loads = 0;
    auto *footer = new LoadMoreFooter(table);
    footer->setAction([&]() { ++loads; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The footer begins where the rows end. No row height is set in this test, so the number rests
    // on the table's default: 20 * 44 = 880.
    QCOMPARE(footer->geometry().top(), 880);
    table->setContentOffset(table->maximumContentOffset());
    // Drag up by more than the footer, then let go.
    QTest::mousePress(table, Qt::LeftButton, {}, QPoint(160, 400));
    // The drag goes in two moves, 20 pixels and then 80 more, so that it starts as a drag and then
    // passes the footer's height. The footer only turns to Pulling here; the loading waits for the
    // release.
    QTest::mouseMove(table, QPoint(160, 380));
    QTest::mouseMove(table, QPoint(160, 300));
    QCOMPARE(footer->state(), LoadMoreFooter::Pulling);
    QTest::mouseRelease(table, Qt::LeftButton, {}, QPoint(160, 300));
    QCOMPARE(loads, 1);
    // The footer stays in its loading state until endRefreshing() is called, which is the duty of
    // whoever set the action.
    QCOMPARE(footer->text(), QStringLiteral("正在加载..."));
    footer->endRefreshing();
    QCOMPARE(footer->state(), LoadMoreFooter::Normal);
}

// A cell laid out without a picture and given one later (a reused cell of another row)
// moves its text beside the picture; without it again, the text goes back to the edge.
void TestScreenPlatform::aCellsTextStandsBesideItsPicture()
{
    TableViewCell cell(QStringLiteral("Cell"));
    cell.resize(320, 50);
    cell.textLabel()->setText(QStringLiteral("暂时不选择挂靠的上级群"));
    // The cell is never shown and no event loop runs, so each setImage() must lay the cell out by
    // itself before it returns.
    cell.imageView()->setImage(QImage());
    QCOMPARE(cell.textLabel()->geometry().left(), 15);
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    cell.imageView()->setImage(picture);
    const QRect icon = cell.imageView()->geometry();
    QVERIFY(!icon.isEmpty());
    QVERIFY(icon.right() < cell.textLabel()->geometry().left());
    // The text gives way to the picture by getting narrower as well as moving, or it would run out
    // of the cell on the right.
    QVERIFY(cell.textLabel()->geometry().right() < cell.width());
    cell.imageView()->setImage(QImage());
    QCOMPARE(cell.textLabel()->geometry().left(), 15);
}

void TestScreenPlatform::popoverList()
{
    QWidget window;
    window.resize(320, 568);
    window.show();
    Rows rows;
    rows.rows = 3;
    // The rectangle is the place of the list, not of the whole popover: three rows of 40 fill its
    // height of 120 exactly.
    auto *popover = new PopoverListView(QRect(0, 0, 158, 120));
    popover->tableView()->setDataSource(&rows);
    popover->tableView()->setDelegate(&rows);
    popover->tableView()->setRowHeight(40);
    popover->show(&window);
    QCOMPARE(popover->tableView()->visibleCells().size(), 3);
    popover->tableView()->tapRowAtIndexPath({0, 2});
    QCOMPARE(rows.selected.size(), 1);
    QSignalSpy gone(popover, &PopoverListView::dismissed);
    // The click goes to the popover itself at a point far outside the 158 by 120 list, so the
    // popover has to reach beyond its list to receive it.
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(300, 500)); // outside the list
    QCOMPARE(gone.count(), 1);
}

QTEST_MAIN(TestScreenPlatform)
#include "tst_screenplatform.moc"
