// The tab bar: badges, selection, dividing lines, taps; the main bottom bar.

#include "platform/DeviceMetrics.h"
#include "platform/ViewTags.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/SYTabBarItem.h"
#include "widgets/controls/TabbarView.h"

#include <QLabel>
#include <QtTest>

namespace {
// Builds tab bars and single items from fixed rectangles, calls them directly, then reads back
// geometry, visibility and selection. titledItems() makes items 44 high that a test gives to a bar
// or holds alone, and CountingDelegate keeps the tags of the items the bar reports, in call order,
// so a repeated or missing report shows up. The last test lets TabbarView build its own bar and
// uses real mouse clicks, so the view must be on screen first.
struct CountingDelegate : SYTabBarDelegate
{
    QList<int> selected;
    void tabBar(SYTabBar *, SYTabBarItem *item) override { selected.append(ViewTags::tag(item)); }
};

// The items come back without a parent, so the caller has to give them an owner or delete them.
// Each rectangle starts at x 0; placing them side by side is the bar's work.
QList<SYTabBarItem *> titledItems(int count, int width)
{
    QList<SYTabBarItem *> items;
    for (int i = 0; i < count; ++i) {
        QImage icon(24, 24, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        items.append(new SYTabBarItem(QRectF(0, 0, width, 44), QStringLiteral("T%1").arg(i), icon, icon));
    }
    return items;
}
}

class TestTabBar : public QObject
{
    Q_OBJECT

private slots:
    void badge_data();
    void badge();
    void titleOnlyBadgeKeepsItsPlace();
    void selection();
    void dividingLines();
    void backgroundImageGoesOnDeselect();
    void emptyBar();
    void bottomBar();
};

void TestTabBar::badge_data()
{
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<std::optional<QString>>("stored");
    const auto text = [](const char *t) { return std::optional<QString>(QString::fromLatin1(t)); };
    QTest::newRow("1") << text("1") << true << 15.0 << text("1");
    QTest::newRow("10") << text("10") << true << 22.5 << text("10");
    QTest::newRow("99") << text("99") << true << 22.5 << text("99");
    // Numbers above 99 are stored as 99, so the badge keeps its two-digit width of 22.5.
    QTest::newRow("100") << text("100") << true << 22.5 << text("99");
    QTest::newRow("5000") << text("5000") << true << 22.5 << text("99");
    // Zero, negative numbers and texts that are no number hide the badge, yet the text is stored
    // as given and the frame stays 15 wide.
    QTest::newRow("0") << text("0") << false << 15.0 << text("0");
    QTest::newRow("-3") << text("-3") << false << 15.0 << text("-3");
    QTest::newRow("abc") << text("abc") << false << 15.0 << text("abc");
    QTest::newRow("none") << std::optional<QString>() << false << 0.0 << std::optional<QString>();
}

void TestTabBar::badge()
{
    QFETCH(std::optional<QString>, value);
    QFETCH(bool, shown);
    QFETCH(qreal, width);
    QFETCH(std::optional<QString>, stored);
    QWidget host;
    auto items = titledItems(1, 64);
    // The item joins the host before show(): a child added to a visible widget stays hidden until
    // shown itself, and isVisible() also needs each ancestor visible.
    items.first()->setParent(&host);
    host.show();
    SYTabBarItem *item = items.first();
    int changes = 0;
    item->blockBadgeValueDidChange = [&](SYTabBarItem *) { ++changes; };
    item->setBadgeValue(value);
    QCOMPARE(item->badgeLabel()->isVisible(), shown);
    QCOMPARE(item->badgeValue(), stored);
    // The right edge stays 10 from the item's: a width of 15 puts x at 39, 22.5 puts it at 31.5,
    // and no value leaves an empty frame at 54.
    QCOMPARE(item->badgeFrame(), QRectF(64 - width - 10, 10, width, 15));
    QCOMPARE(item->badgeLabel()->text(), stored.value_or(QString()));
    // One call is one change, even where 5000 is cut to 99 or the badge ends up hidden.
    QCOMPARE(changes, 1);
}

void TestTabBar::titleOnlyBadgeKeepsItsPlace()
{
    SYTabBarItem item(QRectF(0, 0, 100, 44), QStringLiteral("新闻"));
    QCOMPARE(item.style(), 1);
    item.setBadgeValue(QStringLiteral("42"));
    // Without an icon the badge is 15 wide even for two digits, and 80 + 15 leaves 5 to the right
    // edge of 100.
    QCOMPARE(item.badgeFrame(), QRectF(80, 5, 15, 15));
    QCOMPARE(item.titleLabel()->geometry(), QRect(5, 0, 90, 44));
}

void TestTabBar::selection()
{
    SYTabBar bar(titledItems(5, 64));
    CountingDelegate delegate;
    bar.setTabBarDelegate(&delegate);
    QCOMPARE(bar.selectedIndex(), SYTabBar::kNoSelection);
    QVERIFY(!bar.selectedItem());

    bar.selectItemAtIndex(2);
    QCOMPARE(bar.selectedIndex(), 2u);
    QCOMPARE(bar.selectedItem(), bar.itemAtIndex(2));
    for (unsigned i = 0; i < 5; ++i)
        QCOMPARE(bar.itemAtIndex(i)->isSelected(), i == 2);
    // Selecting the selected item again is still reported, hence the two entries of 2.
    bar.selectItemAtIndex(2);
    QCOMPARE(delegate.selected, (QList<int>{2, 2}));

    bar.selectItemAtIndex(5); // beyond the items: nothing
    QCOMPARE(delegate.selected.size(), 2);

    bar.unSelectItemAtIndex(3); // another item: the index goes, the item stays selected
    QCOMPARE(bar.selectedIndex(), SYTabBar::kNoSelection);
    QCOMPARE(bar.selectedItem(), bar.itemAtIndex(2));
    // The index is already kNoSelection here, but unselecting the item that is still selected
    // clears it all the same.
    bar.unSelectItemAtIndex(2);
    QVERIFY(!bar.selectedItem());
    QVERIFY(!bar.itemAtIndex(2)->isSelected());
}

void TestTabBar::dividingLines()
{
    QWidget host;
    SYTabBar &bar = *new SYTabBar(titledItems(5, 64), &host);
    bar.setShowDividingLine(true);
    host.show();
    for (unsigned i = 0; i < 5; ++i) {
        QWidget *line = ViewTags::viewWithTag(bar.itemAtIndex(i), SYTabBarItem::kDividingLineTag);
        QVERIFY(line);
        QCOMPARE(line->isVisible(), i < 4);
        // x is 64 - 1, and y is (44 - 18) / 2 = 13.
        QCOMPARE(line->geometry(), QRect(63, 13, 1, 18)); // 12-point title: a line of 18
    }
    // The fourth item is now the last, so its line has to go, and the content shrinks to 4 * 64 =
    // 256.
    bar.removeItemAtIndex(4);
    QCOMPARE(bar.itemCount(), 4u);
    QVERIFY(!bar.itemAtIndex(3)->dividingLine()->isVisible());
    QVERIFY(bar.itemAtIndex(0)->dividingLine()->isVisible());
    QCOMPARE(bar.contentSize(), QSizeF(256, 44));
}

void TestTabBar::backgroundImageGoesOnDeselect()
{
    auto items = titledItems(1, 64);
    SYTabBarItem *item = items.first();
    QImage back(8, 8, QImage::Format_ARGB32);
    back.fill(Qt::blue);
    item->setBackgroundImage(back);
    // After setting it twice, a single deselect must still leave no image behind.
    item->setBackgroundImage(back);
    item->setSelected(true);
    QVERIFY(item->backgroundImage());
    item->setSelected(false);
    QVERIFY(!item->backgroundImage());
    delete item;
}

void TestTabBar::emptyBar()
{
    // A bar from no items is an empty bar: nothing to select, no crash.
    SYTabBar bar({});
    QCOMPARE(bar.itemCount(), 0u);
    QCOMPARE(bar.height(), 0);
    bar.selectItemAtIndex(0);
    bar.removeAllItems();
    bar.updateItems({});
    QCOMPARE(bar.selectedIndex(), SYTabBar::kNoSelection);
}

void TestTabBar::bottomBar()
{
    DeviceMetrics::reset();
    QWidget screen;
    screen.resize(320, 568);
    // Declared after screen, so it is destroyed first and leaves its parent; the other way round
    // screen would delete an object on the stack.
    TabbarView view(QRect(0, 519, 320, 49), &screen);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    SYTabBar *bar = view.tabbar();
    QCOMPARE(ViewTags::tag(bar), 100);
    QCOMPARE(bar->itemCount(), 5u);
    QCOMPARE(bar->geometry(), QRect(0, 1, 320, 49));
    const QStringList titles{"首页", "信息", "通讯录", "应用", "我"};
    for (unsigned i = 0; i < 5; ++i) {
        QCOMPARE(bar->itemAtIndex(i)->title(), titles[int(i)]);
        // Five items of 64 fill the 320. At 44 high they leave a strip of 5 at the bottom of the
        // 49-high bar.
        QCOMPARE(bar->itemAtIndex(i)->geometry(), QRect(int(i) * 64, 0, 64, 44));
        QCOMPARE(bar->itemAtIndex(i)->dividingLine()->isVisible(), i < 4);
    }
    QCOMPARE(bar->selectedIndex(), SYTabBar::kNoSelection);
    CountingDelegate delegate;
    bar->setTabBarDelegate(&delegate);

    view.setCurrentTab(-1);
    QCOMPARE(bar->selectedIndex(), SYTabBar::kNoSelection);

    // A tap on the fourth item selects it; a tap in the strip below the items selects nothing.
    QTest::mouseClick(bar->itemAtIndex(3), Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(delegate.selected, QList<int>{3});
    QCOMPARE(bar->itemAtIndex(3)->titleLabel()->styleSheet().contains(QStringLiteral("#ffff871e")), true);
    // The point (100, 46) is in the second item's column but below its 44, so the bar itself gets
    // the click.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(100, 46));
    QCOMPARE(delegate.selected, QList<int>{3});
    // The five items fit exactly: nothing scrolls.
    QCOMPARE(bar->contentSize(), QSizeF(320, 44));

    view.SetMessageNumber(QStringLiteral("7"), 1);
    QVERIFY(bar->itemAtIndex(1)->badgeLabel()->isVisible());
    QCOMPARE(bar->itemAtIndex(1)->badgeFrame(), QRectF(39, 10, 15, 15));
}

QTEST_MAIN(TestTabBar)
#include "tst_tabbar.moc"
