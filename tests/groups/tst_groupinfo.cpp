// The group information screen against the campus-server double on a real store: the
// roles of each kind, the label row, the member count, pushed renames and removals,
// a group without a local row, the member list opened from the strip; then its
// commands: the QR code, muting (read as the server answered it), adding the picked
// people, the confirmations, dissolving, leaving, applying to join and the closing
// alerts.


#include "base/NotificationCenter.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageSession.h"
#include "data/store/MessageSessionDao.h"
#include "data/TabRefresh.h"
#include "groups/EditGroupImgViewController.h"
#include "groups/GroupInfoViewController.h"
#include "groups/QRcodeViewController.h"
#include "groups/selectMemberViewController.h"
#include "base/BroadcastNames.h"
#include "groups/ShowMemberViewController.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/Animations.h"
#include "platform/LayoutConstraint.h"
#include "platform/Switch.h"
#include "platform/ViewTags.h"
#include "support/ScreenFixture.h"
#include "support/StoreFaults.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/MainTabs.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// The three ids belong together: the chat's session id is the group id behind "p2g_", and
// pushedChanges posts it to address this group. A change to kGroup has to be carried over to
// kSession, or the broadcasts and session lookups stop meeting the group on screen.
const QString kMe = QStringLiteral("u_me");
const QString kGroup = QStringLiteral("grp_o");
const QString kSession = QStringLiteral("p2g_grp_o");

// Builds one directory row under the column names the store takes. The same shape goes straight
// into ContactDao and into the "updates" list of a server reply, so seeded rows and delivered rows
// cannot drift apart. The activated value defaults to "1", the unmuted state; mute() passes "0" to
// start with a muted group.
QVariantMap row(const QString &pk, const QString &id, const QString &name, const QString &parent,
                const QString &type, const QString &head, const QString &activated = QStringLiteral("1"))
{
    return {{"PK_ID", pk},     {"ID", id},     {"NAME", name}, {"REF_ID", parent}, {"TYPE", type},
            {"OPERATE", "U"}, {"QP", id},     {"HEAD_IMG", head}, {"IS_ACTIVATED", activated}};
}

// The key joins group and person, as in grp_o_p_a, while ID holds the person alone and REF_ID the
// group. The key therefore differs from the one person() gives the same id, which the union test
// relies on.
QVariantMap member(const QString &id, const QString &name)
{
    return row(kGroup + "_" + id, id, name, kGroup, "T", "/head/" + id + ".png");
}

// Stores `more` members of the group beside the three every test has.
bool storeMoreMembers(int more)
{
    // With more = 0 the list is empty and the function reports success without touching the store.
    // Otherwise the ids run p_x0, p_x1 and so on, apart from the seeded p_a and p_b. The false
    // flag leaves the seeded rows in place, so the strip tests can expect 3 + more cells.
    QVariantList rows;
    for (int i = 0; i < more; ++i)
        rows.append(member(QStringLiteral("p_x%1").arg(i), QStringLiteral("成员%1").arg(i)));
    return rows.isEmpty() || ContactDao::updateDBWithSQLiteStatement(rows, false);
}

// The name is the token a group's groupTags carries and the value is the text drawn for it: a
// group tagged "a" shows 甲. The id doubles as the sort order, so entries numbered upwards keep
// their order of writing.
QVariantMap labelEntry(const QString &id, const QString &name, const QString &value)
{
    return {{"dictdataId", id}, {"dictdataName", name}, {"dictdataOrder", id},
            {"dictdataValue", value}, {"dicttypeId", "8"}, {"dictdataDesc", QString()}};
}

// A contact as picked from a department: its key is "dept_" plus the id, not the group-based key
// of a stored member. Whoever matches picks against members has to compare mID, since the keys of
// the same person differ.
Contact person(const QString &id, const QString &name)
{
    Contact c;
    c.setMID(id);
    c.setMNAME(name);
    c.setMPK_ID("dept_" + id);
    return c;
}

// The body of a queryGroupInfo answer. The creator decides the role the screen takes: kMe gives
// the dissolving creator, another id a member who can leave. The tags are one comma-separated
// text, empty unless a test is about labels.
QVariantMap groupInfo(const QString &creator, const QString &tags = QString())
{
    return {{"group", QVariantMap{{"createUser", creator}, {"groupTags", tags}}}};
}

// A main screen whose centre holds the bottom bar, as the tab controller's does.
class Centre : public ViewController, public MainTabs
{
    Q_OBJECT
public:
    // The bar takes the lowest 49 rows of a 320 by 568 screen, since 519 + 49 = 568. A screen that
    // ends its stack reaches the bar through MainTabs to select a tab, and pushedChanges reads the
    // selection back from it.
    Centre() { bar = new TabbarView(QRect(0, 519, 320, 49), this); }
    TabbarView *tabbar() const override { return bar; }
    TabbarView *bar;
};

// Runs `seen` at each paint of the strip, before it is drawn.
class StripPaint : public QObject
{
public:
    // An event filter sees the paint event ahead of the strip itself, so the callback inspects the
    // layout exactly as it is about to be drawn. It runs at each paint; a caller that wants the
    // first one alone has to remember that it has seen it.
    StripPaint(QWidget *strip, std::function<void()> seen)
        : m_seen(std::move(seen))
    {
        strip->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_seen();
        // Returning false lets the event travel on, so watching the strip does not keep it from
        // being painted.
        return false;
    }

private:
    std::function<void()> m_seen;
};

// Reads the three slots from first to third and leaves out the hidden ones. Visibility is asked
// relative to the screen, so the answer depends on what the screen hid and not on whether its
// window has come up yet.
QStringList shownLabels(GroupInfoViewController *screen)
{
    QStringList texts;
    for (QLabel *slot : {screen->taglabel1(), screen->taglabel2(), screen->taglabel3()})
        if (slot->isVisibleTo(screen))
            texts.append(shownText(slot));
    return texts;
}
} // namespace

