// The slide switch view: tabs a third of the strip wide, a tap or a swipe selecting a
// tab and its page (the delegate told once), the strip following the selected tab, the
// right button, drags past the ends, and the pull-down rows with their choices; a view
// without width and a row without choices stay whole.

#include "platform/Animations.h"
#include "platform/ImageView.h"
#include "platform/ScrollView.h"
#include "platform/ViewController.h"
#include "widgets/controls/PullDownView.h"
#include "widgets/controls/SlideSwitchView.h"
#include "widgets/controls/TopScrollView.h"

#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
// One object plays both roles for the view: it supplies the tabs and records what the view
// reports. Selections and choices go into lists rather than flags, so a test can compare order and
// catch a second report of the same tab.
class Pages : public SlideSwitchViewDataSource, public SlideSwitchViewDelegate
{
public:
    explicit Pages(int count, QList<QStringList> choices = {}) : m_count(count), m_choices(std::move(choices)) {}

    int numberOfTabs() override { return m_count; }
    // Every call makes a new page without a parent. The title counts from 1, so index 1 gives the
    // text that tab button 1 is expected to show.
    ViewController *slideSwitchViewOfTab(int index) override
    {
        auto *page = new ViewController;
        page->setWindowTitle(QStringLiteral("第%1页").arg(index + 1));
        return page;
    }
    // QList::value gives an empty list for an index out of range, so Pages built without choices
    // answers every tab with no rows instead of asserting.
    QStringList pullDownItemsAtIndex(int index) override { return m_choices.value(index); }

    void didSelectTab(SlideSwitchView *, int index) override { selected.append(index); }
    // The edge tests ask only that these counters rise, not by how much, since one drag is made of
    // several moves.
    void panLeftEdge(SlideSwitchView *, PanGestureRecognizer *) override { ++leftEdge; }
    void panRightEdge(SlideSwitchView *, PanGestureRecognizer *) override { ++rightEdge; }
    void selectPullDownButton(int index) override { choices.append(index); }

    QList<int> selected;
    QList<int> choices;
    int leftEdge = 0;
    int rightEdge = 0;

private:
    int m_count;
    QList<QStringList> m_choices;
};

// Drags across the view's pages from its middle by dx points.
void drag(SlideSwitchView *view, int dx)
{
    QWidget *area = view->rootScrollView();
    const QPoint start(area->width() / 2, area->height() / 2);
    QTest::mousePress(area, Qt::LeftButton, {}, start);
    // Multiplying before dividing keeps the integer steps even: dx = -200 moves to -40, -80, -120,
    // -160 and -200 from the start, and the release then happens at the last of these points.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(area, start + QPoint(dx * step / 5, 0));
    QTest::mouseRelease(area, Qt::LeftButton, {}, start + QPoint(dx, 0));
}
}

class TestSlideSwitch : public QObject
{
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    // The window is the view's parent and deletes it, so this pointer only watches and turns null
    // when the window goes.
    QPointer<SlideSwitchView> view;
    std::unique_ptr<Pages> pages;

