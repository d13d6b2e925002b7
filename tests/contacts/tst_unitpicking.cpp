// Member picking by unit on a fixture directory: the contact row's geometry and
// pick mark, the drawer pane (which units it lists, their kinds, the highlight, the
// show-inactive switch, create mode), and the organisation unit screen against the
// campus-server double: the pinyin index, hiding inactive people, ticks across units
// and filters, the right button, the member text of "createGrp" and "addGrpMember",
// a filter taken literally, and what the user sees after each outcome.


#include "contacts/AddressBookLeftTableViewCell.h"
#include "contacts/AddressBookLeftViewController.h"
#include "contacts/AddressBookTableViewCell.h"
#include "contacts/AddressBookViewController.h"
#include "data/store/ContactDao.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/SearchBar.h"
#include "platform/Switch.h"
#include "support/PngBytes.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// Lets a Reply travel through a QVariant, which the data table of outcomesOfASend needs for its
// two reply columns. The macro specialises a Qt template, so it has to stay outside the anonymous
// namespace.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
// The signed-in user. The fixture also lists this id as an ordinary person of dept_a, so the
// user's own row can be looked at on the unit screen.
const QString kMe = QStringLiteral("u_me");

// A unit row. PK_ID equals ID here, while a person's PK_ID also carries the unit. QP is put in the
// map even when the argument is left out.
QVariantMap unit(const QString &id, const QString &name, const QString &parent, const QString &qp = QString(),
                 const QString &head = QString())
{
    return {{"PK_ID", id}, {"ID", id}, {"NAME", name}, {"REF_ID", parent}, {"TYPE", "O"},
            {"OPERATE", "U"}, {"QP", qp}, {"HEAD_IMG", head}};
}

// A membership row: the same person may stand in several units under one ID, because PK_ID joins
// both. m0 becomes usergrp_98_m0 and usergrp_99_m0.
QVariantMap person(const QString &id, const QString &name, const QString &unitId, const QVariant &qp,
                   const QString &head = QStringLiteral("/head/p.png"))
{
    QVariantMap row{{"PK_ID", unitId + "_" + id}, {"ID", id}, {"NAME", name}, {"REF_ID", unitId},
                    {"TYPE", "T"}, {"OPERATE", "U"}, {"HEAD_IMG", head}, {"DEPT", "学院"}};
    // An invalid QVariant leaves the QP key out altogether, which differs from passing "" as
    // p_none does: that row has the key with empty text.
    if (qp.isValid())
        row.insert("QP", qp);
    return row;
}