class TestGroupInfo : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    // One server double serves the whole run, so its canned answers outlive a single test; init()
    // clears the ones these tests set.
    CampusServerDouble server;
    // Rebuilt for each test and each data row, and destroyed in cleanup(), so no screen of one
    // test hears the broadcasts of the next.
    std::unique_ptr<ScreenFixture::Stack> stack;
    Centre *centre = nullptr;

    // The id and kind are set before the push, because showing the screen starts the request that
    // depends on them. The plain controller pushed first makes the stack three deep: root, chat,
    // group information. A later size of 1 thus proves a return to the root, where a single pop
    // would leave 2.
    GroupInfoViewController *open(const QString &kind, const QString &groupId = kGroup)
    {
        stack->push(new BaseViewController); // the chat below
        auto *screen = new GroupInfoViewController;
        screen->setGroupid(groupId);
        screen->setGrouptype(kind);
        stack->push(screen);
        return screen;
    }

    // Opened, with the first request answered.
    GroupInfoViewController *openAnswered(const QString &kind, const QString &groupId = kGroup)
    {
        // Answers have to be set on the server before this call, as the information request goes
        // out and is answered inside it.
        GroupInfoViewController *screen = open(kind, groupId);
        ScreenFixture::settle(server);
        return screen;
    }

    static QStringList noticesOf(QWidget *screen) { return ScreenFixture::notices(screen); }

    // Keeps the order of sending and keeps repeats, so comparing the result with a one-item list
    // also fails when the screen asks twice.
    static QStringList sentOf(const CampusServerDouble &server, const QStringList &commands)
    {
        QStringList sent;
        for (const CampusServerDouble::Request &r : server.requests())
            if (commands.contains(r.command))
                sent.append(r.command);
        return sent;
    }

    // The list holds member cells and leaves out the add cell, so index 0 is the first member. A
    // failed check here returns from this helper alone; the caller goes on and fails at its own
    // check of the screen that should have opened.
    static void tapStripCell(UnitView *strip, int index)
    {
        QList<UnitCell *> cells = strip->unitList();
        QVERIFY(index < cells.size());
        QTest::mouseClick(cells.at(index), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        // Qt runs this once ahead of the tests and skips them all when it fails, since none of
        // them can work without the server.
        QVERIFY(ScreenFixture::serveHub(server));
    }

    void init()
    {
        // Comes first because the rows, labels and chat written below must land in the fresh
        // store.
        ScreenFixture::freshStart(server, kMe);
        // One group row of type "O" and three member rows of type "T" tied to it by REF_ID. The
        // user is one of the three, so the strip and the count start at 3.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {row(kGroup, kGroup, "项目组", "usergrp", "O", "/head/grp_o.png"), member("p_a", "张三"),
             member("p_b", "李四"), member(kMe, "我自己")},
            true));
        // Five plain labels, more than the three slots can show, and a sixth whose name holds a
        // single quote, so that a lookup by name has to carry the quote through unharmed.
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement(
            {labelEntry("1", "a", "甲"), labelEntry("2", "b", "乙"), labelEntry("3", "c", "丙"),
             labelEntry("4", "d", "丁"), labelEntry("5", "e", "戊"), labelEntry("6", "O'Neil", "奥")}));
        // The chat gives the tests something to lose: adding members must keep it, leaving or
        // dissolving must remove it, and muting must carry over to it.
        MessageSession session;
        session.initWithData(kSession, "p2g", kGroup, "项目组", "你好", "/head/grp_o.png", "1",
                             QDateTime::currentDateTime(), std::nullopt);
        QVERIFY(MessageSessionDao::updateMessageSession(session));
        // Without this a refusal or a dropped answer set by one test would greet the next one,
        // whose outcome would then depend on the order of running.
        for (const char *command : {"queryGroupInfo", "queryStrangeGrpInfo", "getJoinGrpQrCode",
                                    "updateUsrGrpNotifyStatus", "addGrpMember", "dropGrp", "exitGrp", "applyToJoinGrp",
                                    "refreshAdBook"})
            server.clearReply(QLatin1String(command));
        // By default somebody else created the group, so the user can leave but not dissolve it. A
        // test that needs the creator overrides this before it opens the screen, because the role
        // comes from the first answer.
        server.setReply("queryGroupInfo", Reply::success(groupInfo("p_a")));
        // The flag is shared by the whole process. It has to start false for the later checks that
        // leaving or closing the alert raised it.
        TabRefresh::setNeeded(false);
        centre = new Centre;
        stack = std::make_unique<ScreenFixture::Stack>(centre);
    }

    void cleanup()
    {
        // Qt calls cleanup() after a failed test as well, so a store told to refuse writes is
        // opened again whichever check stopped the test. The screens go first, before the store's
        // behaviour changes under them.
        stack.reset();
        StoreFaults::allowActivationWrites();
        StoreFaults::allowRemindWrites();
    }

    // ---- the screen ------------------------------------------------------------------

    void labelCaptionShownWhenOpenedInAShownWindow()
    {
        // As the chat opens it: pushed into a window already on screen.
        server.setReply("queryGroupInfo", Reply::success(groupInfo(kMe)));
        // The user is the creator in the answer set above. Layout and showing take a few turns of
        // the event loop, hence the retried check that follows.
        GroupInfoViewController *screen = openAnswered(QStringLiteral("TYPE_GROUP_PUTONG"));
        QTRY_VERIFY(screen->isVisible());
        auto *caption = screen->grptagsView()->findChild<QLabel *>(QStringLiteral("tagCaption"));
        QVERIFY(caption);
        QCOMPARE(shownText(caption), QStringLiteral("标签:"));
        QVERIFY(caption->isVisible());
    }

    // The strip shows its right end, the add cell in sight, every cell in sight whole
    // (a head image never half out of view), at the strip's first paint, however many
    // members there are; with the scrolls animated as on the phone, nothing scrolls it
    // away afterwards. Shown again after the picker, it shows them so again.
    void stripShowsWholeCellsAtFirstPaint_data()
    {
        // A row's name gives the full member count and the column gives the surplus: "9 members"
        // stores 6 more beside the seeded 3. The short and the long strip are both run with and
        // without animation, because an animated scroll could move the strip after a correct first
        // paint.
        QTest::addColumn<int>("more"); // members beyond the three stored for every test
        QTest::addColumn<bool>("animated");
        QTest::newRow("3 members") << 0 << false;
        QTest::newRow("4 members") << 1 << false;
        QTest::newRow("9 members") << 6 << false;
        QTest::newRow("4 members, animated") << 1 << true;
        QTest::newRow("9 members, animated") << 6 << true;
    }
    void stripShowsWholeCellsAtFirstPaint()
    {
        QFETCH(int, more);
        QFETCH(bool, animated);
        QVERIFY(storeMoreMembers(more));
        // The switch is global to the process. The scope guard turns animations off again even
        // when a failed check returns early from the middle of the test.
        Animations::setEnabled(animated);
        const auto animationsOff = qScopeGuard([] { Animations::setEnabled(false); });
        // The steps of open() are written out here because the paint watcher and the scroll spy
        // must be attached before the push. A strip reached after the push could already have been
        // painted.
        stack->push(new BaseViewController); // the chat below
        auto *screen = new GroupInfoViewController;
        screen->setGroupid(kGroup);
        screen->setGrouptype(GroupInfoViewController::kPutong);
        // Builds the views without showing them, so the strip exists and can be watched before its
        // first paint.
        screen->loadViewIfNeeded();
        UnitView *strip = screen->groupUser();
        // What is wrong with the cells in sight: one shown in part, or the add cell not
        // whole in sight; empty when nothing is. And where the strip stands.
        const auto look = [strip] {
            // The add cell is not part of unitList() and is appended by hand. It has no contact,
            // which is how the fault text tells it from a member and names it "+".
            QList<UnitCell *> cells = strip->unitList();
            cells.append(strip->addUnit());
            QStringList faults;
            for (UnitCell *cell : cells) {
                // The visible region is what remains of the cell after clipping. Empty means fully
                // scrolled away, which is fine for a member; equal to the cell's rectangle means
                // whole; anything between is a cut cell.
                const QRegion shown = cell->visibleRegion();
                if (!shown.isEmpty() && shown != QRegion(cell->rect()))
                    faults << (cell->contact() ? cell->name() : QStringLiteral("+")) + QStringLiteral(" cut");
            }
            // The add cell is held to more than the members: the loop accepts a cell that is out
            // of sight, so its absence needs a check of its own.
            if (strip->addUnit()->visibleRegion().isEmpty())
                faults << QStringLiteral("+ out of sight");
            // The offset travels with the fault text, so one comparison later shows both that
            // nothing is cut and that nothing has moved.
            return std::pair(faults.join(QLatin1String(", ")), strip->scrollView()->contentOffset());
        };
        std::optional<std::pair<QString, QPointF>> firstPaint;
        // Paints before the members have arrived are passed over, and after the first filled one
        // the record stays as it is. A later correction by the screen therefore cannot hide a
        // wrong first picture.
        StripPaint paint(strip, [&] {
            if (!firstPaint && !strip->unitList().isEmpty())
                firstPaint = look();
        });
        QSignalSpy scrolled(strip->scrollView(), &ScrollView::didScroll);
        stack->push(screen);
        QTRY_VERIFY(firstPaint);
        QCOMPARE(strip->unitList().size(), 3 + more);
        QCOMPARE(firstPaint->first, QString());
        // The right end is the largest offset the content allows. Where everything fits, that is
        // also the place the strip rests without scrolling.
        QCOMPARE(firstPaint->second, strip->scrollView()->maximumContentOffset());
        if (animated) {
            // No scroll under way carries it off.
            scrolled.clear();
            // Waits for the length of a 300 ms animation plus 200 ms of margin. A scroll still
            // running or about to start would emit didScroll in that time, make wait() return true
            // and fail the check.
            QVERIFY(!scrolled.wait(Animations::duration(300) + 200));
            QCOMPARE(look(), *firstPaint);
        }

        // Back from the member picker, the strip is drawn again so.
        ScreenFixture::settle(server);
        // The add cell can be clicked because the checks above found it in sight. The picker
        // covers the screen, so coming back is a second showing with a paint of its own.
        QTest::mouseClick(strip->addUnit(), Qt::LeftButton);
        QTRY_COMPARE(stack->topClass(), QStringLiteral("selectMemberViewController"));
        // Empties the record before the pop, so that the watcher takes the first paint after the
        // return; with the old value kept, the checks below would pass on the first showing's
        // picture.
        firstPaint.reset();
        stack->nav()->popViewControllerAnimated(false);
        QTRY_VERIFY(firstPaint);
        QCOMPARE(firstPaint->first, QString());
    }

    // Every cell of the strip in sight is whole, the add cell too, beside the done button
    // and never under it, however many members there are: as the screen shows, dragged
    // to its right end, and let go after a short drag.
    void stripCellsInSightAreWhole_data()
    {
        // Steps of one member around the point where the strip begins to overflow, then two long
        // strips. A cut cell depends on how the remaining width divides, so one count alone would
        // prove little.
        QTest::addColumn<int>("more"); // members beyond the three stored for every test
        QTest::newRow("3 members") << 0;
        QTest::newRow("4 members") << 1;
        QTest::newRow("5 members") << 2;
        QTest::newRow("9 members") << 6;
        QTest::newRow("13 members") << 10;
    }
    void stripCellsInSightAreWhole()
    {
        QFETCH(int, more);
        QVERIFY(storeMoreMembers(more));
        GroupInfoViewController *screen = openAnswered(QStringLiteral("TYPE_GROUP_PUTONG"));
        QTRY_VERIFY(screen->isVisible());
        UnitView *strip = screen->groupUser();
        QCOMPARE(strip->unitList().size(), 3 + more);
        QPushButton *done = strip->doneButton();
        QVERIFY(done && done->isVisible());
        ScrollView *area = strip->scrollView();
        // Each cell shows whole or not at all, and none in sight reaches the done button.
        const auto wholeInSight = [&](const char *when) {
            // Gives an empty text when all is well and otherwise a sentence naming the moment, the
            // cell and its place. Compared with QString(), a failure prints that sentence instead
            // of a bare false.
            QList<UnitCell *> cells = strip->unitList();
            cells.append(strip->addUnit());
            int inSight = 0;
            for (UnitCell *cell : cells) {
                const QRegion shown = cell->visibleRegion();
                // The cell lives in the scrolled content and has coordinates of its own. It is
                // mapped into the strip so that it can be compared with the done button's
                // geometry.
                const QRect inStrip(cell->mapTo(strip, QPoint(0, 0)), cell->size());
                const QString name = cell->contact() ? cell->name() : QStringLiteral("+");
                if (shown.isEmpty())
                    continue;
                ++inSight;
                if (shown != QRegion(cell->rect()) || inStrip.intersects(done->geometry()))
                    return QStringLiteral("%1: %2 shows %3 of its 40 columns, at %4 in the strip")
                        .arg(QLatin1String(when), name)
                        .arg(shown.boundingRect().width())
                        .arg(inStrip.left());
            }
            // A strip that shows nothing would pass the loop without one comparison, so an empty
            // view counts as a fault.
            return inSight > 0 ? QString() : QStringLiteral("%1: no cell in sight").arg(QLatin1String(when));
        };
        QCOMPARE(wholeInSight("shown"), QString());
        QVERIFY(!strip->addUnit()->visibleRegion().isEmpty());
        // A positive distance moves the pointer left and brings on the cells further right; a
        // negative one goes back. The path is cut into eight moves by whole-number division: for
        // 20 the pointer stands at 2, 5, 7, 10, 12, 15, 17 and 20, so the area sees a gradual drag
        // and the last move ends where the button is released.
        const auto drag = [area](int by) {
            const QPoint from(area->width() - 4, 20);
            QTest::mousePress(area, Qt::LeftButton, {}, from);
            for (int step = 1; step <= 8; ++step)
                QTest::mouseMove(area, from - QPoint(by * step / 8, 0));
            QTest::mouseRelease(area, Qt::LeftButton, {}, from - QPoint(by, 0));
        };
        // Dragged as far left as it goes: the add cell, the last, shows whole.
        for (int i = 0; i < 4; ++i)
            drag(area->width() - 10);
        // Four drags of nearly the full width are meant to bring even thirteen members and the add
        // cell to the end. This check makes sure they did, so that the next one really looks at
        // the right end.
        QCOMPARE(area->contentOffset(), area->maximumContentOffset());
        QCOMPARE(wholeInSight("at the right end"), QString());
        QVERIFY(!strip->addUnit()->visibleRegion().isEmpty());
        // A short drag back, and one forth again, come to rest on whole cells.
        drag(-30);
        // Thirty points are less than the 40 columns of a cell, so stopping exactly where the
        // pointer let go would leave a cell cut. The strip has to come to rest on a cell boundary
        // by itself.
        QCOMPARE(wholeInSight("after a short drag back"), QString());
        drag(20);
        QCOMPARE(wholeInSight("after a short drag forth"), QString());
        // The drags began on the strip's cells. Had one been taken for a tap, a member list or
        // picker would now lie on top.
        QCOMPARE(stack->top(), screen);
    }

    // The role is the tag of the bottom button: 101 dissolves, 102 leaves, 103 applies to join,
    // and 0 means no role and no button. The kind selects the request, and for an ordinary group
    // the creator in the answer then decides between 101 and 102.
    void roles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("creator");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("addLabel");
        QTest::addColumn<bool>("switchShown");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("count");

        QTest::newRow("ordinary group, creator") << "TYPE_GROUP_PUTONG" << kMe << "解散群" << 101 << true << true
                                                 << "queryGroupInfo" << "  群成员（3人）";
        QTest::newRow("ordinary group, member") << "TYPE_GROUP_PUTONG" << "p_a" << "退群" << 102 << false << true
                                                << "queryGroupInfo" << "  群成员（3人）";
        QTest::newRow("organisation") << "TYPE_GROUP_ORGANIZATION" << "" << "申请入群" << 103 << false << false
                                      << "queryStrangeGrpInfo" << "  群管理员（1人）";
        QTest::newRow("interest") << "TYPE_GROUP_INTEREST" << "" << "申请入群" << 103 << false << false
                                  << "queryStrangeGrpInfo" << "  群管理员（1人）";
        // A kind the screen does not know sends no request, so its role stays 0 although the
        // creator column names the user, and its count stays 0 although the store holds three
        // members.
        QTest::newRow("unknown kind") << "TYPE_GROUP_OTHER" << kMe << "" << 0 << false << true << ""
                                      << "  群成员（0人）";
    }

    void roles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, creator);
        QFETCH(QString, title);
        QFETCH(int, role);
        QFETCH(bool, addLabel);
        QFETCH(bool, switchShown);
        QFETCH(QString, request);
        QFETCH(QString, count);
        // Both answers are prepared whatever the kind, so the request list below shows which one
        // the screen chose and not which one was available.
        server.setReply("queryGroupInfo", Reply::success(groupInfo(creator)));
        // A group the user is not in is described by this answer: name, labels and administrators
        // come with it. The single administrator accounts for the count of 1, and the tag "a" is
        // looked up in the local labels and shown as 甲.
        server.setReply("queryStrangeGrpInfo",
                        Reply::success(QVariantMap{
                            {"userGroup", QVariantMap{{"groupName", "星园文学社"}, {"groupTags", "a"}}},
                            {"members", QVariantList{QVariantMap{
                                            {"memberId", "p_admin"}, {"headImg", "/h.png"}, {"memberName", "郑丽"}}}}}));
        GroupInfoViewController *screen = openAnswered(kind);
        // An exact list, so a second information request or one of the other kind fails the row.
        QCOMPARE(sentOf(server, {"queryGroupInfo", "queryStrangeGrpInfo"}),
                 request.isEmpty() ? QStringList() : QStringList{request});
        QCOMPARE(screen->btOperate()->text(), title);
        QCOMPARE(ViewTags::tag(screen->btOperate()), role);
        QCOMPARE(screen->btOperate()->isVisibleTo(screen), role != 0); // no empty button
        QCOMPARE(screen->btaddtag()->isVisibleTo(screen), addLabel);
        QCOMPARE(screen->btswitch()->isVisibleTo(screen), switchShown);
        QCOMPARE(shownText(screen->groupnumber()), count);
        if (screen->isStranger()) {
            QCOMPARE(shownText(screen->Groupname()), QStringLiteral("星园文学社"));
            QCOMPARE(shownLabels(screen), QStringList{"甲"});
            QCOMPARE(screen->btVerconstraint()->constant(), -43.0); // up into the switch's place
        } else if (kind == GroupInfoViewController::kPutong) {
            QCOMPARE(shownText(screen->Groupname()), QStringLiteral("项目组"));
            QVERIFY(screen->groupUser()->addUnit());
            QVERIFY(screen->groupUser()->doneButton());
        }

        // The bottom button does what its role says.
        QTest::mouseClick(screen->btOperate(), Qt::LeftButton);
        // The confirmations carry tags of their own: role 101 leads to alert 111 and role 102 to
        // alert 112. Applying asks nothing and sends its request at once.
        if (role == 101 || role == 102) {
            QVERIFY(AlertView::visibleAlertWithTag(role == 101 ? 111 : 112));
        } else if (role == 103) {
            QTRY_COMPARE(server.count("applyToJoinGrp"), 1);
        } else {
            QVERIFY(AlertView::visibleAlerts().isEmpty());
        }
    }

    void labels_data()
    {
        // The add button moves along with the labels shown: its centre is at 95 with none, 160
        // with one, 235 with two and 290 with three. The kept column counts the rows in the
        // screen's set, which can exceed the labels shown.
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("addX");
        QTest::addColumn<int>("kept"); // label rows in the screen's set
        // The text splits into "a", nothing and "b". The empty item takes up neither a slot nor a
        // place in the set, so two labels show side by side and the button stands at 235.
        QTest::newRow("empty item between two") << "a,,b" << QStringList{"甲", "乙"} << 235 << 2;
        QTest::newRow("a single comma") << "," << QStringList() << 95 << 0;
        QTest::newRow("empty") << "" << QStringList() << 95 << 0;
        // Three slots show the first three, while all five rows stay in the set. The chooser
        // opened from here therefore still knows about the two that found no room.
        QTest::newRow("five names") << "a,b,c,d,e" << QStringList{"甲", "乙", "丙"} << 290 << 5;
        QTest::newRow("a quote in a name") << "O'Neil" << QStringList{"奥"} << 160 << 1;
        // The whole text has to be taken as a single name. No stored label bears it, so nothing is
        // shown or kept; read as part of the query, it could have matched labels the group does
        // not have.
        QTest::newRow("a quote that would end the text") << "x') or ('1'='1" << QStringList() << 95 << 0;
    }

    void labels()
    {
        QFETCH(QString, tags);
        QFETCH(QStringList, shown);
        QFETCH(int, addX);
        QFETCH(int, kept);
        server.setReply("queryGroupInfo", Reply::success(groupInfo(kMe, tags)));
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        QCOMPARE(shownLabels(screen), shown);
        QVERIFY(screen->btaddtag()->isVisibleTo(screen));
        // QRect::center() rounds down for an even width. A button 30 wide starting at 80 covers 80
        // to 109, its center() is 94, and adding 1 gives the 95 expected in the table.
        QCOMPARE(screen->btaddtag()->geometry().center().x() + 1, addX); // a 30-wide button centred there
        QCOMPARE(screen->selectedLabel()->size(), kept);

        // The chooser opens on the same set.
        QTest::mouseClick(screen->btaddtag(), Qt::LeftButton);
        auto *chooser = qobject_cast<selectLabelViewController *>(stack->top());
        QVERIFY(chooser);
        // Compares the two handles and not their contents: screen and chooser work on one set, so
        // a label chosen there is already known here on return.
        QCOMPARE(chooser->selectedLabel(), screen->selectedLabel());
        QCOMPARE(chooser->sLabelType(), QStringLiteral("resetgrouplable"));
    }

    void memberCountIsTheUnionOfMembersAndPicks()
    {
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        QCOMPARE(screen->groupUser()->unitList().size(), 3);
        // The add cell opens the picker on the screen's own selection.
        QTest::mouseClick(screen->groupUser()->addUnit(), Qt::LeftButton);
        auto *picker = qobject_cast<selectMemberViewController *>(stack->top());
        QVERIFY(picker);
        // The picker holds the screen's own selection and not a copy. The two inserts below, made
        // through the screen, therefore stand for picks made in the picker.
        QCOMPARE(picker->selectedContact(), screen->selecteduser());
        QCOMPARE(picker->CreateType(), QStringLiteral("ADDGROUP"));
        // With three stored members and two picks of which one is a member already, the union is 3
        // + 2 - 1 = 4. Plain adding would show 5. The pick's key differs from the stored row's, so
        // the match has to be by person id.
        screen->selecteduser()->insert(person("p_a", "张三")); // already a member
        screen->selecteduser()->insert(person("p_new", "新人"));
        // The count and the strip are worked out anew when the screen appears again; inserting
        // into the set changes nothing on screen by itself.
        stack->nav()->popViewControllerAnimated(false);
        QCOMPARE(stack->top(), screen);
        QCOMPARE(shownText(screen->groupnumber()), QStringLiteral("  群成员（4人）"));
        QCOMPARE(screen->groupUser()->unitList().size(), 4);
    }

    void pushedChanges()
    {
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        NotificationCenter &center = NotificationCenter::defaultCenter();
        // Another group's rename, or a broadcast without an object, changes nothing.
        center.post(BroadcastNames::kContactChange, QVariantMap{{"sessionID", "p2g_other"}, {"businessId", "dropGrp"}});
        // Posted without a payload: the handler has to cope with a missing session id and business
        // id and leave the screen as it is.
        center.post(BroadcastNames::kContactChange);
        QCOMPARE(stack->top(), screen);
        QCOMPARE(shownText(screen->Groupname()), QStringLiteral("项目组"));

        // A rename of this group shows the stored session's title.
        std::optional<MessageSession> session = MessageSessionDao::queryMsgSessionById(kSession);
        // The broadcast names the session but not the new title, so the title must be in the store
        // before it is posted. The group's directory row keeps the old name, which shows that the
        // new one can only come from the session.
        QVERIFY(session);
        session->setTitle(QStringLiteral("新项目组"));
        QVERIFY(MessageSessionDao::updateMessageSession(*session));
        center.post(BroadcastNames::kContactChange, QVariantMap{{"sessionID", kSession}, {"businessId", "updateGrpName"}});
        QCOMPARE(shownText(screen->Groupname()), QStringLiteral("新项目组"));

        // Its end leaves the stack at the root on the address-book tab.
        centre->bar->tabbar()->selectItemAtIndex(0);
        center.post(BroadcastNames::kContactChange, QVariantMap{{"sessionID", kSession}, {"businessId", "dropGrp"}});
        // The chat underneath goes as well, since it belongs to a group that no longer exists;
        // only the root is left.
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
        QCOMPARE(centre->bar->tabbar()->selectedIndex(), 2u);
    }

    void ordinaryGroupWithoutLocalRow()
    {
        // The information request is still answered with success, so what is missing is the local
        // row alone. The screen has to stand with an empty name and the placeholder picture.
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong, "grp_none");
        QCOMPARE(shownText(screen->Groupname()), QString());
        QCOMPARE(screen->groupImg()->image(), ImageNamed::image("empty_photo"));
        QVERIFY(!screen->btswitch()->isOn());
        // Muting writes to the group's local row. Without one there is no state to show or change,
        // so the switch is off and does not react.
        QVERIFY(!screen->btswitch()->isEnabled());
        QTest::mouseClick(screen->btswitch(), Qt::LeftButton);
        // Gives a request that should not exist the time to arrive; counting straight after the
        // click could miss it.
        ScreenFixture::settle(server);
        QCOMPARE(server.count("updateUsrGrpNotifyStatus"), 0);
    }

    void creatorsHeadImageOpensTheEditor()
    {
        // Replaces the default creator p_a, so that the tap on the picture comes from the group's
        // creator.
        server.setReply("queryGroupInfo", Reply::success(groupInfo(kMe)));
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        QTest::mouseClick(screen->groupImg(), Qt::LeftButton);
        auto *editor = qobject_cast<EditGroupImgViewController *>(stack->top());
        QVERIFY(editor);
        QCOMPARE(editor->groupId(), kGroup);
    }

    // The two modes get their people from different places: an ordinary group's list is given the
    // group and works from it, while an organisation's list is handed the administrators from the
    // server's answer.
    void memberListKeepsTheSession_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mode");
        QTest::newRow("ordinary group") << "TYPE_GROUP_PUTONG" << "SHOWUSER";
        QTest::newRow("organisation") << "TYPE_GROUP_ORGANIZATION" << "SHOW_ADMIN";
    }

    void memberListKeepsTheSession()
    {
        QFETCH(QString, kind);
        QFETCH(QString, mode);
        server.setReply("queryStrangeGrpInfo",
                        Reply::success(QVariantMap{{"userGroup", QVariantMap{{"groupName", "群"}}},
                                                   {"members", QVariantList{QVariantMap{{"memberId", "p_admin"},
                                                                                        {"memberName", "管理员甲"}}}}}));
        GroupInfoViewController *screen = openAnswered(kind);
        tapStripCell(screen->groupUser(), 0);
        auto *list = qobject_cast<ShowMemberViewController *>(stack->top());
        QVERIFY(list);
        QCOMPARE(list->CreateType(), mode);
        // For the ordinary group the list must be set to this group. For the organisation the one
        // administrator exists only in the reply, so the list has to receive it from the screen.
        if (mode == QLatin1String("SHOWUSER"))
            QCOMPARE(list->curOrgContact()->mID(), std::optional<QString>(kGroup));
        else
            QCOMPARE(list->groupuserlist().size(), 1);
        // Looking at the members is no reason to touch the chat, whichever list was opened.
        QVERIFY(MessageSessionDao::queryMsgSessionById(kSession));
        // The strip keeps its cells.
        stack->nav()->popViewControllerAnimated(false);
        // Three stored members for the ordinary group, one administrator from the answer for the
        // organisation. Returning draws the strip again and must neither empty it nor double its
        // cells.
        QCOMPARE(screen->groupUser()->unitList().size(), mode == QLatin1String("SHOWUSER") ? 3 : 1);
        QCOMPARE(shownText(screen->groupnumber()),
                 mode == QLatin1String("SHOWUSER") ? QStringLiteral("  群成员（3人）") : QStringLiteral("  群管理员（1人）"));
    }

    void failedInformationRequest()
    {
        // Without an answer the creator is unknown, so no role can be given and the button stays
        // hidden. The name and the three members come from the local store and are shown all the
        // same.
        server.setReply("queryGroupInfo", Reply::failure(2, "失败"));
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        QTRY_VERIFY(noticesOf(screen).contains(QStringLiteral("查询群信息失败！")));
        QCOMPARE(ViewTags::tag(screen->btOperate()), 0);
        QVERIFY(!screen->btOperate()->isVisibleTo(screen));
        QCOMPARE(shownText(screen->Groupname()), QStringLiteral("项目组"));
        QCOMPARE(screen->groupUser()->unitList().size(), 3);
    }

    // ---- the commands ----------------------------------------------------------------

    void qrCode()
    {
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        // A queued answer is meant for one request, so the first tap meets the failure and the
        // second the success queued after it. Running both on one screen shows that a failed
        // attempt leaves the button usable.
        server.queueReply("getJoinGrpQrCode", Reply::failure(2, "失败"));
        QTest::mouseClick(screen->btqrcode(), Qt::LeftButton);
        QTRY_VERIFY(noticesOf(screen).contains(QStringLiteral("获取群组二维码失败！")));
        QVERIFY(!screen->presentedViewController());

        server.queueReply("getJoinGrpQrCode", Reply::success(QVariantMap{{"qrCodeSrc", "/qrcode/grp_o.png"}}));
        QTest::mouseClick(screen->btqrcode(), Qt::LeftButton);
        QTRY_VERIFY(screen->presentedViewController());
        auto *qr = qobject_cast<QRcodeViewController *>(screen->presentedViewController());
        QVERIFY(qr);
        // The server names the picture by a path alone, and the screen puts the file engine's
        // address in front of it before handing it on.
        QCOMPARE(qr->imageUrl(), server.fileEngineUrl() + "/qrcode/grp_o.png");
        QCOMPARE(server.requests("getJoinGrpQrCode").last().data.value("groupId").toString(), kGroup);
    }

    void mute_data()
    {
        // The switch turned on means muted, which is the reverse of the stored values: on goes
        // with isNotify "0" and IS_ACTIVATED "0", off with "1". The stored and remind columns give
        // what the store holds afterwards, the switchOn column what the user sees.
        QTest::addColumn<bool>("turnOn");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("refused"); // the store refuses to write the group's "row" or its "chat"
        QTest::addColumn<QString>("stored");  // the row's IS_ACTIVATED afterwards
        QTest::addColumn<QString>("remind");  // the chat's isremind afterwards
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("notice");
        const Reply made = Reply::success(QVariantMap{{"result", "true"}});
        const Reply noResult = Reply::success(QVariantMap());
        const Reply refused = Reply::failure(3, "您不是该群组成员");
        // The group's chat starts with "1".
        QTest::newRow("on, made") << true << made << "" << "0" << "0" << true << "设置成功！";
        QTest::newRow("on, made, row not written") << true << made << "row" << "1" << "1" << true
                                                   << "设置成功:本地更新失败！";
        // Only the chat refuses to be written, yet the group's row is also expected back at "1".
        // The two writes stand or fall together, so row and chat cannot end up disagreeing through
        // a half-finished change.
        QTest::newRow("on, made, chat not written") << true << made << "chat" << "1" << "1" << true
                                                    << "设置成功:本地更新失败！";
        // A successful status is not enough: without "true" as its result the answer counts as a
        // failure, nothing is stored and the switch returns to its former side.
        QTest::newRow("on, no result") << true << noResult << "" << "1" << "1" << false << "设置失败！";
        // The server's reason is appended to the screen's own words, so the notice is expected as
        // both texts joined.
        QTest::newRow("on, refused") << true << refused << "" << "1" << "1" << false << "设置失败！您不是该群组成员";
        // Lost on the way back: whether the group was muted is not known, and the switch
        // shows what is stored.
        const QString unknown = QStringLiteral("网络超时，请稍后查看结果");
        // Lost: not known; the switch stays where the user put it while that is found out.
        QTest::newRow("on, lost") << true << Reply::drop() << "" << "1" << "1" << true << unknown;
        // The row is seeded with "0" while the chat keeps the "1" it began with, so the off rows
        // start from unequal values. A successful change leaves both at "1"; a failed one leaves
        // "0" and "1".
        QTest::newRow("off, made") << false << made << "" << "1" << "1" << false << "设置成功！";
        QTest::newRow("off, made, row not written") << false << made << "row" << "0" << "1" << false
                                                    << "设置成功:本地更新失败！";
        QTest::newRow("off, made, chat not written") << false << made << "chat" << "0" << "1" << false
                                                     << "设置成功:本地更新失败！";
        QTest::newRow("off, no result") << false << noResult << "" << "0" << "1" << true << "设置失败！";
        QTest::newRow("off, refused") << false << refused << "" << "0" << "1" << true << "设置失败！您不是该群组成员";
        QTest::newRow("off, lost") << false << Reply::drop() << "" << "0" << "1" << false << unknown;
    }

    // The outcome as the server gave it: a change the server made keeps the switch where
    // the user put it, also when the local row could not follow (the notice says so);
    // a refusal puts it back, and so does a lost request, whose outcome is not known and
    // is told so. The detail screen's table is the same.
    void mute()
    {
        QFETCH(bool, turnOn);
        QFETCH(Reply, reply);
        QFETCH(QString, refused);
        QFETCH(QString, stored);
        QFETCH(QString, remind);
        QFETCH(bool, switchOn);
        QFETCH(QString, notice);
        // Muted already when the switch is to be turned off.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {row(kGroup, kGroup, "项目组", "usergrp", "O", "/head/grp_o.png", turnOn ? "1" : "0")}, false));
        server.setReply("updateUsrGrpNotifyStatus", reply);
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        // Turned on only after the group's row has been seeded and the screen opened. Any earlier,
        // the refusal would strike the preparation and not the change under test.
        if (refused == "row")
            QVERIFY(StoreFaults::refuseActivationWrites());
        if (refused == "chat")
            QVERIFY(StoreFaults::refuseRemindWrites());
        // Makes sure the tap goes in the direction the row describes: a group stored with "0"
        // opens with the switch on.
        QCOMPARE(screen->btswitch()->isOn(), !turnOn);
        QTest::mouseClick(screen->btswitch(), Qt::LeftButton);
        // The notice comes at the end of the command, so once it shows, the request, the store and
        // the switch can be read without further waiting.
        QTRY_VERIFY(noticesOf(screen).contains(notice));
        const CampusServerDouble::Request sent = server.requests("updateUsrGrpNotifyStatus").last();
        // The field asks whether to notify, the opposite of the switch: turning muting on sends
        // "0".
        QCOMPARE(sent.data.value("isNotify").toString(), turnOn ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(sent.data.value("groupId").toString(), kGroup);
        QCOMPARE(ContactDao::getContactById(kGroup)->mIS_ACTIVATED(), std::optional<QString>(stored));
        // The group's chat follows the setting as it does from the detail screen.
        QCOMPARE(MessageSessionDao::queryMsgSessionById(kSession)->isremind(), std::optional<QString>(remind));
        QCOMPARE(screen->btswitch()->isOn(), switchOn);
    }

    void doneWithoutNewMembersSendsNothing()
    {
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        QTest::mouseClick(screen->groupUser()->doneButton(), Qt::LeftButton);
        // Checked without retrying, because the screen decides this from its own empty selection
        // and does not ask the server.
        QVERIFY(noticesOf(screen).contains(QStringLiteral("您未新增群成员！")));
        ScreenFixture::settle(server);
        QCOMPARE(server.count("addGrpMember"), 0);
    }

    // A row fills either the notice or the alert, and the test waits for the one that is filled.
    // The refresh column answers the directory request that follows a successful add; on a refusal
    // or a lost answer it plays no part in the outcome.
    void addMembers_data()
    {
        QTest::addColumn<Reply>("add");
        QTest::addColumn<Reply>("refresh");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("picksKept");
        QTest::addColumn<bool>("sessionKept");
        const Reply ok = Reply::success(QVariantMap{{"result", "1"}});
        QTest::newRow("added, refreshed") << ok << Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "7"}}}})
                                          << "" << "添加群成员成功！" << false << true;
        // The server has added the people by then, so the picks are cleared although the local
        // directory is behind. Kept, they would be sent again with the next tap on the done
        // button.
        QTest::newRow("added, refresh failed") << ok << Reply::failure(2, "失败") << "添加群成员成功：服务器同步失败！"
                                               << "" << false << true;
        // Nobody was added, so the picks stay and the user can try again without choosing anew.
        QTest::newRow("refused") << Reply::failure(3, "不是成员") << Reply::success() << "" << "添加群成员失败！不是成员"
                                 << true << true;
        // Sent, and no answer came: not known; the picks stay.
        QTest::newRow("lost") << Reply::drop() << Reply::success() << "" << QStringLiteral("网络超时，请稍后查看结果")
                              << true << true;
    }

    void addMembers()
    {
        QFETCH(Reply, add);
        QFETCH(Reply, refresh);
        QFETCH(QString, notice);
        QFETCH(QString, alert);
        QFETCH(bool, picksKept);
        QFETCH(bool, sessionKept);
        server.setReply("addGrpMember", add);
        server.setReply("refreshAdBook", refresh);
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        for (const char *id : {"p_x", "p_y", "p_z"})
            screen->selecteduser()->insert(person(QLatin1String(id), QLatin1String(id)));
        QTest::mouseClick(screen->groupUser()->doneButton(), Qt::LeftButton);
        if (!alert.isEmpty())
            QTRY_VERIFY(ScreenFixture::alertWith(alert));
        else
            QTRY_VERIFY(noticesOf(screen).contains(notice));
        const CampusServerDouble::Request sent = server.requests("addGrpMember").last();
        // Picks inserted as p_x, p_y, p_z go out with the last one first and a comma after each,
        // the final one included. The exact text is compared because it is what the server gets to
        // read.
        QCOMPARE(sent.data.value("userIds").toString(), QStringLiteral("p_z,p_y,p_x,"));
        QCOMPARE(sent.data.value("groupId").toString(), kGroup);
        QCOMPARE(screen->selecteduser()->isEmpty(), !picksKept);
        QCOMPARE(MessageSessionDao::queryMsgSessionById(kSession).has_value(), sessionKept);
    }

    // Button 0 cancels and button 1 confirms in both questions. The empty expectation for
    // cancelling also proves that merely asking has sent nothing.
    void confirmations_data()
    {
        QTest::addColumn<QString>("creator");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("sent");
        QTest::newRow("dissolve, 取消") << kMe << 111 << 0 << "";
        QTest::newRow("dissolve, 确定") << kMe << 111 << 1 << "dropGrp";
        QTest::newRow("leave, 取消") << "p_a" << 112 << 0 << "";
        QTest::newRow("leave, 确定") << "p_a" << 112 << 1 << "exitGrp";
    }

    void confirmations()
    {
        QFETCH(QString, creator);
        QFETCH(int, tag);
        QFETCH(int, button);
        QFETCH(QString, sent);
        server.setReply("queryGroupInfo", Reply::success(groupInfo(creator)));
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        QTest::mouseClick(screen->btOperate(), Qt::LeftButton);
        AlertView *confirm = AlertView::visibleAlertWithTag(tag);
        QVERIFY(confirm);
        QCOMPARE(confirm->message(), tag == 111 ? QStringLiteral("您确定解散当前群吗？") : QStringLiteral("您确定退出当前群吗？"));
        confirm->pressButtonAtIndex(button);
        // Lets a request triggered by the button arrive before the list of sent commands is
        // compared, in the cancelled cases too.
        ScreenFixture::settle(server);
        QCOMPARE(sentOf(server, {"dropGrp", "exitGrp"}), sent.isEmpty() ? QStringList() : QStringList{sent});
        // Whether the screen stays after confirming depends on the server's answer, which is the
        // subject of leaving(); here only a cancelled question has to leave it on top.
        if (sent.isEmpty())
            QCOMPARE(stack->top(), screen);
    }

    // The first answer decides about the chat: it stays unless the server confirmed the dissolving
    // or leaving. The refresh that follows only decides between the closing alert and a notice, so
    // a failed refresh still comes with a removed chat.
    void leaving_data()
    {
        QTest::addColumn<QString>("creator");
        QTest::addColumn<QString>("command");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Reply>("refresh");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("sessionKept");
        const Reply ok = Reply::success(QVariantMap{{"result", "1"}});
        const Reply refreshed = Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "8"}}}});
        // The two refusals are worded differently: dissolving puts its own words before the
        // server's reason, leaving shows the reason alone.
        QTest::newRow("dissolve refused") << kMe << "dropGrp" << Reply::failure(3, "只有群主才能解散群组") << refreshed
                                          << "解散群组失败!只有群主才能解散群组" << "" << true;
        QTest::newRow("leave refused") << "p_a" << "exitGrp" << Reply::failure(3, "群主不能退出群组") << refreshed
                                       << "群主不能退出群组" << "" << true;
        // Lost on the way back: whether the user left is not known; the chat stays.
        QTest::newRow("leave lost") << "p_a" << "exitGrp" << Reply::drop() << refreshed
                                    << QStringLiteral("网络超时，请稍后查看结果") << "" << true;
        QTest::newRow("dissolved") << kMe << "dropGrp" << ok << refreshed << "" << "解散群组成功！" << false;
        QTest::newRow("left") << "p_a" << "exitGrp" << ok << refreshed << "" << "退出群组成功！" << false;
        // The user is out of the group on the server, so the chat goes even though the directory
        // could not be brought up to date. With a notice in place of the alert, the screen stays
        // open.
        QTest::newRow("left, refresh failed") << "p_a" << "exitGrp" << ok << Reply::failure(2, "失败")
                                              << "退出群组成功：服务器同步失败！" << "" << false;
        // The refresh itself succeeds but its "updates" is a text where a list belongs, so the
        // rows cannot be stored. This reaches the local failure after two successful answers,
        // which a failed reply could not do.
        QTest::newRow("dissolved, rows not stored")
            << kMe << "dropGrp" << ok
            << Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "8"}, {"updates", "not a list"}}}})
            << "解散群组成功:本地更新失败！" << "" << false;
    }

    void leaving()
    {
        QFETCH(QString, creator);
        QFETCH(QString, command);
        QFETCH(Reply, reply);
        QFETCH(Reply, refresh);
        QFETCH(QString, notice);
        QFETCH(QString, alert);
        QFETCH(bool, sessionKept);
        server.setReply("queryGroupInfo", Reply::success(groupInfo(creator)));
        server.setReply(command, reply);
        server.setReply("refreshAdBook", refresh);
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        QTest::mouseClick(screen->btOperate(), Qt::LeftButton);
        // The creator column decides the role and with it the question on screen, 111 for
        // dissolving and 112 for leaving; button 1 confirms it.
        AlertView::visibleAlertWithTag(creator == kMe ? 111 : 112)->pressButtonAtIndex(1);
        if (!alert.isEmpty())
            QTRY_VERIFY(ScreenFixture::alertWith(alert));
        else
            QTRY_VERIFY(noticesOf(screen).contains(notice));
        QCOMPARE(server.requests(command).last().data.value("groupId").toString(), kGroup);
        QCOMPARE(MessageSessionDao::queryMsgSessionById(kSession).has_value(), sessionKept);
        // The alert is what closes the screen: pressing its button clears the stack down to the
        // root and asks the tabs to refresh. Outcomes told by a notice leave the user where they
        // were.
        if (alert.isEmpty()) {
            QCOMPARE(stack->top(), screen);
        } else {
            ScreenFixture::alertWith(alert)->pressButtonAtIndex(0);
            QTRY_COMPARE(stack->nav()->viewControllers().size(), 1);
            QVERIFY(TabRefresh::needed());
        }
    }

    // An accepted application brings the new directory rows along in its own answer, so no further
    // request is needed. The owed column marks the case where those rows may exist on the server
    // but did not arrive, and have to be fetched later.
    void applyStoresItsDelta_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("owed"); // a directory refresh, once the server answers again
        const QVariantList rows{row("grp_s", "grp_s", "文学社", "usergrp", "O", "/head/grp_s.png")};
        QTest::newRow("applied") << Reply::success(QVariantMap{{"result", "1"},
                                                               {"txl", QVariantMap{{"version", "9"}, {"updates", rows}}}})
                                 << "申请入群成功！" << true << false;
        QTest::newRow("refused") << Reply::failure(3, "您已是该群组成员") << "申请入群失败！您已是该群组成员" << false
                                 << false;
        // Sent, and the delta it would have carried never came.
        QTest::newRow("lost") << Reply::drop() << "网络超时，请稍后查看结果" << false << true;
    }

    void applyStoresItsDelta()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, alert);
        QFETCH(bool, stored);
        QFETCH(bool, owed);
        server.setReply("applyToJoinGrp", reply);
        // What the server holds by then: the user in the group.
        const QVariantList rows{row("grp_s", "grp_s", "文学社", "usergrp", "O", "/head/grp_s.png")};
        // Offered in each row of the table, so a refresh that should not happen would succeed and
        // show up in the counts below.
        server.setReply("refreshAdBook",
                        Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "9"}, {"updates", rows}}}}));
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kOrganization, "grp_s");
        QTest::mouseClick(screen->btOperate(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::alertWith(alert));
        QCOMPARE(server.requests("applyToJoinGrp").last().data.value("groupId").toString(), QStringLiteral("grp_s"));
        // Read at the moment the alert shows: only the applied case has the group by then, and it
        // got it from the answer itself.
        QCOMPARE(ContactDao::getContactById("grp_s").has_value(), stored);
        // Not even the lost request may have asked for the directory yet; the debt is paid once
        // the server answers again.
        QCOMPARE(server.count("refreshAdBook"), 0);
        QVERIFY(MessageSessionDao::queryMsgSessionById(kSession));
        ScreenFixture::settle(server);
        QTRY_COMPARE(server.count("refreshAdBook"), owed ? 1 : 0);
        // Applied: present before and after. Refused: absent throughout. Lost: absent at the alert
        // and present now, brought by the one refresh that was owed.
        QTRY_COMPARE(ContactDao::getContactById("grp_s").has_value(), stored || owed);
    }

    // The captions differ but both buttons are expected to do the same, so one body serves both
    // rows.
    void closingAlertButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("返回上一级") << 0;
        QTest::newRow("确定") << 1;
    }

    void closingAlertButtons()
    {
        QFETCH(int, button);
        // A refused add is a short way to an alert with both buttons. The refusal does not keep
        // the user on the screen once the alert is answered.
        server.setReply("addGrpMember", Reply::failure(3, "不是成员"));
        GroupInfoViewController *screen = openAnswered(GroupInfoViewController::kPutong);
        screen->selecteduser()->insert(person("p_x", "p_x"));
        QTest::mouseClick(screen->groupUser()->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("添加群成员失败！不是成员")));
        ScreenFixture::alertWith(QStringLiteral("添加群成员失败！不是成员"))->pressButtonAtIndex(button);
        // Going by its caption, button 0 could be taken for a single step back; the stack is
        // nevertheless expected to shrink to its root, as with button 1.
        QTRY_COMPARE(stack->nav()->viewControllers().size(), 1);
        QVERIFY(TabRefresh::needed());
    }
};

// Supplies main() with a widget application, which the screens need. The include after it brings
// in the generated code of the Q_OBJECT classes defined in this source file; without it their
// meta-objects would be undefined at link time.
QTEST_MAIN(TestGroupInfo)
#include "tst_groupinfo.moc"
