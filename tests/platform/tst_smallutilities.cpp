// The sorted list (binary-search insertion, no duplicates, either order), the device
// screen classes, the tag sphere: tags spread over the sphere at its radius, turning
// without leaving it, and stopping without moving anything; and a record member's text.

#include "platform/DeviceInfo.h"
#include "platform/DeviceMetrics.h"
#include "base/JsonText.h"
#include "platform/SortedMutableArray.h"
#include "platform/TagSphereView.h"

#include <QDate>
#include <QPushButton>
#include <QtTest>

#include <cmath>

namespace {
// Reads the list back through count() and objectAtIndex(), so a comparison sees the stored order
// and not just which values are present.
QVariantList listOf(const SortedMutableArray &sorted)
{
    QVariantList items;
    for (qint32 i = 0; i < sorted.count(); ++i)
        items.append(sorted.objectAtIndex(i));
    return items;
}

// The buttons get no parent here and no pointer is kept; each caller hands the list straight to
// setCloudTags(). The 60 by 60 size matters: the expected radius and the width limits in
// projection() are worked out from it.
QList<QWidget *> makeTags(int n)
{
    QList<QWidget *> tags;
    for (int i = 0; i < n; ++i) {
        auto *tag = new QPushButton(QString::number(i));
        tag->resize(60, 60);
        tags.append(tag);
    }
    return tags;
}

// Takes a snapshot in tag order, so index i in two snapshots means the same tag as long as
// setCloudTags() is not called in between. The movement tests compare such snapshots.
QList<QVector3D> pointsOf(const TagSphereView &sphere)
{
    QList<QVector3D> points;
    for (int i = 0; i < sphere.tags().size(); ++i)
        points.append(sphere.tagPoint(i));
    return points;
}
}