    // Sets up the view completely before the window is shown, because the tabs are expected to be
    // built by the time it is exposed. The view gets its own width, apart from the window's fixed
    // 320, so that a view without width can sit in a visible window.
    void build(int tabs, int width = 320, QList<QStringList> choices = {}, QAbstractButton *right = nullptr)
    {
        pages = std::make_unique<Pages>(tabs, choices);
        window = std::make_unique<QWidget>();
        window->resize(320, 400);
        view = new SlideSwitchView(window.get());
        view->setDataSource(pages.get());
        view->setDelegate(pages.get());
        // Only the outer list counts here: {{}, {"甲"}, {}} still turns the pull-downs on, although
        // two of its tabs have no choices.
        view->setIsShowPullView(!choices.isEmpty());
        QImage marker(10, 3, QImage::Format_ARGB32);
        marker.fill(QColor(255, 135, 30));
        view->setShadowImage(marker);
        if (right)
            view->setRightButton(right);
        view->resize(width, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(view->isBuildUI());
    }

    // Reads the rows until pullDownView returns null, so comparing the result with a list of three
    // also checks that there are exactly three rows.
    QList<bool> openRows() const
    {
        QList<bool> open;
        for (int i = 0; view->pullDownView(i); ++i)
            open.append(view->pullDownView(i)->isShow());
        return open;
    }

private slots:
    // With animations off, geometry and visibility can be compared straight after a click, as
    // pullDowns does.
    void initTestCase() { Animations::setEnabled(false); }

    // The window goes first, taking the view with it, because the view was given a bare pointer to
    // pages as its data source and delegate.
    void cleanup()
    {
        window.reset();
        pages.reset();
    }

    void threeTabs()
    {
        build(3);
        QCOMPARE(view->tabWidth(), 106.666664f);
        // The content width comes from the unrounded tab width, about 320 for three tabs, hence
        // the fuzzy comparison.
        QVERIFY(qFuzzyCompare(view->topScrollView()->contentSize().width(), qreal(3 * 106.666664f)));
        // Edges are rounded, not widths: 106.67 becomes 107 and 213.33 becomes 213, so the tabs
        // are 107, 106 and 107 wide and fill 320 without a gap or an overlap.
        QCOMPARE(view->tabButton(0)->geometry(), QRect(0, 0, 107, 44));
        QCOMPARE(view->tabButton(1)->geometry(), QRect(107, 0, 106, 44));
        QCOMPARE(view->tabButton(2)->geometry(), QRect(213, 0, 107, 44));
        QCOMPARE(view->tabButton(1)->text(), QStringLiteral("第2页"));
        QCOMPARE(view->tabButton(0)->normalImage(), QStringLiteral("message_left_n"));
        QCOMPARE(view->tabButton(2)->selectedImage(), QStringLiteral("message_right_h"));
        QVERIFY(view->tabButton(0)->isSelected());
        // The marker takes the tab's width and not the image's own 10; the height of 3 matches the
        // image.
        QCOMPARE(view->shadowImageView()->geometry(), QRect(0, 0, 107, 3));
        // The first build reports the first tab.
        QCOMPARE(pages->selected, QList<int>{0});
        // The strip takes 44 of the height of 400, leaving 356 for the pages, which lie side by
        // side: three of 320 make 960, and the third starts at 640.
        QCOMPARE(view->rootScrollView()->geometry(), QRect(0, 44, 320, 356));
        QCOMPARE(view->rootScrollView()->contentSize().width(), 960.0);
        QCOMPARE(view->viewArray().at(2)->geometry(), QRect(640, 0, 320, 356));
    }

    void tappingTabs()
    {
        build(3);
        QTest::mouseClick(view->tabButton(2), Qt::LeftButton);
        QCOMPARE(pages->selected, (QList<int>{0, 2}));
        // Tab tags are 2000 plus the index, so the third tab reads 2002.
        QCOMPARE(view->tabButtonTag(), 2002);
        QVERIFY(view->tabButton(2)->isSelected() && !view->tabButton(0)->isSelected());
        QCOMPARE(view->rootScrollView()->contentOffset(), QPointF(640, 0));
        QCOMPARE(view->shadowImageView()->x(), view->tabButton(2)->x());
        // The selected tab again, without pull-downs: nothing to report.
        QTest::mouseClick(view->tabButton(2), Qt::LeftButton);
        QCOMPARE(pages->selected, (QList<int>{0, 2}));
    }

    void aFourthTabScrollsIntoView()
    {
        build(4);
        QCOMPARE(view->tabButton(3)->width(), 107);
        // Only the first three positions are expected to have images; a fourth tab goes without.
        QVERIFY(view->tabButton(3)->normalImage().isEmpty() && view->tabButton(3)->selectedImage().isEmpty());
        QTest::mouseClick(view->tabButton(3), Qt::LeftButton);
        // The strip moves just far enough to put the tab's right edge at the strip's: the tab
        // starts at 320 and is 107 wide, so the offset is 320 - 213 = 107.
        QTRY_COMPARE(view->topScrollView()->contentOffset().x(),
                     qreal(view->tabButton(3)->x() - (320 - view->tabButton(3)->width())));
        QCOMPARE(view->rootScrollView()->contentOffset(), QPointF(960, 0));
        QTest::mouseClick(view->tabButton(0), Qt::LeftButton);
        QTRY_COMPARE(view->topScrollView()->contentOffset().x(), 0.0);
    }

    void swipingSelectsTheTab()
    {
        build(3);
        drag(view, -200);
        // A drag of 200 is more than half of the 320 page, so the view settles on the next one.
        // The wait matters, since the second drag must start from a settled page.
        QTRY_COMPARE(view->tabButtonTag(), 2001);
        drag(view, -200);
        QTRY_COMPARE(view->tabButtonTag(), 2002);
        QCOMPARE(pages->selected, (QList<int>{0, 1, 2}));
        QVERIFY(view->tabButton(2)->isSelected());
        // The content stays where the swipe left it.
        QCOMPARE(view->rootScrollView()->contentOffset(), QPointF(640, 0));
        QVERIFY(!view->isRootScroll());
        // A drag at the last page's end is a pan past the right edge.
        const int before = pages->rightEdge;
        drag(view, -100);
        QVERIFY(pages->rightEdge > before);
        QCOMPARE(pages->leftEdge, 0);
        // Still three reports: the drag past the end did not report the last tab again.
        QCOMPARE(pages->selected.size(), 3);
    }

    void dragAtTheLeftEnd()
    {
        build(3);
        drag(view, 80);
        QVERIFY(pages->leftEdge > 0);
        QCOMPARE(pages->rightEdge, 0);
        QCOMPARE(view->tabButtonTag(), 2000);
    }

    void rightButton_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("strip");
        QTest::newRow("narrower than the view") << 40 << 280;
        // A button without width takes nothing from the strip, whereas one of 40 leaves 320 - 40 =
        // 280.
        QTest::newRow("no width") << 0 << 320;
    }

