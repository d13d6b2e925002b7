// The app grid and the segmented control.

#include "base/AppPaths.h"
#include "base/SecretStore.h"
#include "platform/DeviceMetrics.h"
#include "platform/PageControl.h"
#include "platform/ScrollView.h"
#include "platform/ViewTags.h"
#include "widgets/controls/SESpringBoard.h"
#include "widgets/controls/UTSegmentedControl.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Lays out SESpringBoard and UTSegmentedControl 320 wide and compares exact pixel positions, so a
// change to a margin or to the rounding shows at once. makeItems() supplies square items whose
// titles carry their index, which the tap test later looks up. The two delegates only record what
// they are told, and the tests compare those records. A board given new items needs a
// reloadViews() call before its layout is read, and the tap test needs an exposed window.
struct BoardDelegate : SESpringBoardDelegate
{
    QList<QPair<int, QString>> clicks;
    int longPresses = 0;
    void springBoardMenuItemClicked(SESpringBoard *, int tag, const QString &title) override { clicks.append({tag, title}); }
    void longPressMenuItem(SESpringBoard *) override { ++longPresses; }
};

struct SegmentDelegate : UTSegmentedControlDelegate
{
    QList<int> indexes;
    void hySegmentedControlSelectAtIndex(int index) override { indexes.append(index); }
};

QList<SEMenuItem *> makeItems(int count, qreal side)
{
    QList<SEMenuItem *> items;
    for (int i = 0; i < count; ++i)
        items.append(new SEMenuItem(QRectF(0, 0, side, side), QStringLiteral("应用%1").arg(i), QStringLiteral("empty_photo"),
                                    QString(), std::nullopt, false, false, false));
    return items;
}
}

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void gridPages_data();
    void gridPages();
    void gridKeepsPageOnRelayout();
    void gridWithoutRoom();
    void gridTapAndLongPress();
    void menuItemBadge_data();
    void menuItemBadge();
    void segments_data();
    void segments();
    void segmentOffsets();

private:
    // A member, so the folder lasts until the last test and is deleted with the test object.
    QTemporaryDir m_dir;
};

void TestWidgets::initTestCase()
{
    // Set first, so that whatever looks up the data folder later gets the temporary one.
    AppPaths::setDataFolder(m_dir.path());
    SecretStore::instance().setKeychainEnabled(false);
    DeviceMetrics::reset();
}

void TestWidgets::gridPages_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qreal>("gap");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<bool>("indicator");
    // A page is 310 by 400. Items of 72 give 310 / 72 = 4 columns and 400 / 72 = 5 rows, so 20 fit
    // and the 21st opens a second page.
    QTest::newRow("21 items, no gap") << 21 << 0.0 << QList<int>{20, 1} << true;
    // An exactly full page must not add an empty second one, and a single page needs no indicator.
    QTest::newRow("one full page") << 20 << 0.0 << QList<int>{20} << false;
    // Each item takes 72 + 10 = 82, which gives 3 columns and 4 rows, 12 in all. Five rows with
    // four gaps between them would come to exactly 400, but the expected count allows a gap for
    // each row.
    QTest::newRow("gaps of 10") << 13 << 10.0 << QList<int>{12, 1} << true;
}

void TestWidgets::gridPages()
{
    QFETCH(int, count);
    QFETCH(qreal, gap);
    QFETCH(QList<int>, counts);
    QFETCH(bool, indicator);
    SESpringBoard board(QRectF(0, 0, 320, 460), makeItems(count, 72), gap, gap);
    // The container leaves 5 free on each side and 60 below.
    QCOMPARE(board.itemsContainer()->geometry(), QRect(5, 0, 310, 400));
    QCOMPARE(board.itemCounts(), counts);
    QCOMPARE(board.pageControl() != nullptr, indicator);
    QCOMPARE(board.itemsContainer()->contentSize(), QSizeF(310.0 * counts.size(), 400));
    // Items are tagged by position and placed m + gap apart.
    const auto items = board.items();
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(ViewTags::tag(items[i]), i);
    QCOMPARE(items[1]->geometry().x() - items[0]->geometry().x(), int(72 + gap));
    if (gap > 0) // the block is centred: 3 items and 2 gaps (236) in 310 leave 37 on each side
        QCOMPARE(items[0]->geometry().x(), 37);
}

