// The home-app order screen: the order model's drags, drops and removals as tables,
// the icons driven by the mouse (drag past the drag distance, tap, a drag the system
// cancels), and "完成" against the campus-server double, from the home page's long
// press back to the home page.

#include "base/NotificationCenter.h"
#include "data/store/PublicAccountDao.h"
#include "data/TabRefresh.h"
#include "base/BroadcastNames.h"
#include "platform/DeviceMetrics.h"
#include "platform/ProgressHUD.h"
#include "platform/ViewTags.h"
#include "public/AppSortModel.h"
#include "public/AppSortViewController.h"
#include "public/HomePageController.h"
#include "public/WeatherView.h"
#include "server-double/CampusServerDouble.h"
#include "store/StoreFixture.h"
#include "support/ScreenFixture.h"
#include "widgets/controls/SEMenuItem.h"
#include "widgets/controls/SESpringBoard.h"

#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// Lets a Reply be a column of the refusal table, so addColumn and QFETCH can carry it inside a
// QVariant.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
// The top edge handed to the slot grid, whose first row begins 10 below it, at y = 74. The mouse
// tests aim at points computed from this value too, so the screen has to lay out its icons from
// the same top or the drags would miss their slots.
constexpr qreal kTop = 64;

// Account i carries the sort i + 1, so PUB_0 has "1". The orders written on finishing start at
// 1001, which lets a test tell a rewritten account from an untouched one.
PublicAccount account(int i)
{
    PublicAccount a;
    a.setAppId(QStringLiteral("PUB_%1").arg(i));
    a.setAppName(QStringLiteral("应用%1").arg(i));
    a.setType(QStringLiteral("1"));
    a.setSubscribeStatus(QStringLiteral("1"));
    a.setIsHome(QStringLiteral("1"));
    a.setUserSort(QString::number(i + 1));
    return a;
}

QList<PublicAccount> accounts(int count)
{
    QList<PublicAccount> list;
    for (int i = 0; i < count; ++i)
        list.append(account(i));
    return list;
}

// An account without an id gives an empty string rather than being skipped, so the result stays as
// long as the input and a lost id shows up at its own place.
QStringList idsOf(const QList<PublicAccount> &apps)
{
    QStringList ids;
    for (const PublicAccount &a : apps)
        ids.append(a.appId().value_or(QString()));
    return ids;
}

// The slot-sized square of an icon view (its name hangs below it).
QRectF slotOf(const QWidget *item)
{
    return QRectF(item->pos(), QSizeF(56, 56));
}

// Asks for slot + 1 frames because the frame of a slot exists only in a list that reaches it. Slot
// 3 is the square at (240, 74), so its centre is (268, 102).
QPointF centreOf(int slot)
{
    return AppSortModel::slotFrames(slot + 1, kTop).at(slot).center();
}

// The point between two slots of the first row.
QPointF gapAfter(int slot)
{
    // QRectF::right() is left plus width, without the one-pixel offset of QRect. Slot 2 spans x =
    // 165 to 221 and slot 3 starts at 240, so the point lies at x = 230, in neither of them. Slot
    // 3 ends its row, so a larger slot is of no use here.
    const QRectF r = AppSortModel::slotFrames(slot + 1, kTop).at(slot);
    return QPointF(r.right() + 9, r.center().y());
}

// One app as "setHomeApps" sends it. The sort and the home flag are strings, so expected values
// must be written as "1001" and "1", not as numbers.
QVariantMap entry(const QString &id, const QString &sort, const QString &isHome)
{
    return {{"appId", id}, {"sort", sort}, {"isHome", isHome}};
}

// Records the objects of one broadcast.
class BroadcastRecorder : public QObject
{
public:
    // Observes from construction on, so it must exist before the action whose broadcast is wanted.
    // Each notification adds its object to the list, in the order of arrival, which lets a test
    // check both the text and how often it was posted.
    explicit BroadcastRecorder(const QString &name)
    {
        NotificationCenter::defaultCenter().addObserver(this, name,
                                                        [this](const Notification &n) { objects.append(n.object); });
    }
    QVariantList objects;
};
} // namespace