    void rightButton()
    {
        QFETCH(int, width);
        QFETCH(int, strip);
        auto *button = new QPushButton(QStringLiteral("+"));
        // The width is kept by the layout, but the height of 10 is expected to become the strip's
        // 44.
        button->resize(width, 10);
        build(3, 320, {}, button);
        QCOMPARE(view->rightButton(), button);
        QCOMPARE(view->topScrollView()->width(), strip);
        if (width > 0)
            QCOMPARE(button->geometry(), QRect(280, 0, 40, 44));
        // The tabs were measured on the whole strip at the first layout.
        QCOMPARE(view->tabWidth(), 106.666664f);
        // A new right button replaces the old.
        QPointer<QPushButton> old(button);
        // The old button is deleted during this call, not later, so a pointer kept to it is
        // dangling from here on; the QPointer shows that.
        view->setRightButton(new QPushButton);
        QVERIFY(!old);
    }

    void pullDowns()
    {
        build(3, 320, {{"全部", "未读"}, {"甲", "乙", "丙"}, {"一"}});
        // With pull-downs the image names follow the row's state: "down" while it is closed and
        // "up" while it is open.
        QCOMPARE(view->tabButton(0)->normalImage(), QStringLiteral("left_down_n"));
        QCOMPARE(view->tabButton(1)->selectedImage(), QStringLiteral("middle_down_h"));
        QCOMPARE(openRows(), (QList<bool>{false, false, false}));

        // The selected tab opens its row and closes it again.
        QTest::mouseClick(view->tabButton(0), Qt::LeftButton);
        QCOMPARE(openRows(), (QList<bool>{true, false, false}));
        QVERIFY(view->pullDownView(0)->isVisible());
        QCOMPARE(view->pullDownView(0)->geometry(), QRect(8, 44, 305, 36));
        // An open row pushes the pages down by its height: 44 + 36 = 80, which leaves 400 - 80 =
        // 320.
        QCOMPARE(view->rootScrollView()->geometry(), QRect(0, 80, 320, 320));
        QCOMPARE(view->tabButton(0)->normalImage(), QStringLiteral("left_up_n"));
        QTest::mouseClick(view->tabButton(0), Qt::LeftButton);
        QCOMPARE(openRows(), (QList<bool>{false, false, false}));
        QVERIFY(!view->pullDownView(0)->isVisible());
        QCOMPARE(view->rootScrollView()->geometry(), QRect(0, 44, 320, 356));
        QCOMPARE(view->tabButton(0)->normalImage(), QStringLiteral("left_down_n"));

        // Another tab while a row is open moves the open row there.
        QTest::mouseClick(view->tabButton(0), Qt::LeftButton);
        QTest::mouseClick(view->tabButton(1), Qt::LeftButton);
        QCOMPARE(openRows(), (QList<bool>{false, true, false}));
        QCOMPARE(view->pullDownView(1)->index(), 1);
        QCOMPARE(view->rootScrollView()->geometry(), QRect(0, 80, 320, 320));
        QCOMPARE(view->tabButtonTag(), 2001);

        // A choice keeps the row open, marks it and is reported from 0.
        PullDownView *row = view->pullDownView(1);
        QCOMPARE(row->buttons().size(), 3);
        QTest::mouseClick(row->buttons().at(2), Qt::LeftButton);
        QCOMPARE(pages->choices, QList<int>{2});
        // The row's own number for the choice is 102 while the delegate is told 2, so the two must
        // not be mixed.
        QCOMPARE(row->selectButtonIndex(), 102);
        QVERIFY(row->buttons().at(2)->isChecked() && !row->buttons().at(0)->isChecked());
        const QPushButton *chosen = row->buttons().at(2);
        // The line is 50 wide, centred under the chosen button, and sits on the bottom 3 points of
        // the button area.
        QCOMPARE(row->lineImageView()->geometry(),
                 QRect(chosen->x() + (chosen->width() - 50) / 2, row->btnView()->height() - 3, 50, 3));
        QVERIFY(row->isShow());

        // Closed, another tab opens none.
        QTest::mouseClick(view->tabButton(1), Qt::LeftButton);
        QTest::mouseClick(view->tabButton(2), Qt::LeftButton);
        QCOMPARE(openRows(), (QList<bool>{false, false, false}));
        QCOMPARE(view->tabButtonTag(), 2002);
    }