void TestWidgets::gridKeepsPageOnRelayout()
{
    SESpringBoard board(QRectF(0, 0, 320, 460), makeItems(21, 72), 0, 0);
    board.itemsContainer()->setContentOffset(QPointF(310, 0));
    QCOMPARE(board.pageControl()->currentPage(), 1);
    // Laying out again must not throw the user back to the first page.
    board.reloadViews();
    QCOMPARE(board.itemsContainer()->contentOffset(), QPointF(310, 0));
    QCOMPARE(board.pageControl()->currentPage(), 1);
    // Five items fit on one page, so the old offset of 310 would point past the content: it has to
    // return to 0, and the indicator goes.
    board.setItems(board.items().mid(0, 5));
    board.reloadViews();
    QCOMPARE(board.itemsContainer()->contentOffset(), QPointF(0, 0));
    QVERIFY(!board.pageControl());
}

void TestWidgets::gridWithoutRoom()
{
    SESpringBoard empty(QRectF(0, 0, 320, 460), {}, 0, 0);
    QCOMPARE(empty.emptyText(), QStringLiteral("没有可显示的项"));
    // A side of 500 is more than the 310 by 400 of a page, so not even one item fits; the text
    // differs from that of an empty board.
    SESpringBoard tooLarge(QRectF(0, 0, 320, 460), makeItems(2, 500), 0, 0);
    QCOMPARE(tooLarge.emptyText(), QStringLiteral("项尺寸太大，无法容纳"));
    // An item without size gets 100 by 100.
    SEMenuItem item(QRectF(3, 4, 0, 50), QStringLiteral("x"), QString(), QString(), std::nullopt, false, false, false);
    // A width of 0 makes the whole size unusable, so the height of 50 is replaced too, while the
    // position stays.
    QCOMPARE(item.geometry(), QRect(3, 4, 100, 100));
}

void TestWidgets::gridTapAndLongPress()
{
    QWidget window;
    window.resize(320, 568);
    auto *board = new SESpringBoard(QRectF(0, 0, 320, 460), makeItems(3, 72), 0, 0, &window);
    BoardDelegate delegate;
    board->setDelegate(&delegate);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    SEMenuItem *second = board->menuItemForIndex(1);
    QTest::mouseClick(second->clickedButton(), Qt::LeftButton);
    QCOMPARE(delegate.clicks.size(), 1);
    QCOMPARE(delegate.clicks.first().first, 1);
    QCOMPARE(delegate.clicks.first().second, QStringLiteral("应用1"));

    // Held 1.0 s: one long press, and no tap when it is let go.
    second = board->menuItemForIndex(1);
    QTest::mousePress(second->clickedButton(), Qt::LeftButton);
    // The wait keeps the event loop running while the button is down; 3 seconds leaves a slow
    // machine some room.
    QTRY_COMPARE_WITH_TIMEOUT(delegate.longPresses, 1, 3000);
    QTest::mouseRelease(second->clickedButton(), Qt::LeftButton);
    QCOMPARE(delegate.longPresses, 1);
    QCOMPARE(delegate.clicks.size(), 1);
    QVERIFY(!board->menuItemForTitle(QStringLiteral("无")));
    QCOMPARE(board->menuItemForTitle(QStringLiteral("应用2")), board->menuItemForIndex(2));
}

void TestWidgets::menuItemBadge_data()
{
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << std::optional<QString>() << QString();
    QTest::newRow("0") << std::optional<QString>(QStringLiteral("0")) << QString();
    QTest::newRow("abc") << std::optional<QString>(QStringLiteral("abc")) << QString();
    QTest::newRow("5") << std::optional<QString>(QStringLiteral("5")) << QStringLiteral("5");
    QTest::newRow("99+") << std::optional<QString>(QStringLiteral("99+")) << QStringLiteral("99+");
    // A value of 150 is shown as two dots, while badgeValue() still gives back 150.
    QTest::newRow("150") << std::optional<QString>(QStringLiteral("150")) << QStringLiteral("..");
}

