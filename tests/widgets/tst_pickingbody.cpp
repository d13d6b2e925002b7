// The body of a picking screen as the member list lays it out (the unit chooser, the
// group chooser and the member picker share it): below the title bar to the bottom of
// the screen, the search bar across the top, the strip with its done button across the
// bottom, the list between, nothing overlapping, on every screen size and bar height.

#include "platform/DeviceMetrics.h"
#include "platform/SearchBar.h"
#include "platform/TableView.h"
#include "widgets/members/MemberList.h"
#include "widgets/members/UnitView.h"

#include <QPushButton>
#include <QtTest>

namespace {
struct StripOwner : UnitViewDelegate
{
    int done = 0;
    void unitDoneTouched(QAbstractButton *) override { ++done; }
};
} // namespace

class TestPickingBody : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { DeviceMetrics::reset(); }

    void layOut_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<int>("top");
        QTest::newRow("iOS 8, 4-inch") << "8.0" << QSizeF(320, 568) << 64;
        QTest::newRow("iOS 6, 3.5-inch") << "6.1" << QSizeF(320, 480) << 44;
        QTest::newRow("iOS 8, 5.5-inch") << "8.0" << QSizeF(414, 736) << 64;
    }

    void layOut()
    {
        QFETCH(QString, version);
        QFETCH(QSizeF, screen);
        QFETCH(int, top);
        DeviceMetrics::setSystemVersion(version);
        DeviceMetrics::setScreenSize(screen);
        const int W = int(screen.width());
        const int H = int(screen.height());

        QWidget window;
        window.resize(W, H);
        auto *body = new QWidget(&window);
        body->setGeometry(0, 0, 100, 100); // as a layout would leave it
        auto *bar = new SearchBar(body);
        auto *list = new TableView(body);
        StripOwner owner;
        MemberList members;
        UnitView *strip = members.layOut(body, bar, list, &owner);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(members.strip(), strip);
        QCOMPARE(body->geometry(), QRect(0, top, W, H - top));
        QCOMPARE(bar->geometry(), QRect(0, 0, W, SearchBar::kHeight));
        QCOMPARE(list->geometry().top(), bar->geometry().bottom() + 1);
        QCOMPARE(list->width(), W);
        QCOMPARE(strip->geometry().top(), list->geometry().bottom() + 1);
        QCOMPARE(strip->geometry(), QRect(0, H - top - UnitView::kStripHeight, W, UnitView::kStripHeight));
        QVERIFY(strip->isVisible());
        // The done button stands at the strip's right end and reaches the strip's owner.
        QPushButton *done = strip->doneButton();
        QVERIFY(done && done->isVisible());
        QCOMPARE(done->mapTo(body, QPoint(done->width(), 0)).x(), W);
        QTest::mouseClick(done, Qt::LeftButton);
        QCOMPARE(owner.done, 1);
    }
};

QTEST_MAIN(TestPickingBody)
#include "tst_pickingbody.moc"