// dept_a holds the people the index tests look at; root holds only units; big holds
// 150 people; usergrp_98 and usergrp_99 are groups of 98 and 99 members.
QVariantList fixtureRows()
{
    // The counts in the tests hang on these rows. dept_a has nine people and one sub-unit, so the
    // pane shows 9 for it and the unit screen lists 10 rows. Another person here changes both
    // numbers, and perhaps the index letters too.
    QVariantList rows{
        unit("root", "星园大学", "0", "xingyuan"),
        unit("dept_a", "计算机学院", "root", "jisuanji"),
        unit("dept_b", "数学学院", "root", "shuxue"),
        unit("dept_a_sub", "未启用小组", "dept_a", "xiaozu", "/head/defaultheadimg.png"),
        unit("big", "大单位", "root", "da"),
        unit("usergrp_98", "九十八人群", "usergrp", "jiushiba"),
        unit("usergrp_99", "九十九人群", "usergrp", "jiushijiu"),
        unit("virtual_tw", "校团委", "virtual", "xiaotuanwei"),
        person("p_zhang", "张三", "dept_a", "zhangsan"),
        person("p_zoe", "Zoe", "dept_a", "Zoe"),
        person("p_none", "无拼音", "dept_a", ""),
        person("p_li", "李四", "dept_a", "lisi"),
        person("p_wang", "王五", "dept_a", "wangwu", "/head/defaultheadimg.png"),
        person("p_pct", "百分之%百", "dept_a", "baifen"),
        person("p_und", "下_划线", "dept_a", "xiahuaxian"),
        person("p_quote", "O'Brien", "dept_a", "obrien"),
        person(kMe, "我自己", "dept_a", "wozi"),
        person("q_zhao", "赵六", "dept_b", "zhaoliu"),
        person("v_1", "团委甲", "virtual_tw", "tuanweijia"),
    };
    // Padding to three digits gives b000 to b149, so text order equals number order. All 150 share
    // the letter b and land in one section, which lets rightButton reach them as rows of section
    // 0.
    for (int i = 0; i < 150; ++i)
        rows.append(person(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("成员%1").arg(i),
                           "big", QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0'))));
    // m0 to m97 are in both groups and m98 is in usergrp_99 alone, which gives 98 and 99 members.
    for (int i = 0; i < 99; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        if (i < 98)
            rows.append(person(id, id, "usergrp_98", id));
        rows.append(person(id, id, "usergrp_99", id));
    }
    return rows;
}

// One flat colour, so a single pixel is enough to tell that this picture was loaded and drawn.
QByteArray png()
{
    return pngBytes(Qt::green, QSize(24, 24));
}

// The centre of a drawer that only listens to its pane.
class Listener : public ViewController, public OnGroupClickListener
{
public:
    // Unit ids in the order they were reported, repeats included, so a second call for the same
    // unit can be seen.
    QStringList shown;
    void onGroupClick(const QString &unitId) override { shown.append(unitId); }
};

// Compares colours with a tolerance below 12 on each channel, for pixels taken from a grabbed
// widget: (250, 160, 5) passes as (255, 165, 0), (240, 165, 0) does not. Alpha is ignored.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}
} // namespace

// Drives the real drawer, pane and unit screen against one server double that lives for the whole
// class, while the stack and its screens are made anew in each test that needs them. openPicker()
// has to run before the other helpers, since they use the pointers it sets. The QPointers turn
// null when their object is deleted, and that is how a test sees that the picker has left.
class TestUnitPicking : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    QPointer<SideDrawerController> picker;
    QPointer<AddressBookViewController> screen;
    QPointer<AddressBookLeftViewController> pane;

    // A member-picking drawer on the main stack, as its callers make it.
    void openPicker(const std::optional<QString> &groupId = std::nullopt)
    {
        // Both controllers get their mode, and the group if there is one, before the push brings
        // them on screen. With no groupId the screen creates a group; with one it adds to that
        // group. The looked-up contact is dereferenced directly, so groupId must name a row of the
        // fixture.
        stack = std::make_unique<ScreenFixture::Stack>();
        pane = new AddressBookLeftViewController;
        pane->setIsCreateGroup(true);
        screen = new AddressBookViewController;
        screen->setIsCreateGroup(true);
        if (groupId)
            screen->setPassOrgContact(*ContactDao::getContactById(*groupId));
        picker = new SideDrawerController(pane, screen);
        picker->setCanMove(true);
        stack->push(picker.data());
        // The helpers click on real widgets, so the screen has to be showing before a test goes
        // on.
        QTRY_VERIFY(screen->isVisible());
    }

    // Opens the drawer through the screen's left button rather than by calling open(). The pane's
    // view must be loaded before its list and table are read.
    void openPane()
    {
        QTest::mouseClick(screen->leftBtn(), Qt::LeftButton);
        QTRY_VERIFY(picker->isOpen());
        QVERIFY(pane->isViewLoaded());
    }

    // Position of a unit in the pane's list, which is also its row in section 0 of the pane's
    // table. Gives -1 for a unit that is not listed, such as root.
    int paneRowOf(AddressBookLeftViewController *p, const QString &unitId)
    {
        const QList<Contact> units = p->orglist();
        for (int i = 0; i < units.size(); ++i)
            if (units[i].mID() == unitId)
                return i;
        return -1;
    }

    // Picks a unit in the pane, as the user does.
    void showUnit(const QString &unitId)
    {
        openPane();
        const int row = paneRowOf(pane, unitId);
        // A unit without people of its own has no row in the pane, so it cannot be picked this
        // way.
        QVERIFY(row >= 0);
        pane->groupTableview()->tapRowAtIndexPath({0, row});
        // Checked without waiting: the tap itself has to close the drawer.
        QVERIFY(!picker->isOpen());
    }

    // Finds a row by id, since sections shift with the unit, the filter and the inactive switch.
    // With the whole of dept_a listed, p_li is the one row under "l", the fourth key, so its path
    // is {3, 0}. The result is empty when the id is not listed at the moment.
    std::optional<IndexPath> pathOf(const QString &id) const
    {
        const QStringList keys = screen->keySortList();
        for (int s = 0; s < keys.size(); ++s) {
            const QList<Contact> rows = screen->index().rowsOfSection(s);
            for (int r = 0; r < rows.size(); ++r)
                if (rows[r].mID() == id)
                    return IndexPath{s, r};
        }
        return std::nullopt;
    }

    // The ids from top to bottom, section after section. A row without an id still adds an empty
    // string, so the size is the number of rows listed.
    QStringList listedIds() const
    {
        QStringList ids;
        for (int s = 0; s < screen->keySortList().size(); ++s)
            for (const Contact &c : screen->index().rowsOfSection(s))
                ids.append(c.mID().value_or(QString()));
        return ids;
    }

    // A tap toggles, so a second tick() of the same id takes the pick back. The id has to be in
    // the list as now filtered; otherwise the check fails and prints it.
    void tick(const QString &id)
    {
        const std::optional<IndexPath> path = pathOf(id);
        QVERIFY2(path, qPrintable(id));
        screen->addressTableview()->tapRowAtIndexPath(*path);
    }

    // The mark the row of that id shows, once it is scrolled into sight.
    QImage markOf(const QString &id)
    {
        const std::optional<IndexPath> path = pathOf(id);
        if (!path)
            return {};
        // Scrolling without animation puts the row in its final place before its cell is asked
        // for. A row that is not listed, or has no cell, yields a null image.
        screen->addressTableview()->scrollToRowAtIndexPath(*path, TableView::PositionMiddle, false);
        auto *cell = qobject_cast<AddressBookTableViewCell *>(screen->addressTableview()->cellForRowAtIndexPath(*path));
        return cell ? cell->checkBox()->image() : QImage();
    }

private slots:
    // Runs once for the class. The picture is served under the path that person() uses by default,
    // so people's rows have a head image to load.
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        server.setFile("/head/p.png", png(), "image/png");
    }

    // Runs before every data row, not just every test. USER_ORGID makes dept_a the unit a picker
    // opens on, and clearing the switch setting brings back its default, which is on. Since the
    // server outlives the tests, requests and replies from the previous one are dropped here, or
    // the request counts would carry over.
    void init()
    {
        ScreenFixture::signIn(kMe);
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(fixtureRows(), true));
        ScreenFixture::setGlobal("USER_ORGID", "dept_a");
        ScreenFixture::setGlobal("IS_SHOW_UNACTIVE_USER", QVariant());
        server.clearRequests();
        for (const char *command : {"createGrp", "addGrpMember", "refreshAdBook"})
            server.clearReply(QLatin1String(command));
    }

    // Also runs when a test fails halfway, so no screen is left standing when init() stores the
    // rows for the next one.
    void cleanup() { stack.reset(); }

    // ---- the contact row ----

    void rowGeometry_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::addColumn<QRect>("head");
        QTest::addColumn<QRect>("title");
        QTest::addColumn<QRect>("detail");
        // For a row 320 wide. In pick mode the box takes x 5 to 25, and a gap of 5 puts the head
        // at 30 instead of 5. The title follows 5 behind the head: 30 + 40 + 5 = 75. Both texts
        // shrink from 130 to 117, so the detail still ends at 300: 170 + 130 and 183 + 117.
        QTest::newRow("browse") << false << QRect(5, 5, 40, 40) << QRect(50, 5, 130, 40) << QRect(170, 5, 130, 40);
        QTest::newRow("pick") << true << QRect(30, 5, 40, 40) << QRect(75, 5, 117, 40) << QRect(183, 5, 117, 40);
    }
    void rowGeometry()
    {
        QFETCH(bool, pick);
        QFETCH(QRect, head);
        QFETCH(QRect, title);
        QFETCH(QRect, detail);
        AddressBookTableViewCell cell(QStringLiteral("AddressBookTableViewCell"));
        cell.resize(320, 50);
        // A cell reused from the other mode ends where a new one does.
        cell.setContactValue(*ContactDao::getContactById("p_li"), !pick);
        cell.layoutSubviews();
        // The mode flips here and the test makes no further layoutSubviews() call, so a reused
        // cell has to bring its rectangles up to date without one.
        cell.setContactValue(*ContactDao::getContactById("p_zhang"), pick);
        QTRY_COMPARE(cell.titleLabel()->text(), QStringLiteral("张三"));
        QCOMPARE(cell.headImage()->geometry(), head);
        QCOMPARE(cell.titleLabel()->geometry(), title);
        QCOMPARE(cell.detailLabel()->geometry(), detail);
        // The cell is never shown, so isVisible() would be false in both modes. isVisibleTo() asks
        // whether the box would show if the cell did.
        QCOMPARE(cell.checkBox()->isVisibleTo(&cell), pick);
        if (pick)
            QCOMPARE(cell.checkBox()->geometry(), QRect(5, 15, 20, 20));
        // The last pixel line of a 50 high row, 5 in from both sides: 5 + 310 = 315 of 320.
        QCOMPARE(cell.bottomLine()->geometry(), QRect(5, 49, 310, 1));
        QCOMPARE(shownText(cell.detailLabel()), QStringLiteral("学院"));
        // Tests the flag alone, because the alignment may hold a vertical part as well.
        QVERIFY(cell.detailLabel()->alignment() & Qt::AlignRight);
    }

    void rowMarkAndHeadImage()
    {
        AddressBookTableViewCell cell(QStringLiteral("AddressBookTableViewCell"));
        cell.resize(320, 50);
        QVERIFY(cell.checkBox()->image().isNull());
        cell.setContactValue(*ContactDao::getContactById("p_zhang"), true);
        cell.layoutSubviews();
        // Pick mode by itself gives the box no picture. The mark appears with the first
        // setContactSelected(), so whoever fills a row has to call that too.
        QVERIFY(cell.checkBox()->image().isNull());
        cell.setContactSelected(true);
        QCOMPARE(cell.checkBox()->image(), ImageNamed::image("contact_select"));
        cell.setContactSelected(false);
        QCOMPARE(cell.checkBox()->image(), ImageNamed::image("contact_unselect"));
        // A head image path goes behind the file server's address.
        QTRY_COMPARE(cell.headImage()->image().pixelColor(12, 12), QColor(Qt::green));
    }

    // ---- the drawer pane ----

    void paneKinds_data()
    {
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("orange");
        // One unit for each kind of label. The orange background is expected for the system kind
        // alone.
        QTest::newRow("user group") << "usergrp_98" << "用户" << false;
        QTest::newRow("official") << "virtual_tw" << "官方" << false;
        QTest::newRow("system") << "dept_a" << "系统" << true;
    }
    void paneKinds()
    {
        QFETCH(QString, unitId);
        QFETCH(QString, kind);
        QFETCH(bool, orange);
        openPicker();
        openPane();
        const int row = paneRowOf(pane, unitId);
        QVERIFY(row >= 0);
        auto *cell = qobject_cast<AddressBookLeftTableViewCell *>(pane->groupTableview()->cellForRowAtIndexPath({0, row}));
        QVERIFY(cell);
        QCOMPARE(shownText(cell->typeLabel()), kind);
        // The pixel lies 2 from the left edge at half height, to read the label's background
        // rather than its text.
        const QImage label = cell->typeLabel()->grab().toImage();
        QCOMPARE(near(label.pixelColor(2, label.height() / 2), QColor(255, 165, 0)), orange);
    }

    void paneListsUnitsWithMembers()
    {
        openPicker();
        openPane();
        QStringList ids, names;
        for (const Contact &c : pane->orglist()) {
            ids.append(c.mID().value_or(QString()));
            names.append(c.mNAME().value_or(QString()));
        }
        // root has only units under it; dept_a counts its people and its sub-unit is a unit.
        QVERIFY(!ids.contains("root"));
        QVERIFY(!ids.contains("dept_a_sub"));
        // The listing order matters too: the user groups close the list, with usergrp_99 at the
        // end.
        QCOMPARE(ids.last(), QStringLiteral("usergrp_99"));
        const int row = paneRowOf(pane, "dept_a");
        auto *cell = qobject_cast<AddressBookLeftTableViewCell *>(pane->groupTableview()->cellForRowAtIndexPath({0, row}));
        // The number in brackets is people, nine here, although the unit screen lists ten rows for
        // the same unit.
        QCOMPARE(shownText(cell->nameLabel()), QStringLiteral("计算机学院（9）"));
        // The user's unit is highlighted, the others are white.
        const QImage picked = cell->grab().toImage();
        // The top right corner is sampled, away from the row's labels, so that the row's own
        // background is read.
        QVERIFY(near(picked.pixelColor(picked.width() - 3, 2), QColor(83, 157, 236)));
        auto *other = pane->groupTableview()->cellForRowAtIndexPath({0, paneRowOf(pane, "dept_b")});
        QCOMPARE(other->grab().toImage().pixelColor(other->width() - 3, 2), QColor(Qt::white));
    }

    void paneWithoutOwnUnitHighlightsNothing()
    {
        // Undoes what init() set, before the pane is made, so the pane starts without a unit to
        // select.
        ScreenFixture::setGlobal("USER_ORGID", QVariant());
        auto *browse = new AddressBookLeftViewController;
        auto *drawer = new SideDrawerController(browse, new ViewController);
        drawer->setCanMove(true);
        stack = std::make_unique<ScreenFixture::Stack>();
        stack->push(drawer);
        drawer->open();
        QTRY_VERIFY(browse->isViewLoaded());
        // The pane was not put in create mode, so it offers the button. paneSwitch checks the
        // opposite case.
        QVERIFY(browse->createGroupButton());
        QVERIFY(browse->selectOrgID().isEmpty());
        // Goes through the whole list, because a wrong default such as row 0 would show up in one
        // row only.
        for (int row = 0; row < browse->orglist().size(); ++row) {
            TableViewCell *cell = browse->groupTableview()->cellForRowAtIndexPath({0, row});
            QVERIFY(cell);
            QCOMPARE(cell->grab().toImage().pixelColor(cell->width() - 3, 2), QColor(Qt::white));
        }
    }

    void paneSwitch()
    {
        auto *listener = new Listener;
        auto *paneOnly = new AddressBookLeftViewController;
        paneOnly->setIsCreateGroup(true);
        auto *drawer = new SideDrawerController(paneOnly, listener);
        drawer->setCanMove(true);
        stack = std::make_unique<ScreenFixture::Stack>();
        stack->push(drawer);
        drawer->open();
        QTRY_VERIFY(paneOnly->isViewLoaded());
        QVERIFY(!paneOnly->createGroupButton());
        // init() left the setting unset, and unset counts as on. The three clicks below therefore
        // store OFF, ON and OFF.
        QVERIFY(paneOnly->activateSwitch()->isOn());

        // Without a listener the switch only stores its value, and closes.
        QTest::mouseClick(paneOnly->activateSwitch(), Qt::LeftButton);
        QCOMPARE(ScreenFixture::global("IS_SHOW_UNACTIVE_USER"), QStringLiteral("OFF"));
        QVERIFY(listener->shown.isEmpty());
        QVERIFY(!drawer->isOpen());

        // From here on each click also reports the selected unit, so that the centre can list it
        // again under the new setting. The drawer closes after a click and has to be opened anew
        // for the next one.
        paneOnly->setGroupdelegate(listener);
        drawer->open();
        QTest::mouseClick(paneOnly->activateSwitch(), Qt::LeftButton);
        QCOMPARE(ScreenFixture::global("IS_SHOW_UNACTIVE_USER"), QStringLiteral("ON"));
        QCOMPARE(listener->shown, QStringList{"dept_a"});
        QVERIFY(!drawer->isOpen());
        drawer->open();
        QTest::mouseClick(paneOnly->activateSwitch(), Qt::LeftButton);
        QCOMPARE(ScreenFixture::global("IS_SHOW_UNACTIVE_USER"), QStringLiteral("OFF"));
        // The same unit is reported a second time: switching off is passed on as well as switching
        // on.
        QCOMPARE(listener->shown, QStringList({"dept_a", "dept_a"}));
    }

    void paneInCreateModeIgnoresRefresh()
    {
        openPicker();
        openPane();
        pane->groupTableview()->tapRowAtIndexPath({0, paneRowOf(pane, "dept_b")});
        const int units = int(pane->orglist().size());
        // dept_c gets a person, so it would qualify for the list. Had it been stored empty, an
        // unchanged count would prove nothing.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({unit("dept_c", "新学院", "root"),
                                                         person("c1", "新人", "dept_c", "xinren")}));
        pane->refreshOrgData();
        QCOMPARE(pane->orglist().size(), units);
        // The unit tapped before the refresh stays selected, and the pane does not fall back to
        // the user's own dept_a.
        QCOMPARE(pane->selectOrgID(), QStringLiteral("dept_b"));
    }

    void createGroupButtonPushesAPicker()
    {
        auto *browse = new AddressBookLeftViewController;
        browse->setIsCreateGroup(false);
        auto *drawer = new SideDrawerController(browse, new ViewController);
        drawer->setCanMove(true);
        stack = std::make_unique<ScreenFixture::Stack>();
        stack->push(drawer);
        drawer->open();
        QTRY_VERIFY(browse->isViewLoaded());
        // In browse mode this button puts a second drawer on the stack, with a pane and a centre
        // of its own.
        QTest::mouseClick(browse->createGroupButton(), Qt::LeftButton);
        auto *pushed = qobject_cast<SideDrawerController *>(stack->top());
        QVERIFY(pushed);
        QVERIFY(pushed->canMove());
        auto *newPane = qobject_cast<AddressBookLeftViewController *>(pushed->leftViewController());
        auto *centre = qobject_cast<AddressBookViewController *>(pushed->centerViewController());
        QVERIFY(newPane && newPane->isCreateGroup());
        // An empty passOrgContact() is what makes the new screen create a group instead of adding
        // to one.
        QVERIFY(centre && centre->isCreateGroup() && !centre->passOrgContact());
        // The pane has to know the new centre, or a unit tapped there would change nothing. The
        // cast gives both sides of the comparison one type and points at the listener part of the
        // controller.
        QCOMPARE(newPane->groupdelegate(), static_cast<OnGroupClickListener *>(centre));
        // No unit was picked yet, so the title comes from USER_ORGID.
        QCOMPARE(shownText(centre->labelTitle()), QStringLiteral("计算机学院"));
    }

    // ---- the unit screen ----

    void indexLetters()
    {
        openPicker();
        // Keys sort by character code: "#", then capitals, then small letters, which keeps Z for
        // Zoe apart from z for zhangsan. The ten rows make eight keys, because wangwu shares w
        // with wozi, and xiaozu shares x with xiahuaxian.
        QCOMPARE(screen->keySortList(), QStringList({"#", "Z", "b", "l", "o", "w", "x", "z"}));
        QCOMPARE(screen->addressTableview()->sectionIndexTitles(), screen->keySortList());
        QCOMPARE(screen->index().rowsOfSection(0).first().mID(), QStringLiteral("p_none"));
        QCOMPARE(screen->index().rowsOfSection(1).first().mID(), QStringLiteral("p_zoe"));
        QCOMPARE(screen->addressTableview()->numberOfSections(), 8);
        // With nothing picked, the right button offers to cancel.
        QCOMPARE(screen->rightBtn()->text(), QStringLiteral("取消"));
        QCOMPARE(screen->leftBtn()->text(), QStringLiteral("切换群组"));
        QCOMPARE(screen->searchBar()->placeholder(), QStringLiteral("搜索"));
    }

    void pinyinIndexKeys_data()
    {
        QTest::addColumn<QVariant>("qp");
        QTest::addColumn<QString>("key");
        // The key is the first character as it stands, with case kept and digits allowed: "3ban"
        // gives "3". Missing and empty text both fall under "#".
        QTest::newRow("absent") << QVariant() << "#";
        QTest::newRow("empty") << QVariant("") << "#";
        QTest::newRow("lower") << QVariant("zhang") << "z";
        QTest::newRow("upper") << QVariant("Zhang") << "Z";
        QTest::newRow("digit") << QVariant("3ban") << "3";
    }
    void pinyinIndexKeys()
    {
        QFETCH(QVariant, qp);
        QFETCH(QString, key);
        Contact c;
        // "absent" leaves the field unset while "empty" stores a string of no length, so both ways
        // of having no pinyin are covered.
        if (qp.isValid())
            c.setMQP(qp.toString());
        QCOMPARE(PinyinIndex::keyOf(c), key);
    }

    void inactivePeopleFollowTheSwitch()
    {
        // p_wang and dept_a_sub carry the default head image, which sets them apart from p_zhang,
        // who stays listed throughout. The switch starts on, so both are visible at first.
        openPicker();
        QVERIFY(listedIds().contains("p_wang"));
        QVERIFY(listedIds().contains("dept_a_sub"));
        openPane();
        QTest::mouseClick(pane->activateSwitch(), Qt::LeftButton);
        // Read without waiting: the click closes the drawer and relists the unit in one go.
        QVERIFY(!picker->isOpen());
        QVERIFY(!listedIds().contains("p_wang"));
        QVERIFY(!listedIds().contains("dept_a_sub"));
        QVERIFY(listedIds().contains("p_zhang"));
        openPane();
        QTest::mouseClick(pane->activateSwitch(), Qt::LeftButton);
        QVERIFY(listedIds().contains("p_wang"));
        QVERIFY(listedIds().contains("dept_a_sub"));
    }

    void ticksSurviveUnitsAndFilters()
    {
        openPicker();
        tick("p_zhang");
        tick("p_li");
        tick("dept_a_sub");
        tick("dept_a_sub"); // untick
        // The picks keep the order of ticking. In the list p_li stands above p_zhang, as l sorts
        // before z.
        QCOMPARE(screen->selectedContact(), QStringList({"p_zhang", "p_li"}));
        QCOMPARE(markOf("p_zhang"), ImageNamed::image("contact_select"));
        QCOMPARE(markOf("p_zoe"), ImageNamed::image("contact_unselect"));
        QCOMPARE(screen->rightBtn()->text(), QStringLiteral("完成"));

        showUnit("dept_b");
        QCOMPARE(shownText(screen->labelTitle()), QStringLiteral("数学学院"));
        tick("q_zhao");
        // The filter leaves a single row and so rebuilds the sections. The mark has to follow the
        // id and not the row position.
        ScreenFixture::typeInto(screen->searchBar()->textField(), QStringLiteral("赵"));
        QCOMPARE(listedIds(), QStringList{"q_zhao"});
        QCOMPARE(markOf("q_zhao"), ImageNamed::image("contact_select"));
        // Another unit shows whole, whatever the filter holds.
        showUnit("dept_a");
        // All nine people and the sub-unit are back, although the field was last given 赵, which
        // matches no name here.
        QCOMPARE(listedIds().size(), 10);
        QCOMPARE(markOf("p_zhang"), ImageNamed::image("contact_select"));
        QCOMPARE(markOf("p_li"), ImageNamed::image("contact_select"));
        ScreenFixture::typeInto(screen->searchBar()->textField(), QStringLiteral("李"));
        QCOMPARE(listedIds(), QStringList{"p_li"});
        QCOMPARE(markOf("p_li"), ImageNamed::image("contact_select"));
        // Picks from dept_b join those from dept_a at the end, and neither filter removed one that
        // was out of sight.
        QCOMPARE(screen->selectedContact(), QStringList({"p_zhang", "p_li", "q_zhao"}));
    }

    void filterIsLiteral_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        // The quote would end an SQL string, and percent and underscore are wildcards in LIKE.
        // Each of the three stands in one name of dept_a, so a literal search finds exactly one
        // row.
        QTest::newRow("quote") << "'" << "p_quote";
        QTest::newRow("percent") << "%" << "p_pct";
        QTest::newRow("underscore") << "_" << "p_und";
        // No name holds two percent signs in a row. Read as wildcards they would match the whole
        // unit instead of nothing.
        QTest::newRow("nothing") << "%%" << "";
    }
    void filterIsLiteral()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        openPicker();
        ScreenFixture::typeInto(screen->searchBar()->textField(), typed);
        QCOMPARE(screen->searchBar()->text(), typed);
        QCOMPARE(listedIds(), found.isEmpty() ? QStringList() : QStringList{found});
        // A search without hits must also clear the letters at the side, or they would point to
        // sections that are gone.
        QCOMPARE(screen->addressTableview()->sectionIndexTitles().isEmpty(), found.isEmpty());
        // Clearing the field lists the whole unit again.
        ScreenFixture::typeInto(screen->searchBar()->textField(), QString());
        QCOMPARE(listedIds().size(), 10);
    }

    void rightButton_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("alertTag"); // 0: the screen leaves
        // Creating needs two picks: with none or one, the button just leaves. Adding to an
        // existing group asks from the first pick on.
        QTest::newRow("create, none") << "" << 0 << "取消" << 0;
        QTest::newRow("create, one") << "" << 1 << "取消" << 0;
        QTest::newRow("create, two") << "" << 2 << "完成" << 1013;
        QTest::newRow("create, 99") << "" << 99 << "完成" << 1013;
        // The label and the effect of a press are checked apart. With 150 picks the button reads
        // 取消, yet a press still brings up the question.
        QTest::newRow("create, 150") << "" << 150 << "取消" << 1013;
        QTest::newRow("add to 98, none") << "usergrp_98" << 0 << "取消" << 0;
        QTest::newRow("add to 98, one") << "usergrp_98" << 1 << "完成" << 1012;
        QTest::newRow("add to 98, two") << "usergrp_98" << 2 << "完成" << 1012;
        QTest::newRow("add to 99, one") << "usergrp_99" << 1 << "取消" << 1012;
        QTest::newRow("add to 99, 100") << "usergrp_99" << 100 << "取消" << 1012;
    }
    void rightButton()
    {
        QFETCH(QString, group);
        QFETCH(int, ticks);
        QFETCH(QString, label);
        QFETCH(int, alertTag);
        openPicker(group.isEmpty() ? std::nullopt : std::optional<QString>(group));
        // "usergrp_" is eight characters long, so mid(8) of "usergrp_98" leaves "98", which is the
        // number of members the fixture gave that group.
        QCOMPARE(screen->passOrgChildCount(), group.isEmpty() ? 0 : group.mid(8).toInt());
        // The biggest case ticks 150 rows, and big is the fixture unit with that many people.
        showUnit("big");
        for (int i = 0; i < ticks; ++i)
            screen->addressTableview()->tapRowAtIndexPath({0, i});
        QCOMPARE(screen->selectedContact().size(), ticks);
        QCOMPARE(screen->rightBtn()->text(), label);
        QTest::mousePress(screen->rightBtn(), Qt::LeftButton);
        QTest::mouseRelease(screen->rightBtn(), Qt::LeftButton);
        if (alertTag == 0) {
            QVERIFY(AlertView::visibleAlerts().isEmpty());
            // Leaving may delete the drawer a little later, hence the wait. One controller then
            // remains on the stack.
            QTRY_VERIFY(!picker);
            QCOMPARE(stack->nav()->viewControllers().size(), 1);
            return;
        }
        // 1012 is the question before adding and 1013 the one before creating. The title below
        // tells them apart for the user.
        AlertView *alert = AlertView::visibleAlertWithTag(alertTag);
        QVERIFY(alert);
        QCOMPARE(alert->title(), alertTag == 1012 ? QStringLiteral("确定添加人员?") : QStringLiteral("确定创建群组?"));
        QCOMPARE(alert->buttonTitles(), QStringList({"放弃", "确认"}));
        // "放弃" leaves without sending.
        alert->pressButtonAtIndex(0);
        QTRY_VERIFY(!picker);
        // The server is given time to settle before the counts are read, since a request still on
        // its way would otherwise go unnoticed.
        ScreenFixture::settle(server);
        QCOMPARE(server.count("createGrp") + server.count("addGrpMember"), 0);
    }

    void sendsTheMemberText_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantMap>("sent");
        // The ids run p_li, p_zhang, whatever the order of ticking, each followed by a comma, the
        // last one too. The user's own id is in the text without having been ticked.
        QTest::newRow("create") << "" << "createGrp" << QVariantMap{{"userIds", "p_li,p_zhang,u_me,"}};
        QTest::newRow("add") << "usergrp_98" << "addGrpMember"
                             << QVariantMap{{"userIds", "p_li,p_zhang,u_me,"}, {"groupId", "usergrp_98"}};
    }
    void sendsTheMemberText()
    {
        QFETCH(QString, group);
        QFETCH(QString, command);
        QFETCH(QVariantMap, sent);
        openPicker(group.isEmpty() ? std::nullopt : std::optional<QString>(group));
        tick("p_zhang");
        tick("p_li");
        QCOMPARE(screen->memberText(), QStringLiteral("p_li,p_zhang,u_me,"));
        server.setReply(command, Reply::success(QVariantMap{{"result", "1"}}));
        // A successful send is followed by an address book refresh, so that needs an answer as
        // well. An empty update list is enough for the refresh to succeed.
        server.setReply("refreshAdBook",
                        Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "9"}, {"updates", QVariantList()}}}}));
        QTest::mousePress(screen->rightBtn(), Qt::LeftButton);
        QTest::mouseRelease(screen->rightBtn(), Qt::LeftButton);
        // Index 1 is "确认", the button that sends; index 0 would leave.
        AlertView::visibleAlerts().first()->pressButtonAtIndex(1);
        // The refresh comes after the send, so once it has arrived the command must have been
        // counted too.
        QTRY_COMPARE(server.count("refreshAdBook"), 1);
        QCOMPARE(server.count(command), 1);
        // Compares the whole map, so a stray key fails as well: creating must not send a groupId.
        QCOMPARE(server.requests(command).first().data, sent);
        const QString done = group.isEmpty() ? QStringLiteral("创建成功！") : QStringLiteral("添加群成员成功！");
        QTRY_VERIFY(ScreenFixture::alertWith(done));
        // After full success there is nothing to stay for, so the one button leads back. The
        // failure alerts in outcomesOfASend have two.
        QCOMPARE(ScreenFixture::alertWith(done)->buttonTitles(), QStringList{"返回上一级"});
        ScreenFixture::alertWith(done)->pressButtonAtIndex(0);
        QTRY_VERIFY(!picker);
    }

    void outcomesOfASend_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<Reply>("sendReply");
        QTest::addColumn<Reply>("refreshReply");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("notice");
        const Reply ok = Reply::success(QVariantMap{{"result", "1"}});
        const Reply refused = Reply::failure(3, "拒绝");
        // updates is a number where a list belongs: the refresh itself succeeds, but its rows
        // cannot be stored.
        const Reply badRows = Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "9"}, {"updates", 5}}}});
        // In each row either the alert or the notice text is filled, and that decides which half
        // of the test runs. When the send fails, the refresh reply is just a filler, since no
        // refresh is asked for.
        QTest::newRow("create refused") << "" << refused << ok << "创建失败！拒绝" << "";
        QTest::newRow("add refused") << "usergrp_98" << refused << ok << "添加群成员失败！拒绝" << "";
        // Sent, and no answer came: not known, and the picking stays as it is.
        const QString unknown = QStringLiteral("网络超时，请稍后查看结果");
        QTest::newRow("create lost") << "" << Reply::drop() << ok << unknown << "";
        QTest::newRow("add lost") << "usergrp_98" << Reply::drop() << ok << unknown << "";
        // The send went through and only the local copy is behind, so the user gets a notice that
        // says so and no failure alert.
        QTest::newRow("create, refresh refused") << "" << ok << refused << "" << "创建群组成功：服务器同步失败！";
        QTest::newRow("add, refresh refused") << "usergrp_98" << ok << refused << "" << "添加群成员成功：服务器同步失败！";
        QTest::newRow("create, rows not stored") << "" << ok << badRows << "" << "创建群组成功:本地更新失败！";
    }
    void outcomesOfASend()
    {
        QFETCH(QString, group);
        QFETCH(Reply, sendReply);
        QFETCH(Reply, refreshReply);
        QFETCH(QString, alert);
        QFETCH(QString, notice);
        const QString command = group.isEmpty() ? QStringLiteral("createGrp") : QStringLiteral("addGrpMember");
        // Both replies are in place before the picker opens, so that they are ready when the
        // button is pressed.
        server.setReply(command, sendReply);
        server.setReply("refreshAdBook", refreshReply);
        openPicker(group.isEmpty() ? std::nullopt : std::optional<QString>(group));
        tick("p_zhang");
        tick("p_li");
        QTest::mousePress(screen->rightBtn(), Qt::LeftButton);
        QTest::mouseRelease(screen->rightBtn(), Qt::LeftButton);
        AlertView::visibleAlerts().first()->pressButtonAtIndex(1);
        // The send did not succeed: an alert with a choice to leave or stay, and no refresh.
        if (!alert.isEmpty()) {
            QTRY_VERIFY(ScreenFixture::alertWith(alert));
            AlertView *shown = ScreenFixture::alertWith(alert);
            QCOMPARE(shown->title(), QStringLiteral("提示"));
            QCOMPARE(shown->buttonTitles(), QStringList({"返回上一级", "确定"}));
            // "确定" stays, with the picks as they were: the user's own id was never one of them.
            shown->pressButtonAtIndex(1);
            QVERIFY(picker);
            QCOMPARE(screen->selectedContact(), QStringList({"p_zhang", "p_li"}));
            QCOMPARE(screen->rightBtn()->text(), QStringLiteral("完成"));
            // The own id went out with the request, but its row must not look picked afterwards.
            QCOMPARE(markOf(kMe), ImageNamed::image("contact_unselect"));
            QCOMPARE(server.count("refreshAdBook"), 0);
            return;
        }
        // Two replies have to come back before the notice shows, so it is waited for. The picker
        // stays open in this case.
        QTRY_VERIFY(ScreenFixture::notices(screen).contains(notice));
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        QVERIFY(picker);
    }

    void unknownUnitShowsNothing()
    {
        // An id without a row in the store. It is set before the picker is made, because the
        // screen takes its first unit from there. Title, sections and index letters all have to
        // end up empty.
        ScreenFixture::setGlobal("USER_ORGID", "no_such_unit");
        openPicker();
        QCOMPARE(shownText(screen->labelTitle()), QString());
        QCOMPARE(screen->addressTableview()->numberOfSections(), 0);
        QVERIFY(screen->addressTableview()->sectionIndexTitles().isEmpty());
    }
};

// The class is declared in this .cpp and has Q_OBJECT, so its moc output is included below, after
// the full declaration. Without that include the program would not link.
QTEST_MAIN(TestUnitPicking)
#include "tst_unitpicking.moc"