// QtTest runs each private slot on its own. A slot ending in _data fills a table, and the slot of
// the same name then runs once per row, reading its columns with QFETCH. The tests share no
// members; what they could leave behind is the static state of DeviceInfo and DeviceMetrics.
class TestSmallUtilities : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and after each data row. The screen and the system version
    // are set through static calls, so without this reset a value from one row would still be in
    // force in the next.
    void cleanup()
    {
        DeviceInfo::setScreen(std::nullopt);
        DeviceMetrics::reset();
    }

    // ---- sorted list -------------------------------------------------------------

    void sortedInsertion_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QVariantList>("sorted");
        QTest::newRow("ascending") << false << QVariantList{1, 3, 5};
        QTest::newRow("descending") << true << QVariantList{5, 3, 1};
    }

    void sortedInsertion()
    {
        QFETCH(bool, descending);
        QFETCH(QVariantList, sorted);
        SortedMutableArray list(descending);
        // The order 5, 1, 3 covers three insertions: into an empty list, at an end, and in the
        // middle. Going up the list becomes 5, then 1 5, then 1 3 5; going down it becomes 5, then
        // 5 1, then 5 3 1.
        QVERIFY(list.append(5));
        QVERIFY(list.append(1));
        QVERIFY(list.append(3));
        QCOMPARE(listOf(list), sorted);
        // A duplicate is refused and changes nothing.
        QVERIFY(!list.append(3));
        QCOMPARE(list.count(), 3);
        QCOMPARE(listOf(list), sorted);
        // For a value already present the answer is -2, which cannot be mistaken for an insertion
        // index, since those run from 0 to count().
        QCOMPARE(list.findPosition(3), -2);
        // 4 goes after 3 going up, after 5 going down.
        QCOMPARE(list.findPosition(4), descending ? 1 : 2);
        // A value that belongs before the first item gets 0, and one that belongs after the last
        // gets count(), here 3. Which of 0 and 9 comes first depends on the direction.
        QCOMPARE(list.findPosition(descending ? 9 : 0), 0);
        QCOMPARE(list.findPosition(descending ? 0 : 9), 3);
    }

    void sortedListRefusesWhatDoesNotCompare()
    {
        SortedMutableArray list;
        // With nothing to compare against, the position is simply the start.
        QCOMPARE(list.findPosition(7), 0);
        // The list is still empty here, so an invalid value is refused in its own right and not
        // because it fails to compare with a neighbour.
        QVERIFY(!list.append(QVariant()));
        QVERIFY(list.append(QStringLiteral("b")));
        QVERIFY(list.append(QStringLiteral("a")));
        // A date has no order among strings. The comparison below shows that neither refused value
        // left a trace.
        QVERIFY(!list.append(QDate(2015, 6, 3)));
        QCOMPARE(listOf(list), (QVariantList{"a", "b"}));
    }

    void removal()
    {
        SortedMutableArray list;
        // Stored as 2, 4, 8, so removing 2 takes out the first item and the others must move down.
        for (int v : {4, 2, 8})
            list.append(v);
        QVERIFY(list.remove(2));
        QCOMPARE(listOf(list), (QVariantList{4, 8}));
        // Nothing to remove still answers yes.
        QVERIFY(list.remove(42));
        QCOMPARE(list.count(), 2);
    }

    // ---- device classes ----------------------------------------------------------

    void screenClasses_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<qreal>("scale"); // 0: the screen reports none
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<int>("code");
        // The row names give pixels, which are points times scale: 320 x 568 at 2.0 is 640 x 1136,
        // code 3, while 320 x 480 at 2.0 is 640 x 960, code 2.
        QTest::newRow("640 x 1136 phone") << int(DeviceInfo::PhoneIdiom) << 2.0 << QSizeF(320, 568) << 3;
        QTest::newRow("640 x 960 phone") << int(DeviceInfo::PhoneIdiom) << 2.0 << QSizeF(320, 480) << 2;
        QTest::newRow("320 x 480 phone") << int(DeviceInfo::PhoneIdiom) << 1.0 << QSizeF(320, 480) << 1;
        // The same points as the first row, but without a scale the height no longer matters and
        // the code falls to 1.
        QTest::newRow("phone without scale") << int(DeviceInfo::PhoneIdiom) << 0.0 << QSizeF(320, 568) << 1;
        QTest::newRow("unknown kind counts as a phone") << int(DeviceInfo::UnknownIdiom) << 3.0 << QSizeF(414, 736)
                                                        << 3;
        // For a tablet the two rows differ only in whether a scale is reported: 5 with one, 4
        // without.
        QTest::newRow("tablet with scale") << int(DeviceInfo::PadIdiom) << 2.0 << QSizeF(768, 1024) << 5;
        QTest::newRow("tablet without scale") << int(DeviceInfo::PadIdiom) << 0.0 << QSizeF(768, 1024) << 4;
    }

    void screenClasses()
    {
        QFETCH(int, idiom);
        QFETCH(qreal, scale);
        QFETCH(QSizeF, points);
        QFETCH(int, code);
        DeviceInfo::Screen screen;
        screen.idiom = DeviceInfo::Idiom(idiom);
        // A scale of 0 is not passed on; the field keeps its initial state, which is how a screen
        // without a scale is described.
        if (scale > 0)
            screen.scale = scale;
        screen.points = points;
        DeviceInfo::setScreen(screen);
        QCOMPARE(DeviceInfo::currentResolution(), code);
        // This follows the code, not an exact size: the 414 x 736 row at scale 3.0 also has code 3
        // and so must answer true.
        QCOMPARE(DeviceInfo::isRunningOniPhone5(), code == 3);
        QCOMPARE(DeviceInfo::isRunningOniPhone(), idiom != DeviceInfo::PadIdiom);
    }

    void systemVersion()
    {
        DeviceMetrics::setSystemVersion(QStringLiteral("7.1.2"));
        // Only the first two parts of the version survive in the number: 7.1.2 becomes 7.1.
        QCOMPARE(DeviceInfo::deviceSystemVersion(), 7.1f);
    }

    // ---- tag sphere --------------------------------------------------------------

    void tagsSpreadOverTheSphere_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("seven") << 7;
        QTest::newRow("forty") << 40;
    }

    void tagsSpreadOverTheSphere()
    {
        QFETCH(int, count);
        TagSphereView sphere;
        sphere.resize(220, 469);
        sphere.setCloudTags(makeTags(count));
        QCOMPARE(sphere.tags().size(), count);
        // The radius comes from the shorter side less one tag width, so that tags at the rim still
        // fit: (220 - 60) / 2 = 80. The height of 469 plays no part.
        QCOMPARE(sphere.radius(), (220.0 - 60.0) / 2);
        const QList<QVector3D> points = pointsOf(sphere);
        for (const QVector3D &p : points)
            QVERIFY(std::abs(p.length() - sphere.radius()) < 1e-3);
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                QVERIFY2(points.at(i).distanceToPoint(points.at(j)) > 1.0, qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
        // Turning keeps every tag on the sphere and the tags apart.
        for (int step = 0; step < 600; ++step)
            sphere.rotateStep();
        // The same tolerance holds after 600 steps as before them, so rounding errors must not add
        // up and let the tags drift inward or outward.
        const QList<QVector3D> turned = pointsOf(sphere);
        for (int i = 0; i < count; ++i)
            QVERIFY(std::abs(turned.at(i).length() - sphere.radius()) < 1e-3);
        // A point on the axis of rotation stays where it is, so a single tag is no sure sign of
        // turning.
        if (count > 1)
            QVERIFY(turned != points);
    }

    void projection()
    {
        TagSphereView sphere;
        sphere.resize(300, 300);
        sphere.setCloudTags(makeTags(12));
        QWidget *nearest = nullptr;
        QWidget *farthest = nullptr;
        // Finds the tags with the greatest and the smallest z; a greater z is nearer to the
        // viewer. Both pointers start as null, so the first tag fills both, and indexOf() leads
        // from a widget back to its point.
        for (int i = 0; i < 12; ++i) {
            if (!nearest || sphere.tagPoint(i).z() > sphere.tagPoint(sphere.tags().indexOf(nearest)).z())
                nearest = sphere.tags().at(i);
            if (!farthest || sphere.tagPoint(i).z() < sphere.tagPoint(sphere.tags().indexOf(farthest)).z())
                farthest = sphere.tags().at(i);
        }
        // Near tags are larger and lie above the far ones.
        QVERIFY(nearest->width() > farthest->width());
        // The tags were made 60 wide, so depth may shrink a tag to no less than half and never
        // enlarges it.
        QVERIFY(nearest->width() <= 60 && farthest->width() >= 30);
        // Qt keeps child widgets in stacking order, the later ones on top, so the index shows
        // which tag covers the other.
        const QObjectList children = sphere.children();
        QVERIFY(children.indexOf(nearest) > children.indexOf(farthest));
        // A tag's own scale multiplies its size on the sphere.
        const int before = nearest->width();
        sphere.setTagScale(nearest, 2.0);
        // Widths are whole pixels, so one pixel of rounding is allowed: 57.4 may be stored as 57,
        // while its double, 114.8, becomes 115 and not 114.
        QVERIFY(std::abs(nearest->width() - 2 * before) <= 1);
    }

    void stopAndRestart()
    {
        QWidget window;
        window.resize(320, 568);
        // The window owns the sphere and deletes it when it goes out of scope.
        auto *sphere = new TagSphereView(&window);
        sphere->setGeometry(0, 100, 220, 400);
        sphere->setCloudTags(makeTags(5));
        // Starting before the window is shown is remembered: the sphere turns once it is visible,
        // without a second call.
        sphere->timerStart();
        QVERIFY(!sphere->isRotating()); // not shown yet
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(sphere->isRotating());
        const QList<QVector3D> moving = pointsOf(*sphere);
        // QTRY_VERIFY keeps running the event loop while it waits, which lets the timer fire.
        QTRY_VERIFY(pointsOf(*sphere) != moving);

        sphere->timerStop();
        QVERIFY(!sphere->isRotating());
        const QList<QVector3D> still = pointsOf(*sphere);
        // The widgets' frames are recorded as well as the points, so that a fresh layout on
        // restart would be noticed even if the points stayed equal.
        QList<QRect> frames;
        for (QWidget *tag : sphere->tags())
            frames.append(tag->geometry());
        QCoreApplication::processEvents();
        QCOMPARE(pointsOf(*sphere), still);
        // Starting again moves nothing by itself; the turning goes on from there.
        sphere->timerStart();
        // No events are processed between the start and these comparisons, so any difference would
        // come from timerStart() itself and not from a tick.
        QVERIFY(sphere->isRotating());
        QCOMPARE(pointsOf(*sphere), still);
        for (int i = 0; i < frames.size(); ++i)
            QCOMPARE(sphere->tags().at(i)->geometry(), frames.at(i));
        QTRY_VERIFY(pointsOf(*sphere) != still);

        // Hidden, it stands still; shown again, it turns.
        window.hide();
        // Hiding and showing take effect at once and need no timerStart() or timerStop() from the
        // caller.
        QVERIFY(!sphere->isRotating());
        window.show();
        QVERIFY(sphere->isRotating());
    }

    void dragTurnsTheSphere()
    {
        TagSphereView sphere;
        sphere.resize(220, 400);
        sphere.setCloudTags(makeTags(6));
        sphere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sphere));
        // With the timer stopped, only the drag can change the points between the two snapshots.
        sphere.timerStop();
        const QList<QVector3D> before = pointsOf(sphere);
        // A drag to the right on the sphere's background (away from the tags).
        const QPoint start(3, 3);
        QTest::mousePress(&sphere, Qt::LeftButton, {}, start);
        for (int x = 10; x <= 60; x += 10)
            QTest::mouseMove(&sphere, start + QPoint(x, 0));
        QTest::mouseRelease(&sphere, Qt::LeftButton, {}, start + QPoint(60, 0));
        const QList<QVector3D> after = pointsOf(sphere);
        QVERIFY(after != before);
        // About the upright axis: heights stay, and the front moves right.
        for (int i = 0; i < before.size(); ++i)
            QVERIFY(std::abs(after.at(i).y() - before.at(i).y()) < 1e-2);
        // An axis with x near 0 and y near 1 is upright, and its sign records the direction of the
        // drag.
        QVERIFY(std::abs(sphere.rotationAxis().x()) < 1e-3 && sphere.rotationAxis().y() > 0.99f);
        // A drag turns the sphere by hand but must not set a stopped one going again.
        QVERIFY(!sphere.isRotating());
    }

    // ---- a record member's text ---------------------------------------------------

    void memberText_data()
    {
        QTest::addColumn<QVariant>("value"); // invalid: the member is missing
        QTest::addColumn<QString>("shown");
        QTest::newRow("missing") << QVariant() << QString();
        // A null is a valid QVariant, so this row does insert the member, unlike the one above;
        // both give empty text.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << QString();
        QTest::newRow("text") << QVariant(QStringLiteral("王小明")) << QStringLiteral("王小明");
        QTest::newRow("empty text") << QVariant(QString()) << QString();
        QTest::newRow("whole number") << QVariant(qlonglong(2021010001)) << QStringLiteral("2021010001");
        QTest::newRow("whole number read as a real") << QVariant(12.0) << QStringLiteral("12");
        // 1e20 is beyond the range of a 64-bit integer (about 9.2e18), so the digits cannot be had
        // by converting to qlonglong first.
        QTest::newRow("large whole real") << QVariant(1e20) << QStringLiteral("100000000000000000000");
        QTest::newRow("fraction") << QVariant(0.1) << QStringLiteral("0.1");
        QTest::newRow("truth") << QVariant(true) << QStringLiteral("true");
        QTest::newRow("object") << QVariant(QVariantMap{{"a", 1}}) << QString();
        QTest::newRow("list") << QVariant(QVariantList{1, 2}) << QString();
    }

    void memberText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        // The unrelated member keeps the object from being empty, so the missing row looks for an
        // absent key among existing ones.
        QVariantMap object{{QStringLiteral("other"), QStringLiteral("x")}};
        if (value.isValid())
            object.insert(QStringLiteral("groupName"), value);
        QCOMPARE(JsonText::textOf(object, "groupName"), shown);
        QCOMPARE(JsonText::textOf(object, QStringLiteral("groupName")), shown);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSmallUtilities)
#include "tst_smallutilities.moc"