    void noWidthAndNoChoices()
    {
        build(3, 0, {{}, {"甲"}, {}});
        // Without width every offset is the first page.
        view->rootScrollViewDidEndDecelerating();
        QCOMPARE(view->tabButtonTag(), 2000);
        // (Tabs without width take no clicks: the tap goes in directly.)
        view->selectTopButton(view->tabButton(0));
        // The first tab's row opens although it has no choices.
        QCOMPARE(openRows(), (QList<bool>{true, false, false}));
        PullDownView *empty = view->pullDownView(0);
        // The view has no width to give the row, so it is sized and laid out by hand. Its button
        // area starts 10 down, leaving 36 - 10 = 26.
        empty->resize(300, 36);
        empty->layoutSubviews();
        QVERIFY(empty->buttons().isEmpty());
        QCOMPARE(empty->btnView()->geometry(), QRect(0, 10, 300, 26));
        // Getting a width later must bring the pages back to full size, so the layout without
        // width may leave nothing broken behind.
        view->resize(320, 400);
        QCOMPARE(view->rootScrollView()->width(), 320);
    }

    void hexColours_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QColor>("colour");
        // Two digits per channel: ff is 255, b7 is 183 and 51 is 81. Input that cannot be read
        // falls back to black, not to an invalid colour.
        QTest::newRow("choice title") << "ffb751" << QColor(255, 183, 81);
        QTest::newRow("missing") << QString() << QColor(Qt::black);
        QTest::newRow("not hexadecimal") << "zzzzzz" << QColor(Qt::black);
    }

    void hexColours()
    {
        QFETCH(QString, hex);
        QFETCH(QColor, colour);
        QCOMPARE(PullDownView::colorFromHexRGB(hex), colour);
    }
};

QTEST_MAIN(TestSlideSwitch)
#include "tst_slideswitch.moc"