// A drag of the model: from a slot along centres, then released.
struct Drag
{
    // The slot held when the drag starts, counted in the order that earlier drags of the same row
    // have left, not the account's original index.
    int from;
    QList<QPointF> path;
};
// Makes a whole list of drags one table column, so a row can run several drags on the same model.
Q_DECLARE_METATYPE(QList<Drag>)

class TestAppSort : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    CampusServerDouble m_server;
    // Rebuilt for every test function and table row by init() and dropped by cleanup(), so no
    // screen of one test is still open in the next.
    std::unique_ptr<ScreenFixture::Stack> m_stack;

    // The list is set before the push, so the screen already has its apps when the stack shows it.
    AppSortViewController *openSort(int count)
    {
        auto *sort = new AppSortViewController;
        sort->setAPPList(accounts(count));
        return m_stack->push(sort);
    }

    // Moves the pointer holding the item at `grip` so that the item's centre lands on
    // `point` (in the screen); a dragged item follows, keeping the pointer at `grip`.
    static void moveItemTo(AppSortViewController *sort, QWidget *item, const QPointF &point, const QPoint &grip)
    {
        // The way still to go, added to where the grip is now, gives the pointer's target in the
        // screen; mouseMove wants it relative to the item. An icon at (15, 139) sent to (268, 102)
        // has to move by (225, -65), so from the grip (28, 28) the local position is (253, -37).
        const QPoint target = (point - slotOf(item).center()).toPoint() + item->mapTo(sort, grip);
        QTest::mouseMove(item, item->mapFrom(sort, target));
    }

    static void dragItem(AppSortViewController *sort, int slot, const QList<QPointF> &path)
    {
        // The widget is looked up once and kept, because after a drop the same slot number may
        // belong to another icon.
        QWidget *item = sort->myRects().at(slot);
        const QPoint grip(28, 28);
        QTest::mousePress(item, Qt::LeftButton, {}, grip);
        for (const QPointF &point : path)
            moveItemTo(sort, item, point, grip);
        // The icon has followed the pointer, so the grip is still the pointer's local position and
        // the release adds no further movement.
        QTest::mouseRelease(item, Qt::LeftButton, {}, grip);
    }