void TestWidgets::menuItemBadge()
{
    QFETCH(std::optional<QString>, value);
    QFETCH(QString, shown);
    QWidget host;
    auto *item = new SEMenuItem(QRectF(0, 0, 72, 72), QStringLiteral("app"), QString(), QString(), value, false, true,
                                false, &host);
    host.show();
    for (int draw = 0; draw < 2; ++draw) { // a redraw keeps the look
        QCOMPARE(item->badge()->isVisible(), !shown.isEmpty());
        if (!shown.isEmpty())
            QCOMPARE(item->badge()->text(), shown);
        item->drawRect();
    }
    QCOMPARE(item->badgeValue(), value);
}

void TestWidgets::segments_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("segment");
    QTest::addColumn<qreal>("contentWidth");
    QTest::newRow("two") << QStringList{"新闻资讯", "学术报告"} << 160 << 320.0;
    // Three segments keep the 160 of two, so 480 exceeds the control's 320 and the row has to
    // scroll; six drop to 62 each, 372 in all.
    QTest::newRow("three") << QStringList{"a", "b", "c"} << 160 << 480.0;
    QTest::newRow("six") << QStringList{"a", "b", "c", "d", "e", "f"} << 62 << 372.0;
    QTest::newRow("none") << QStringList{} << 0 << 0.0;
}

void TestWidgets::segments()
{
    QFETCH(QStringList, titles);
    QFETCH(int, segment);
    QFETCH(qreal, contentWidth);
    SegmentDelegate delegate;
    UTSegmentedControl control(64, titles, &delegate);
    QCOMPARE(control.geometry(), QRect(0, 64, 320, 44));
    QCOMPARE(control.array4Btn().size(), titles.size());
    QCOMPARE(control.scrollView()->contentSize(), QSizeF(contentWidth, 44));
    for (int i = 0; i < titles.size(); ++i) {
        QPushButton *button = control.array4Btn()[i];
        // A button is 1 narrower than its segment, which leaves a thin gap: at 62 a segment, the
        // first button is 61 wide and the second starts at 62.
        QCOMPARE(button->geometry(), QRect(segment * i, 0, segment - 1, 44));
        QCOMPARE(ViewTags::tag(button), 1000 + i);
        QCOMPARE(button->isChecked(), i == 0);
    }
    // last() and first() must not be called on an empty list, so the row without titles ends here.
    if (titles.isEmpty())
        return;
    QTest::mouseClick(control.array4Btn().last(), Qt::LeftButton);
    // A second tap on the chosen segment is reported again and must not uncheck it.
    QTest::mouseClick(control.array4Btn().last(), Qt::LeftButton);
    QCOMPARE(delegate.indexes, (QList<int>{int(titles.size()) - 1, int(titles.size()) - 1}));
    QVERIFY(control.array4Btn().last()->isChecked());
    QVERIFY(!control.array4Btn().first()->isChecked());
}

void TestWidgets::segmentOffsets()
{
    SegmentDelegate delegate;
    UTSegmentedControl control(0, QStringList{"a", "b", "c", "d", "e", "f"}, &delegate);
    // Declared after the control, so it is destroyed before the content view that is its parent.
    QWidget underline(control.scrollView()->contentView());
    underline.setGeometry(0, 40, 52, 2);
    control.setBottomLineView(&underline);
    control.changeSegmentedControlWithIndex(3);
    // The offset of 93 is one and a half segments of 62. The underline of 52 is centred in its
    // segment: 3 * 62 + (62 - 52) / 2 = 191.
    QCOMPARE(control.scrollView()->contentOffset(), QPointF(93, 0));
    QCOMPARE(underline.geometry(), QRect(191, 40, 52, 2));
    control.changeSegmentedControlWithIndex(5);
    QCOMPARE(control.scrollView()->contentOffset(), QPointF(124, 0));
    control.changeSegmentedControlWithIndex(1);
    QCOMPARE(control.scrollView()->contentOffset(), QPointF(0, 0));
    control.changeSegmentedControlWithIndex(6); // out of range: nothing
    // A change from code is reported just like a tap, but the refused 6 is not.
    QCOMPARE(delegate.indexes, (QList<int>{3, 5, 1}));
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