private slots:
    void initTestCase()
    {
        StoreFixture::setUp(m_dir);
        QVERIFY(m_server.listen());
        m_server.configureHub();
        // The home page opened in the finishing test loads news. An empty article list lets that
        // load end, and with it the progress display the test waits for.
        m_server.setReply(QStringLiteral("queryNews"), Reply::success(QVariantMap{{"articles", QVariantList()}}));
    }

    // A fresh user keeps stored accounts apart between tests. The recorded requests and the
    // "setHomeApps" reply live in the shared server double, so they are cleared here, or a test
    // would see those of the one before.
    void init()
    {
        ScreenFixture::signIn(StoreFixture::useFreshUser());
        m_server.clearRequests();
        m_server.clearReply(QStringLiteral("setHomeApps"));
        m_stack = std::make_unique<ScreenFixture::Stack>();
    }

    void cleanup() { m_stack.reset(); }

    void slotsFourToARow()
    {
        // Seven slots fill one row of four and three places of the next. Left edges step by 75
        // from 15, so the fourth is at 15 + 3 * 75 = 240; rows step by 65, from 74 to 139.
        const QList<QRectF> frames = AppSortModel::slotFrames(7, kTop);
        QCOMPARE(frames.at(0), QRectF(15, 74, 56, 56));
        QCOMPARE(frames.at(3), QRectF(240, 74, 56, 56));
        QCOMPARE(frames.at(4), QRectF(15, 139, 56, 56)); // the fifth starts the second row
        QCOMPARE(frames.at(6), QRectF(165, 139, 56, 56));
    }

    // The "order" column lists the original account indexes by slot after all drags. A drop
    // inserts and does not swap: taking the fifth app to slot 1 gives 0, 4, 1, 2, 3, with the apps
    // between moved on by one.
    void drags_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<Drag>>("drags");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("5th to 2nd") << 5 << QList<Drag>{{4, {centreOf(3), centreOf(1)}}} << QList<int>{0, 4, 1, 2, 3};
        QTest::newRow("2nd to 5th") << 5 << QList<Drag>{{1, {centreOf(2), centreOf(4)}}} << QList<int>{0, 2, 3, 4, 1};
        // Passing over slot 0 must not count once the icon is back over the slot it came from.
        QTest::newRow("over its own slot") << 5 << QList<Drag>{{2, {centreOf(0), centreOf(2)}}}
                                           << QList<int>{0, 1, 2, 3, 4};
        // Slot 2 was the last one entered, and leaving it for the gap does not give it up, so app
        // 0 still lands there.
        QTest::newRow("in a gap: the last slot held") << 5 << QList<Drag>{{0, {centreOf(2), gapAfter(2)}}}
                                                      << QList<int>{1, 2, 0, 3, 4};
        // One point lies between two slots and the other far below the grid, so no target is ever
        // found and the release changes nothing.
        QTest::newRow("never in a slot") << 5 << QList<Drag>{{3, {gapAfter(1), QPointF(160, 400)}}}
                                         << QList<int>{0, 1, 2, 3, 4};
        // The first drag ends over slot 1; the second starts at slot 2 and enters no slot. Were
        // the old target kept, app 1 would jump to slot 1 and give 0, 1, 4, 2, 3, so a new drag
        // has to start without one.
        QTest::newRow("second drag after a first")
            << 5 << QList<Drag>{{4, {centreOf(1)}}, {2, {gapAfter(2)}}} << QList<int>{0, 4, 1, 2, 3};
        // Every other app moves on by one, and app 3 wraps from the end of the first row to the
        // start of the second.
        QTest::newRow("across rows") << 7 << QList<Drag>{{6, {centreOf(0)}}} << QList<int>{6, 0, 1, 2, 3, 4, 5};
    }
    void drags()
    {
        QFETCH(int, count);
        QFETCH(QList<Drag>, drags);
        QFETCH(QList<int>, order);
        AppSortModel model(accounts(count), kTop);
        for (const Drag &drag : drags) {
            QVERIFY(model.beginDrag(drag.from));
            QCOMPARE(model.tmptag(), drag.from);
            for (const QPointF &point : drag.path)
                model.dragMoved(point);
            model.endDrag();
        }
        // items() gives the original indexes by slot and APPList() the accounts themselves; both
        // must tell the same order, or the icons and the list to be sent would disagree.
        QCOMPARE(model.items(), order);
        QStringList ids;
        for (int key : order)
            ids.append(QStringLiteral("PUB_%1").arg(key));
        QCOMPARE(idsOf(model.APPList()), ids);
        // The dragged frame has to return to the grid as well, wherever the last point left it.
        QCOMPARE(model.frames(), AppSortModel::slotFrames(count, kTop));
    }

    // The shown apps come first, numbered from 1001 in slot order with the home flag "1"; the
    // removed ones follow with "0" for both. They stay in the list because the server has to be
    // told of them too.
    void removals_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("taps"); // slots, one after another
        QTest::addColumn<QVariantList>("apps");
        QTest::newRow("2nd of 5")
            << 5 << QList<int>{1}
            << QVariantList{entry("PUB_0", "1001", "1"), entry("PUB_2", "1002", "1"), entry("PUB_3", "1003", "1"),
                            entry("PUB_4", "1004", "1"), entry("PUB_1", "0", "0")};
        QTest::newRow("the last moves nothing")
            << 3 << QList<int>{2} << QVariantList{entry("PUB_0", "1001", "1"), entry("PUB_1", "1002", "1"), entry("PUB_2", "0", "0")};
        // The first tap removes PUB_0 and leaves 1, 2, 3, so slot 1 is then PUB_2. The latest
        // removal goes directly behind the shown apps, which puts PUB_2 before PUB_0.
        QTest::newRow("the later removed first")
            << 4 << QList<int>{0, 1}
            << QVariantList{entry("PUB_1", "1001", "1"), entry("PUB_3", "1002", "1"), entry("PUB_2", "0", "0"),
                            entry("PUB_0", "0", "0")};
        QTest::newRow("all") << 2 << QList<int>{0, 0} << QVariantList{entry("PUB_1", "0", "0"), entry("PUB_0", "0", "0")};
        QTest::newRow("none") << 0 << QList<int>{} << QVariantList{};
        // Slot 2 is one past the end of two apps and -1 is before the start. Both are refused and
        // leave the numbering untouched.
        QTest::newRow("a slot not shown") << 2 << QList<int>{2, -1} << QVariantList{entry("PUB_0", "1001", "1"), entry("PUB_1", "1002", "1")};
    }
    void removals()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, taps);
        QFETCH(QVariantList, apps);
        AppSortModel model(accounts(count), kTop);
        // Counts just the removals the model accepted, so the same checks hold for the row whose
        // slots are not shown.
        int removed = 0;
        for (int slot : taps)
            removed += model.removeAt(slot) ? 1 : 0;
        QCOMPARE(model.shownCount(), count - removed);
        QCOMPARE(model.frames().size(), count - removed);
        QCOMPARE(model.payload(), apps);
        // The list's own entries carry what was sent.
        for (int i = 0; i < apps.size(); ++i)
            QCOMPARE(model.APPList().at(i).userSort().value_or(QString()), apps.at(i).toMap().value("sort").toString());
    }

    void iconsFollowTheMouse()
    {
        AppSortViewController *sort = openSort(5);
        QCOMPARE(sort->myRects().size(), 5);
        QWidget *fifth = sort->myRects().at(4);
        QCOMPARE(slotOf(fifth), QRectF(15, 139, 56, 56));

        const QPoint grip(28, 28);
        QTest::mousePress(fifth, Qt::LeftButton, {}, grip);
        // Within the drag distance nothing moves.
        QTest::mouseMove(fifth, grip + QPoint(1, 0));
        // One pixel is still a possible tap, so the icon keeps its full opacity; it turns to 0.7
        // when the drag really starts.
        QCOMPARE(AppSortViewController::alphaOf(fifth), 1.0);
        moveItemTo(sort, fifth, centreOf(3), grip);
        QCOMPARE(AppSortViewController::alphaOf(fifth), 0.7);
        QVERIFY(AppSortViewController::isOutlined(sort->myRects().at(3)));
        moveItemTo(sort, fifth, centreOf(1), grip);
        // The outline marks the present target alone, so it has to leave the former slot's icon
        // when the drag reaches another.
        QVERIFY(!AppSortViewController::isOutlined(sort->myRects().at(3)));
        QVERIFY(AppSortViewController::isOutlined(sort->myRects().at(1)));
        // A rightward drag is the icon's, not the back swipe's.
        QCOMPARE(m_stack->top(), sort);
        QTest::mouseRelease(fifth, Qt::LeftButton, {}, grip);

        QCOMPARE(AppSortViewController::alphaOf(fifth), 1.0);
        QCOMPARE(idsOf(sort->APPList()), (QStringList{"PUB_0", "PUB_4", "PUB_1", "PUB_2", "PUB_3"}));
        const QList<QWidget *> views = sort->myRects();
        // The drop reorders the same widgets and makes no new ones. The tags must be renumbered
        // with them, since tag and slot are expected to agree afterwards.
        QCOMPARE(views.at(1), fifth);
        for (int i = 0; i < views.size(); ++i) {
            QCOMPARE(ViewTags::tag(views.at(i)), i);
            // Polls instead of comparing once, so an icon may reach its slot some time after the
            // release.
            QTRY_COMPARE(slotOf(views.at(i)), sort->frames().at(i));
            QVERIFY(!AppSortViewController::isOutlined(views.at(i)));
        }
    }

    void aRightwardDragIsNotASwipeBack()
    {
        AppSortViewController *sort = openSort(4);
        dragItem(sort, 0, {centreOf(1), centreOf(3)});
        QCOMPARE(m_stack->top(), sort);
        QCOMPARE(idsOf(sort->APPList()), (QStringList{"PUB_1", "PUB_2", "PUB_3", "PUB_0"}));
    }

    void aTapTakesTheAppOff()
    {
        AppSortViewController *sort = openSort(5);
        // A QPointer turns null when its widget is deleted, so the wait below ends when the icon
        // is really gone and not merely hidden.
        QPointer<QWidget> second = sort->myRects().at(1);
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(40, 40));
        QTRY_VERIFY(!second);
        QCOMPARE(sort->myRects().size(), 4);
        QCOMPARE(sort->frames().size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(slotOf(sort->myRects().at(i)), sort->frames().at(i));
        // The app taken off moves to the end of the list with the home flag "0", so the list keeps
        // five entries while four icons are shown.
        QCOMPARE(idsOf(sort->APPList()), (QStringList{"PUB_0", "PUB_2", "PUB_3", "PUB_4", "PUB_1"}));
        QCOMPARE(sort->APPList().last().isHome(), std::optional<QString>(QStringLiteral("0")));
    }

    void aCancelledDragPutsTheIconBack()
    {
        AppSortViewController *sort = openSort(3);
        QWidget *first = sort->myRects().at(0);
        const QPoint grip(28, 28);
        QTest::mousePress(first, Qt::LeftButton, {}, grip);
        moveItemTo(sort, first, centreOf(2), grip);
        QCOMPARE(AppSortViewController::alphaOf(first), 0.7);
        // The event is sent straight to the icon and handled before sendEvent returns, so the
        // checks after it need no waiting.
        QEvent cancel(QEvent::TouchCancel);
        QApplication::sendEvent(first, &cancel);
        QCOMPARE(AppSortViewController::alphaOf(first), 1.0);
        QCOMPARE(slotOf(first), sort->frames().at(0));
        QCOMPARE(idsOf(sort->APPList()), (QStringList{"PUB_0", "PUB_1", "PUB_2"}));
        QVERIFY(!AppSortViewController::isOutlined(sort->myRects().at(2)));
        // The release that may still come is not a tap.
        QTest::mouseRelease(first, Qt::LeftButton, {}, grip);
        // Had the late release counted as a tap, the icon would have been taken off and two would
        // be left.
        QCOMPARE(sort->myRects().size(), 3);
    }

    void finishingStoresTheOrderAndTellsTheHomePage()
    {
        QVariantList stored;
        for (const PublicAccount &a : accounts(4)) {
            // "funcDesc" is not part of what the order screen sends. It is stored here to show at
            // the end that saving the order leaves the other columns of an account alone.
            stored.append(QVariantMap{{"appId", a.appId().value()}, {"appName", a.appName().value()}, {"type", "1"},
                                      {"subscribeStatus", "1"}, {"isHome", "1"}, {"userSort", a.userSort().value()},
                                      {"funcDesc", "说明"}});
        }
        QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(stored));
        // The delay keeps the request open long enough for the progress display to be checked
        // right after the click.
        m_server.setReply(QStringLiteral("setHomeApps"), Reply::success(QVariantMap{{"result", "1"}}).delayed(100));
        BroadcastRecorder told(BroadcastNames::kPublicAttention);

        // The home page in the drawer at the stack's root, as in the main screen.
        auto *home = new HomePageController;
        m_stack.reset();
        m_stack = std::make_unique<ScreenFixture::Stack>(home);
        QTRY_VERIFY(ProgressHUD::allHUDsForView(home).isEmpty());
        home->longPressMenuItem(home->we()->board());
        auto *sort = qobject_cast<AppSortViewController *>(m_stack->top());
        QVERIFY(sort);
        dragItem(sort, 3, {centreOf(0)});
        // After the drag the order is 3, 0, 1, 2, so slot 2 holds PUB_1 and this tap takes that
        // app off.
        QTest::mouseClick(sort->myRects().at(2), Qt::LeftButton);
        // Forgets whatever the home page's loading may have posted, so the comparison below covers
        // the finishing alone.
        told.objects.clear();
        QTest::mouseClick(sort->finishButton(), Qt::LeftButton);
        QCOMPARE(ProgressHUD::allHUDsForView(sort).size(), 1);

        QTRY_COMPARE(m_stack->top(), m_stack->drawer()); // back to the root
        const QVariantList sent = m_server.requests(QStringLiteral("setHomeApps")).last().data.value("apps").toList();
        QCOMPARE(sent, (QVariantList{entry("PUB_3", "1001", "1"), entry("PUB_0", "1002", "1"),
                                     entry("PUB_2", "1003", "1"), entry("PUB_1", "0", "0")}));
        QCOMPARE(told.objects, QVariantList{QStringLiteral("操作成功！")});
        QVERIFY(TabRefresh::needed());
        // The home page shows the outcome and the new order.
        QTRY_COMPARE(ScreenFixture::notices(home), QStringList{QStringLiteral("操作成功！")});
        const auto titles = [home] {
            QStringList list;
            for (SEMenuItem *item : home->we()->board()->items())
                list.append(item->titleText());
            return list;
        };
        // The board shows the three remaining apps in their new order, followed by its own add
        // item; PUB_1 is gone.
        QTRY_COMPARE(titles(), (QStringList{"应用3", "应用0", "应用2", "添加"}));
        const std::optional<PublicAccount> moved = PublicAccountDao::queryForId(QStringLiteral("PUB_3"));
        QCOMPARE(moved->userSort(), std::optional<QString>(QStringLiteral("1001")));
        const std::optional<PublicAccount> removed = PublicAccountDao::queryForId(QStringLiteral("PUB_1"));
        QCOMPARE(removed->isHome(), std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(removed->funcDesc(), std::optional<QString>(QStringLiteral("说明")));
        // The flag is shared by the whole process, so it is put back for the tests that follow.
        TabRefresh::setNeeded(false);
    }

    void aRefusalStoresNothing_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("down"); // the server is down: nothing reaches it
        QTest::addColumn<QString>("said");
        // Only a refusal has a server text to append. The reply in the "no connection" row is
        // never delivered, since the server is closed before the request.
        QTest::newRow("refused") << Reply::failure(2, QStringLiteral("应用不存在")) << false << "操作失败！应用不存在";
        QTest::newRow("no connection") << Reply::success(QVariantMap{{"result", "1"}}) << true << "操作失败！";
        // Sent, and no answer came: whether the order was taken is not known.
        QTest::newRow("no answer") << Reply::drop() << false << "网络超时，请稍后查看结果";
    }
    void aRefusalStoresNothing()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, down);
        QFETCH(QString, said);
        QVariantList stored;
        for (const PublicAccount &a : accounts(3))
            stored.append(QVariantMap{{"appId", a.appId().value()}, {"appName", a.appName().value()},
                                      {"subscribeStatus", "1"}, {"isHome", "1"}, {"userSort", a.userSort().value()}});
        QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(stored));
        m_server.setReply(QStringLiteral("setHomeApps"), reply);
        BroadcastRecorder told(BroadcastNames::kPublicAttention);
        AppSortViewController *sort = openSort(3);
        // Takes PUB_0 off first, so there is a change that would show in the store if a failed
        // request were saved.
        QTest::mouseClick(sort->myRects().at(0), Qt::LeftButton);
        if (down)
            m_server.close();
        QTest::mouseClick(sort->finishButton(), Qt::LeftButton);
        QTRY_COMPARE(m_stack->top(), m_stack->drawer());
        if (down)
            QVERIFY(m_server.listen(m_server.port()));
        QCOMPARE(told.objects, QVariantList{said});
        for (int i = 0; i < 3; ++i) {
            const std::optional<PublicAccount> a = PublicAccountDao::queryForId(QStringLiteral("PUB_%1").arg(i));
            // All three rows keep the home flag and the sort they were stored with, even PUB_0,
            // whose removal was seen on the screen.
            QCOMPARE(a->isHome(), std::optional<QString>(QStringLiteral("1")));
            QCOMPARE(a->userSort(), std::optional<QString>(QString::number(i + 1)));
        }
        TabRefresh::setNeeded(false);
    }

    void anEmptyListSendsNoApps()
    {
        m_server.setReply(QStringLiteral("setHomeApps"), Reply::success(QVariantMap{{"result", "1"}}));
        AppSortViewController *sort = openSort(0);
        QVERIFY(sort->myRects().isEmpty());
        QTest::mouseClick(sort->finishButton(), Qt::LeftButton);
        QTRY_COMPARE(m_server.count(QStringLiteral("setHomeApps")), 1);
        const QVariantMap data = m_server.requests(QStringLiteral("setHomeApps")).first().data;
        // value("apps").toList() is empty for a missing key too, so the key itself has to be
        // checked to prove that an empty list was sent.
        QVERIFY(data.contains("apps"));
        QCOMPARE(data.value("apps").toList(), QVariantList());
        TabRefresh::setNeeded(false);
    }
};

QTEST_MAIN(TestAppSort)
#include "tst_appsort.moc"
