// The member picking on a fixture directory against the campus-server double:
// the completion run from each of its four screens (the count limits, "userIds",
// the alerts and their buttons, a refresh that fails after an accepted "createGrp",
// the returns to the form and to the group screen), the unit chooser (index, hidden
// inactive people, a filter taken literally, ticks shared with the other screens),
// the member search, the group chooser, the member picker's sections, headers and
// strip of picks, and one whole picking that founds a discussion group.


#include "contacts/ShowStudentViewController.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageSession.h"
#include "data/store/MessageSessionDao.h"
#include "data/TabRefresh.h"
#include "groups/CreateGroupViewController.h"
#include "groups/GroupInfoViewController.h"
#include "groups/SearchGrpMemberViewController.h"
#include "groups/selectGroupViewController.h"
#include "groups/selectMemberViewController.h"
#include "groups/selectTableViewController.h"
#include "platform/ImageView.h"
#include "platform/ScrollView.h"
#include "platform/SearchBar.h"
#include "platform/ViewTags.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/members/GroupTableViewCell.h"
#include "widgets/members/PickerCompletion.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// The signed-in user of all tests here. The same id is filed as a person in the directory, marks
// the groups the user created, and closes each "userIds" list.
const QString kMe = QStringLiteral("u_me");

// The common shape of a directory row. Key and id are separate because one person can be filed
// under several parents: the id repeats, the key must not.
QVariantMap row(const QString &pk, const QString &id, const QString &name, const QString &parent,
                const QString &type, const QString &qp, const QString &head, const QString &dept = QString())
{
    return {{"PK_ID", pk}, {"ID", id}, {"NAME", name}, {"REF_ID", parent}, {"TYPE", type}, {"OPERATE", "U"},
            {"QP", qp}, {"HEAD_IMG", head}, {"DEPT", dept}};
}

// A unit is filed once, so its id serves as its key.
QVariantMap unit(const QString &id, const QString &name, const QString &parent, const QString &qp)
{
    return row(id, id, name, parent, "O", qp, QString());
}

// The key is made from parent and id: "dept_a_p_zhang" and "Friend_p_zhang" are two rows of one
// person. Tests that tick somebody in one list and look in another depend on this.
QVariantMap person(const QString &id, const QString &name, const QString &parent, const QString &qp,
                   const QString &dept = QStringLiteral("计算机学院"))
{
    // p_wang alone gets the default picture. That sets him apart from the others as the inactive
    // person whom unitChooserHidesInactive() expects to vanish.
    const QString head = id == QLatin1String("p_wang") ? QStringLiteral("/head/defaultheadimg.png")
                                                        : QStringLiteral("/head/%1.png").arg(id);
    return row(parent + "_" + id, id, name, parent, "T", qp, head, dept);
}

// Groups are "O" rows like units, told apart by ORG_TYPE. HAS_CHILD "1" puts a group among the
// managed ones and "0" among the joined ones; another value, such as the "2" of grp_x, belongs to
// neither list.
QVariantMap group(const QString &id, const QString &name, const QString &kind, const QString &hasChild)
{
    QVariantMap g = row(id, id, name, "usergrp", "O", id, "/head/" + id + ".png");
    g.insert("ORG_TYPE", kind);
    g.insert("HAS_CHILD", hasChild);
    // The user is the creator just where the group counts as managed; the others belong to p_li.
    g.insert("CREATE_USER", hasChild == QLatin1String("1") ? kMe : QStringLiteral("p_li"));
    return g;
}

// Plain UTF-8 literals, so the table needs no QString built at start-up; nameOf() and qpOf()
// convert them with fromUtf8.
struct Person
{
    const char *id, *name, *qp;
};
// Chosen for their edges: "Zoe" and "zeyu" give index keys in both cases, p_none has no QP at all,
// and three names contain a percent sign, an underscore or a quote for the filter tests. The order
// counts too, since the strip test takes the first six.
const Person kPeople[] = {
    {"p_zhang", "张三", "zhangsan"}, {"p_li", "李四", "lisi"},          {"p_zoe", "Zoe", "Zoe"},
    {"p_zed", "泽宇", "zeyu"},       {"p_none", "无拼音", ""},          {"p_wang", "王五", "wangwu"},
    {"p_pct", "百分之%百", "baifen"}, {"p_und", "下_划线", "xiahuaxian"}, {"p_quote", "O'Brien", "obrien"},
    {"p_stu", "学生甲", "xueshengjia"}, {"u_me", "我自己", "wozi"},
};

// An unknown id comes back as its own name, so made-up people such as "u7" need no entry in the
// table.
QString nameOf(const QString &id)
{
    for (const Person &p : kPeople)
        if (id == QLatin1String(p.id))
            return QString::fromUtf8(p.name);
    return id;
}

// The match is by id, so the empty QP of p_none is returned as it is and not replaced by the id.
QString qpOf(const QString &id)
{
    for (const Person &p : kPeople)
        if (id == QLatin1String(p.id))
            return QString::fromUtf8(p.qp);
    return id;
}

// dept_a holds every person and a sub-unit; the relation lists, groups and discussion
// groups file some of them again, so 张三 has five parents.
QVariantList fixtureRows(bool groups = true, bool chats = true)
{
    // Three levels: root above dept_a above sub_a. The sub-unit lets the unit chooser show a unit
    // among its people.
    QVariantList rows{unit("root", "星园大学", "0", "xingyuan"), unit("dept_a", "计算机学院", "root", "jisuanji"),
                      unit("sub_a", "软件教研室", "dept_a", "ruanjian")};
    for (const Person &p : kPeople)
        rows.append(person(p.id, p.name, "dept_a", p.qp));
    // Files known people once more under another parent. Name and QP stay the same, while key and
    // department change with the list.
    const auto file = [&rows](const QString &parent, const QStringList &ids, const QString &dept) {
        for (const QString &id : ids)
            rows.append(person(id, nameOf(id), parent, qpOf(id), dept));
    };
    file("Friend", {"p_zhang", "p_li"}, "我的好友");
    // Contains p_wang, so this list shows three people, or two once inactive ones are hidden.
    file("Classmate", {"p_zhang", "p_zoe", "p_wang"}, "我的同学");
    file("InstruStudent", {"p_stu"}, "软件工程");
    if (groups) {
        // One managed, one joined and one that is neither, so a chooser that showed unknown kinds
        // would be caught.
        rows << group("grp_m", "项目组", "Group", "1") << group("grp_j", "读书会", "Group", "0")
             << group("grp_x", "奇怪群", "Group", "2");
        file("grp_m", {"p_zhang", "p_li", "u_me"}, "项目组");
        file("grp_j", {"p_li", "p_zoe"}, "读书会");
    }
    // The two flags are separate because the picker's sections and captions depend on which kinds
    // of group exist.
    if (chats) {
        rows << group("chat_m", "周末讨论", "Chat", "1") << group("chat_j", "午饭小分队", "Chat", "0");
        // chat_j stays without members; it is needed as a row in the lists, not to be opened.
        file("chat_m", {"p_zhang", "p_wang"}, "周末讨论");
    }
    return rows;
}

// Builds the key as person() does, so contactOf("p_zhang", "Friend") stands for that person ticked
// in the friends list. The parent matters where a test shows that selections go by ID and not by
// key.
Contact contactOf(const QString &id, const QString &parent = QStringLiteral("dept_a"))
{
    Contact c;
    c.setMID(id);
    c.setMNAME(nameOf(id));
    c.setMPK_ID(parent + "_" + id);
    return c;
}

// Keeps the order, which the tests compare as the order of picking. A contact without an ID gives
// an empty string, so positions do not shift.
QStringList idsOf(const QList<Contact> &contacts)
{
    QStringList ids;
    for (const Contact &c : contacts)
        ids.append(c.mID().value_or(QString()));
    return ids;
}

// Accepts null, because completion() may ask after the screen has been destroyed.
UnitView *stripOf(QWidget *screen)
{
    return screen ? screen->findChild<UnitView *>() : nullptr;
}

// The ids in the order the strip shows them, read from its cells and not from the selection, so
// the tests can compare the two. A screen without a strip gives the same empty list as an empty
// strip.
QStringList stripIds(QWidget *screen)
{
    QStringList ids;
    if (UnitView *strip = stripOf(screen))
        for (UnitCell *cell : strip->unitList())
            ids.append(cell->contact() ? cell->contact()->mID().value_or(QString()) : QString());
    return ids;
}

// The row of the table showing that contact, brought into sight.
selectMemberTableViewCell *rowFor(TableView *table, const QString &id, IndexPath *at = nullptr)
{
    // Goes through sections and rows in order and stops at the first match. Each row is scrolled
    // into view before its cell is asked for, so the search moves the table as a side effect; a
    // cell fetched earlier may have been reused by then and should be fetched again.
    for (int s = 0; s < table->numberOfSections(); ++s) {
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
            table->scrollToRowAtIndexPath({s, r}, TableView::PositionMiddle, false);
            auto *cell = qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({s, r}));
            if (cell && cell->contact().mID() == id) {
                // Written on success alone; after a failed search the caller's path still holds
                // its old value.
                if (at)
                    *at = {s, r};
                return cell;
            }
        }
    }
    return nullptr;
}

// The answer of a directory refresh. The updates are a QVariant so that a map can be passed where
// a list belongs, which is how completion() provokes a storing failure.
QVariantMap txl(const QVariant &updates)
{
    return {{"txl", QVariantMap{{"version", "9"}, {"updates", updates}}}};
}
} // namespace

// The four picking screens share one selection object and one way of finishing. Most tests open a
// screen with open(), change the ticks through its widgets and compare the selection, the strip
// and the rows, which have to agree after each step.
class TestMemberChoosing : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    // One server for all tests, so init() has to take back the replies that a test has set.
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;

    // A screen of the picking on the main stack, above the opener when one is named.
    BaseViewController *open(const QString &which, const QString &createType, const MemberSelection::Shared &set,
                             const QString &opener = QString())
    {
        // An empty opener pushes nothing here, which gives the cases where the completion finds no
        // screen to return to.
        if (opener == QLatin1String("CreateGroupViewController"))
            stack->push(new CreateGroupViewController);
        else if (opener == QLatin1String("GroupInfoViewController"))
            stack->push(new GroupInfoViewController);
        stack->push(new BaseViewController); // a screen between the opener and the picking
        BaseViewController *screen = nullptr;
        if (which == QLatin1String("member picker")) {
            auto *s = new selectMemberViewController;
            s->setSelectedContact(set);
            s->setCreateType(createType);
            screen = s;
        } else if (which == QLatin1String("group chooser")) {
            auto *s = new selectGroupViewController;
            s->setGroupType("Group");
            s->setSelectedContact(set);
            s->setCreateType(createType);
            screen = s;
        } else if (which == QLatin1String("unit chooser")) {
            auto *s = new selectTableViewController;
            // Reads the unit from the store without checking the result, so this branch depends on
            // the dept_a row that init() wrote.
            s->setCurOrgContact(*ContactDao::getContactById("dept_a"));
            s->setSelectedContact(set);
            s->setCreateType(createType);
            screen = s;
        } else {
            // Any other name ends up here, not just "member search", so a misspelt name opens the
            // search.
            auto *s = new SearchGrpMemberViewController;
            s->setSelectedContact(set);
            s->setCreateType(createType);
            screen = s;
        }
        // Selection and create type are set before the push, so they are in place when the screen
        // first shows. The stack owns the screen; callers cast the returned pointer to the class
        // that belongs to the name they passed.
        stack->push(screen);
        return screen;
    }

    // The Done button carries the same tag on all four screens, which lets completion() press it
    // without knowing the class.
    static QPushButton *doneOf(QWidget *screen)
    {
        return qobject_cast<QPushButton *>(ViewTags::viewWithTag(screen, UnitView::kDoneButtonTag));
    }

    // Presses a section's header button as a user would; a second call for the same key collapses
    // the section again. The section is looked up by key because its number shifts when the
    // directory has no groups or discussion groups.
    void expand(selectMemberViewController *picker, const QString &key)
    {
        for (int s = 0; s < picker->alldata().size(); ++s) {
            if (picker->alldata().at(s).CellKey == key) {
                // Headers of the last reload are gone before the user can touch them.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // A header's button can be found by tag just while the table has built that
                // header, so the section is brought into view first.
                picker->tabContacts()->scrollToSection(s, false);
                auto *button = qobject_cast<QPushButton *>(
                    ViewTags::viewWithTag(picker->tabContacts(), selectMemberViewController::kHeaderButtonTag + s));
                // A failure returns from this helper alone: it is recorded, yet the calling test
                // runs on to its next line.
                QVERIFY2(button, qPrintable(key));
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        QFAIL(qPrintable("no section " + key));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
    }

    void init()
    {
        ScreenFixture::freshStart(server, kMe);
        // The directory is in place before any screen opens. pickerSections() stores a smaller one
        // over it before it opens its picker.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(fixtureRows(), true));
        // Two sessions fill the picker's recent contacts. Both people are friends as well, so they
        // appear in more than one section.
        for (const char *id : {"p_li", "p_zhang"}) {
            MessageSession session;
            session.initWithData("p2p_" + QString::fromLatin1(id), "p2p", QString::fromLatin1(id), nameOf(id), "你好",
                                 "/head/session.png", "1", QDateTime::currentDateTime(), std::nullopt);
            QVERIFY(MessageSessionDao::updateMessageSession(session));
        }
        // The server outlives each test, so a refusal or a dropped answer left over here would
        // decide the outcome of the next one.
        for (const char *command : {"createGrp", "refreshAdBook"})
            server.clearReply(QLatin1String(command));
        // The flag is shared by the whole process; many tests check that it is raised, which means
        // something only if it was down before.
        TabRefresh::setNeeded(false);
        stack = std::make_unique<ScreenFixture::Stack>();
    }

    // Drops the screens before the next init() resets the server and the directory beneath them.
    void cleanup() { stack.reset(); }

    // ---- the completion, from each screen of the picking -----------------------------

    void completion_data()
    {
        // The first column is filled by the helper further down; the other eleven are given in
        // each row.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("createType");
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("opener");    // the screen below the picking, if any
        QTest::addColumn<QString>("createGrp"); // "ok", "refused", "lost" (sent, no answer came)
        QTest::addColumn<QString>("refresh");   // "ok", "refused", "bad rows"
        // On the founding alerts button 0 goes back to the root and raises the refresh flag, also
        // after a refusal, while button 1 stays on the picking screen.
        QTest::addColumn<int>("button");        // pressed on the alert; -1 none
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("top");       // "chooser", "root" or a class name
        QTest::addColumn<bool>("refreshFlag");

        const QString chat = PickerCompletion::kCreateChat;
        const QString limit = QStringLiteral("添加的成员人数不能小于2人和大于200人");
        // Thirteen cases for each of four screens, 52 rows in all: the finishing has to behave
        // alike wherever Done is pressed.
        for (const char *screen : {"member picker", "group chooser", "unit chooser", "member search"}) {
            // Names the row, fills in the screen column and returns the row, so the values
            // streamed after the call go into the remaining columns.
            const auto add = [screen](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(screen), QString::fromUtf8(name))))
                       << QString::fromLatin1(screen);
            };
            // Too few: a notice on the screen, no alert and no request.
            add("1 picked") << chat << 1 << "" << "" << "" << -1 << limit << "" << false << "chooser" << false;
            add("2 picked, created") << chat << 2 << "" << "ok" << "ok" << 0 << "" << "创建成功！" << true << "root"
                                       << true;
            add("200 picked, refused, 确定") << chat << 200 << "" << "refused" << "" << 1 << "" << "创建失败！" << true
                                              << "chooser" << false;
            add("201 picked") << chat << 201 << "" << "" << "" << -1 << limit << "" << false << "chooser" << false;
            // Going back after a refusal also leaves the picking and marks the tabs for reloading,
            // although no group was made.
            add("refused, 返回上一级") << chat << 2 << "" << "refused" << "" << 0 << "" << "创建失败！" << true << "root"
                                        << true;
            // The alert column holds the first alert, shown while the outcome is still unknown;
            // the test later waits for the one that replaces it.
            add("lost, 确定") << chat << 2 << "" << "lost" << "ok" << 1 << "" << "网络超时，请稍后查看结果" << true
                               << "chooser" << false;
            // The server has accepted the group, so the success alert still appears. The failed
            // refresh is told separately by the notice.
            add("created, refresh refused") << chat << 2 << "" << "ok" << "refused" << 0
                                             << "创建讨论组成功：服务器同步失败！" << "创建成功！" << true << "root" << true;
            add("created, rows not stored") << chat << 2 << "" << "ok" << "bad rows" << 0
                                             << "创建讨论组成功:本地更新失败！" << "创建成功！" << true << "root" << true;
            // A single pick is enough here: the limit of 2 to 200 belongs to founding a discussion
            // group. The create group form receives the shared selection and nothing is sent.
            add("CREATEGROUP, back to the form") << PickerCompletion::kCreateGroup << 1 << "CreateGroupViewController"
                                                  << "" << "" << -1 << "" << "" << false
                                                  << "CreateGroupViewController" << false;
            // With no form in the stack, Done leaves everything as it is, even with an empty
            // selection.
            add("CREATEGROUP, no form") << PickerCompletion::kCreateGroup << 0 << "" << "" << "" << -1 << "" << ""
                                         << false << "chooser" << false;
            add("ADDGROUP, back to the group screen") << PickerCompletion::kAddGroup << 3 << "GroupInfoViewController"
                                                      << "" << "" << -1 << "" << "" << false
                                                      << "GroupInfoViewController" << false;
            add("ADDGROUP, no group screen") << PickerCompletion::kAddGroup << 3 << "" << "" << "" << -1 << "" << ""
                                              << false << "chooser" << false;
            // Without a create type Done has no outcome: no notice, no request, no change of
            // screen.
            add("no create type") << QString() << 2 << "" << "" << "" << -1 << "" << "" << false << "chooser" << false;
        }
    }

    // Opens one screen with a ready selection, presses Done and follows the outcome: first what is
    // shown, then what was sent, then the alert's button and the screen it leads to.
    void completion()
    {
        QFETCH(QString, screen);
        QFETCH(QString, createType);
        QFETCH(int, picked);
        QFETCH(QString, opener);
        QFETCH(QString, createGrp);
        QFETCH(QString, refresh);
        QFETCH(int, button);
        QFETCH(QString, notice);
        QFETCH(QString, alert);
        QFETCH(bool, sent);
        QFETCH(QString, top);
        QFETCH(bool, refreshFlag);

        // Rows that send nothing leave this column empty, and no reply is set for them.
        if (createGrp == QLatin1String("ok"))
            server.setReply("createGrp", Reply::success(QVariantMap{{"result", "1"}, {"groupId", "chat_new"}}));
        else if (createGrp == QLatin1String("refused"))
            server.setReply("createGrp", Reply::failure(2, "创建失败"));
        else if (createGrp == QLatin1String("lost"))
            server.setReply("createGrp", Reply::drop());
        // A founding whose answer is lost is found out by reads two transfer timeouts
        // after it went: short ones here, and soon asked again.
        std::optional<ScreenFixture::LostAnswers> lostAnswers;
        // Emplaced just for the lost case but declared outside the condition, so the changed
        // timing lasts to the end of the test.
        if (createGrp == QLatin1String("lost"))
            lostAnswers.emplace(300, 20, 40);
        if (refresh == QLatin1String("ok"))
            server.setReply("refreshAdBook", Reply::success(txl(QVariantList())));
        else if (refresh == QLatin1String("refused"))
            server.setReply("refreshAdBook", Reply::failure(2, "服务器忙"));
        else if (refresh == QLatin1String("bad rows"))
            server.setReply("refreshAdBook", Reply::success(txl(QVariantMap{{"x", 1}})));

        auto set = MemberSelection::make();
        // Ids u0, u1 and so on are not in the directory, so up to 201 picks need no stored people.
        for (int i = 0; i < picked; ++i)
            set->insert(contactOf(QStringLiteral("u%1").arg(i)));
        // Going back to the root or to the opener can destroy this screen while the test still
        // refers to it. The guard turns null then, where a plain pointer would dangle.
        QPointer<BaseViewController> chooser = open(screen, createType, set, opener);
        // Taken before Done is pressed, so that a case that stays can prove nothing was pushed or
        // popped.
        const int depth = int(stack->nav()->viewControllers().size());
        QTRY_VERIFY(chooser->isVisible());
        // The strip has to show picks made before the screen opened, in the order they were
        // picked.
        QCOMPARE(stripIds(chooser), idsOf(set->contacts()));

        QTest::mouseClick(doneOf(chooser), Qt::LeftButton);
        if (!alert.isEmpty()) {
            QTRY_VERIFY(ScreenFixture::alertWith(alert));
            QCOMPARE(ScreenFixture::alertWith(alert)->title(), QStringLiteral("提示"));
        }
        // Waits for the follow-up requests as well, so the counts below are final and no late
        // notice is missed.
        ScreenFixture::settle(server);
        QCOMPARE(ScreenFixture::notices(chooser), notice.isEmpty() ? QStringList() : QStringList{notice});
        // The member search's notice stands without the warning icon.
        for (NoticeOverlay *shown : chooser ? NoticeOverlay::noticesInView(chooser) : QList<NoticeOverlay *>())
            QCOMPARE(shown->imageName(),
                     screen == QLatin1String("member search") ? QString() : QStringLiteral("icon_warning"));
        // One press sends one founding; the repeat that follows a lost answer is counted further
        // down.
        QCOMPARE(server.count("createGrp"), sent ? 1 : 0);
        const bool lost = createGrp == QLatin1String("lost");
        if (sent) {
            const QVariantMap params = server.requests("createGrp").first().data;
            QStringList expected;
            // The newest pick goes first and the user last: two picks give "u1,u0,u_me," with the
            // trailing comma.
            for (int i = picked - 1; i >= 0; --i)
                expected.append(QStringLiteral("u%1").arg(i));
            expected.append(kMe);
            QCOMPARE(params.value("userIds").toString(), expected.join(',') + ',');
            QCOMPARE(params.value("groupType").toString(), QStringLiteral("3"));
            // The parameters must be present although empty. Comparing the values alone would not
            // tell, since a missing key reads as an empty string too.
            for (const char *key : {"groupName", "groupTags", "toMountGroupId"})
                QVERIFY(params.contains(QLatin1String(key)) && params.value(QLatin1String(key)).toString().isEmpty());
            // After a founding whose answer never came, the answer of the settle sets off
            // the refresh owed.
            if (lost)
                QTRY_VERIFY(server.count("refreshAdBook") >= 1);
            else
                QTRY_COMPARE(server.count("refreshAdBook"), createGrp == QLatin1String("refused") ? 0 : 1);
        }
        if (lost) {
            // A refresh two timeouts later finds it not made: it goes once more, is lost
            // again and found not made again, which is said in the place of the alert
            // that said it was not known.
            alert = QStringLiteral("创建失败！");
            // Gets ten seconds in place of the usual five, because two rounds of timeout and
            // refresh have to pass first.
            QTRY_VERIFY_WITH_TIMEOUT(ScreenFixture::alertWith(alert), 10000);
            // The second alert replaces the first; two stacked alerts would leave one behind after
            // the button press.
            QCOMPARE(AlertView::visibleAlerts().size(), 1);
            // The original request and its one repeat.
            QCOMPARE(server.count("createGrp"), 2);
        }
        if (button >= 0)
            ScreenFixture::alertWith(alert)->pressButtonAtIndex(button);

        if (top == QLatin1String("root")) {
            // The root is the plain screen that open() pushed first, since the rows ending here
            // name no opener.
            QCOMPARE(stack->nav()->viewControllers().size(), 1);
        } else if (top == QLatin1String("chooser")) {
            QCOMPARE(stack->top(), chooser.data());
            QCOMPARE(int(stack->nav()->viewControllers().size()), depth);
            QCOMPARE(stripIds(chooser), idsOf(set->contacts()));
        } else {
            // The form or the group screen lies two levels down, so this return skips the screen
            // in between.
            QTRY_COMPARE(stack->topClass(), top);
        }
        // The selection belongs to the caller, so even a successful founding leaves it filled.
        QCOMPARE(set->size(), picked); // no outcome changes the selection
        QCOMPARE(TabRefresh::needed(), refreshFlag);
    }

    // ---- the unit chooser ---------------------------------------------------------------

    void unitChooserIndex()
    {
        // The cast matches the name passed to open(); the two must be changed together.
        auto *chooser = static_cast<selectTableViewController *>(open("unit chooser", "CREATECHAT", MemberSelection::make()));
        QTRY_VERIFY(chooser->isVisible());
        QCOMPARE(chooser->labelTitle()->text(), QStringLiteral("计算机学院"));
        const QStringList keys = chooser->keySortList();
        QCOMPARE(keys.first(), QStringLiteral("#"));
        // Keys keep their case: "Zoe" is filed under "Z" and "zeyu" under "z", with the capital
        // first. The "#" section stands before both.
        QVERIFY(keys.indexOf("Z") >= 0 && keys.indexOf("Z") < keys.indexOf("z"));
        // Titles and sections are matched by position, so the table needs as many sections as
        // there are keys and in the same order.
        QCOMPARE(chooser->tabMember()->sectionIndexTitles(), keys);
        QCOMPARE(chooser->tabMember()->numberOfSections(), keys.size());
        // The unit's sub-unit is a row like the people, and can be ticked; so can the
        // user's own row.
        IndexPath at;
        QVERIFY(rowFor(chooser->tabMember(), "sub_a", &at));
        chooser->tabMember()->tapRowAtIndexPath(at);
        QVERIFY(rowFor(chooser->tabMember(), kMe, &at));
        chooser->tabMember()->tapRowAtIndexPath(at);
        // Ticking order, not table order, decides the order of the strip.
        QCOMPARE(stripIds(chooser), (QStringList{"sub_a", kMe}));
        // A filter that matches nobody leaves no section and no index.
        ScreenFixture::typeInto(chooser->searchMember()->textField(), "zzz");
        // Sections are built from the filtered rows, so an empty result removes them and does not
        // leave empty ones behind.
        QCOMPARE(chooser->tabMember()->numberOfSections(), 0);
        QVERIFY(chooser->tabMember()->sectionIndexTitles().isEmpty());
    }

    void unitChooserHidesInactive_data()
    {
        // A QVariant, so that an absent setting can be told from a text.
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<bool>("shown");
        QTest::newRow("never set") << QVariant() << true;
        QTest::newRow("OFF") << QVariant("OFF") << false;
        // The comparison is exact: lower case "off" hides nobody.
        QTest::newRow("off") << QVariant("off") << true;
        QTest::newRow("ON") << QVariant("ON") << true;
    }

    void unitChooserHidesInactive()
    {
        QFETCH(QVariant, setting);
        QFETCH(bool, shown);
        // Written before the screens open, because they read it when they build their lists.
        ScreenFixture::setGlobal("IS_SHOW_UNACTIVE_USER", setting);
        auto *chooser = static_cast<selectTableViewController *>(open("unit chooser", "CREATECHAT", MemberSelection::make()));
        QTRY_VERIFY(chooser->isVisible());
        QCOMPARE(bool(rowFor(chooser->tabMember(), "p_wang")), shown);
        // An active person has to stay in any case, or an empty list would pass for correct
        // hiding.
        QVERIFY(rowFor(chooser->tabMember(), "p_li"));
        // The member picker's lists follow it too.
        stack->push(new selectMemberViewController);
        auto *picker = static_cast<selectMemberViewController *>(stack->top());
        QTRY_VERIFY(picker->isVisible());
        // With the full fixture the order is Group, Chat, RecentlyContact, Friend, Classmate, so
        // index 4 is the list that contains p_wang.
        QCOMPARE(picker->alldata().at(4).CellKey, QStringLiteral("Classmate"));
        // 张三, Zoe and 王五; without the inactive 王五 two remain.
        QCOMPARE(picker->alldata().at(4).Celllist.size(), shown ? 3 : 2);
        picker->btnBack();
        QTRY_COMPARE(stack->top(), chooser);
        ScreenFixture::typeInto(chooser->searchMember()->textField(), "王");
        // Typing a name must not bring a hidden person back: the filter works on what the setting
        // has left.
        QCOMPARE(chooser->index().rowCount(), shown ? 1 : 0);
        // The member search follows the same setting.
        const auto found = SearchGrpMemberViewController::searchGroupList("王五");
        // Counts sections, not people: when the one match is hidden, the section disappears with
        // it.
        QCOMPARE(found.size(), shown ? 1 : 0);
    }

    // In an SQL LIKE pattern "%" and "_" are wildcards and would match nearly everybody, while a
    // bare quote would end the string. Each row therefore expects one person, the one whose name
    // contains that character.
    void unitChooserFilterIsLiteral_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        QTest::newRow("quote") << "'" << "p_quote";
        QTest::newRow("percent") << "%" << "p_pct";
        QTest::newRow("underscore") << "_" << "p_und";
        // Matches inside "O'Brien", so the filter looks anywhere in the name and ignores case.
        QTest::newRow("letters in another case") << "bRIEN" << "p_quote";
    }

    void unitChooserFilterIsLiteral()
    {
        QFETCH(QString, text);
        QFETCH(QString, id);
        auto *chooser = static_cast<selectTableViewController *>(open("unit chooser", "CREATECHAT", MemberSelection::make()));
        QTRY_VERIFY(chooser->isVisible());
        ScreenFixture::typeInto(chooser->searchMember()->textField(), text);
        QCOMPARE(chooser->searchMember()->text(), text);
        QCOMPARE(idsOf(chooser->index().rowsOfSection(0)), QStringList{id});
        // Together with the line above, this shows that the match is the whole result and not just
        // the first section of it.
        QCOMPARE(chooser->index().rowCount(), 1);
        // The member search runs a query of its own, so it has to treat the same characters
        // literally too.
        const auto found = SearchGrpMemberViewController::searchGroupList(text);
        QCOMPARE(found.size(), 1);
        QCOMPARE(idsOf(found.first().list), QStringList{id});
    }

    // Ticks come in from other lists, change here and go back, all through the one shared set.
    // After each change the set, the strip and the row are compared.
    void unitChooserSharesTheSelection()
    {
        auto set = MemberSelection::make();
        set->insert(contactOf("p_zhang", "Friend")); // ticked on the picker, under "我的好友"
        set->insert(contactOf("p_zoe", "Classmate"));
        auto *chooser = static_cast<selectTableViewController *>(open("unit chooser", "CREATECHAT", set));
        QTRY_VERIFY(chooser->isVisible());
        QCOMPARE(stripIds(chooser), (QStringList{"p_zhang", "p_zoe"}));
        IndexPath at;
        // The pick has the key "Friend_p_zhang" and this row "dept_a_p_zhang"; the tick appears
        // because people are matched by ID.
        QVERIFY(rowFor(chooser->tabMember(), "p_zhang", &at)->isContactSelected());
        QVERIFY(!rowFor(chooser->tabMember(), "p_li")->isContactSelected());

        // Unticked here: gone from the set and the strip; ticked again: last in both.
        chooser->tabMember()->tapRowAtIndexPath(at);
        QVERIFY(!set->containsId("p_zhang"));
        QCOMPARE(stripIds(chooser), QStringList{"p_zoe"});
        // The row is looked up again, because scrolling for it may have put another cell in its
        // place; the path is refreshed for the next tap.
        QVERIFY(!rowFor(chooser->tabMember(), "p_zhang", &at)->isContactSelected());
        chooser->tabMember()->tapRowAtIndexPath(at);
        // A person ticked again moves to the end and does not return to the old place.
        QCOMPARE(idsOf(set->contacts()), (QStringList{"p_zoe", "p_zhang"}));
        QCOMPARE(stripIds(chooser), (QStringList{"p_zoe", "p_zhang"}));
        QVERIFY(rowFor(chooser->tabMember(), "p_zhang")->isContactSelected());

        // A touch on a strip cell unticks the row.
        QTest::mouseClick(stripOf(chooser)->unitList().first(), Qt::LeftButton);
        QCOMPARE(idsOf(set->contacts()), QStringList{"p_zhang"});
        QCOMPARE(stripIds(chooser), QStringList{"p_zhang"});
        QVERIFY(!rowFor(chooser->tabMember(), "p_zoe")->isContactSelected());

        // Back keeps the ticks and has the tabs reload later.
        QTest::mouseClick(chooser->titlebar()->findChild<QPushButton *>(), Qt::LeftButton);
        QTRY_VERIFY(stack->top() != chooser);
        // Leaving the chooser raises the flag by itself; nothing has been founded here.
        QVERIFY(TabRefresh::needed());
        QCOMPARE(idsOf(set->contacts()), QStringList{"p_zhang"});
    }

    // ---- the member search ---------------------------------------------------------------

    void searchSections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("people");
        QTest::addColumn<QStringList>("units");
        QTest::newRow("empty") << "" << QStringList() << QStringList() << QStringList();
        QTest::newRow("nothing") << "不存在" << QStringList() << QStringList() << QStringList();
        // The person is stored under dept_a, Friend, Classmate, grp_m and chat_m, yet must be
        // listed once.
        QTest::newRow("a person under five parents")
            << "张三" << QStringList{"用户"} << QStringList{"p_zhang"} << QStringList();
        // With no people found, the unit section comes first and there is no empty one above it.
        QTest::newRow("units only") << "讨论" << QStringList{"群组"} << QStringList() << QStringList{"chat_m"};
        // One syllable that occurs in a person's name and in the names of two units, so both
        // sections appear. The units are given in sorted order, as the test sorts what it finds.
        QTest::newRow("people, then units")
            << "学" << QStringList{"用户", "群组"} << QStringList{"p_stu"} << QStringList{"dept_a", "root"};
    }

    void searchSections()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, people);
        QFETCH(QStringList, units);
        auto *search = static_cast<SearchGrpMemberViewController *>(open("member search", "CREATECHAT", MemberSelection::make()));
        QTRY_VERIFY(search->isVisible());
        QCOMPARE(search->tablegrpmember()->numberOfSections(), 0);
        // For the empty case a match is typed first: results have to be on screen before clearing
        // the field can show that they go away.
        ScreenFixture::typeInto(search->searchField(), text.isEmpty() ? QStringLiteral("张") : text);
        if (text.isEmpty())
            ScreenFixture::typeInto(search->searchField(), QString()); // typed, then cleared
        QStringList shownTitles;
        for (int s = 0; s < search->tablegrpmember()->numberOfSections(); ++s)
            shownTitles.append(search->titleForHeaderInSection(search->tablegrpmember(), s));
        QCOMPARE(shownTitles, titles);
        QStringList shownPeople, shownUnits;
        // Splits by the type of each contact and not by section, so the comparison also covers
        // what the sections contain.
        for (const auto &section : search->searchArr())
            for (const Contact &c : section.list)
                (c.mTYPE() == QStringLiteral("O") ? shownUnits : shownPeople).append(c.mID().value_or(QString()));
        shownUnits.sort();
        QCOMPARE(shownPeople, people);
        QCOMPARE(shownUnits, units);
        // Just the "people, then units" row goes further, since the layout checks need one cell of
        // each kind.
        if (people.isEmpty() || units.isEmpty())
            return;
        // A unit row has no radio and no detail, its picture in the radio's place; a
        // person row has both, also in a cell that showed a unit before.
        auto *unitRow = qobject_cast<selectMemberTableViewCell *>(search->tablegrpmember()->cellForRowAtIndexPath({1, 0}));
        QVERIFY(unitRow && !unitRow->checkBox()->isVisible() && !unitRow->detailLabel()->isVisible());
        // Without a radio the picture moves left to 14; in a person row it stands at 42.
        QCOMPARE(unitRow->headImage()->x(), 14);
        // Narrows the result to one person, so cells that have just shown units are filled again.
        ScreenFixture::typeInto(search->searchField(), "学生");
        auto *personRow = qobject_cast<selectMemberTableViewCell *>(search->tablegrpmember()->cellForRowAtIndexPath({0, 0}));
        QVERIFY(personRow->checkBox()->isVisible() && personRow->detailLabel()->isVisible());
        QCOMPARE(personRow->headImage()->x(), 42);
        QCOMPARE(shownText(personRow->detailLabel()), QStringLiteral("计算机学院"));
    }

    // A tap on a person ticks them, while a tap on a unit opens its members. The ticks made there
    // have to be back in the search's strip afterwards.
    void searchTicksAndOpensUnits()
    {
        auto set = MemberSelection::make();
        auto *search = static_cast<SearchGrpMemberViewController *>(open("member search", "CREATECHAT", set));
        QTRY_VERIFY(search->isVisible());
        ScreenFixture::typeInto(search->searchField(), "学");
        TableView *table = search->tablegrpmember();
        table->tapRowAtIndexPath({0, 0}); // 学生甲
        QCOMPARE(idsOf(set->contacts()), QStringList{"p_stu"});
        QCOMPARE(stripIds(search), QStringList{"p_stu"});
        QVERIFY(qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({0, 0}))->isContactSelected());

        // A unit opens the unit chooser on its members; it is not picked.
        const int unitRow = search->searchArr().at(1).list.first().mID() == QStringLiteral("dept_a") ? 0 : 1;
        table->tapRowAtIndexPath({1, unitRow});
        QTRY_COMPARE(stack->topClass(), QStringLiteral("selectTableViewController"));
        auto *chooser = static_cast<selectTableViewController *>(stack->top());
        QCOMPARE(chooser->curOrgContact().mID(), QStringLiteral("dept_a"));
        QCOMPARE(idsOf(set->contacts()), QStringList{"p_stu"});
        // The tick made in the search is already there, because both screens hold the same
        // selection.
        QVERIFY(rowFor(chooser->tabMember(), "p_stu")->isContactSelected());
        IndexPath at;
        QVERIFY(rowFor(chooser->tabMember(), "p_li", &at));
        chooser->tabMember()->tapRowAtIndexPath(at);
        chooser->btnBack();
        QTRY_COMPARE(stack->top(), search);
        // Back on the search: the strip shows the tick made in the chooser.
        QCOMPARE(stripIds(search), (QStringList{"p_stu", "p_li"}));

        // A strip touch unticks the row in sight.
        QTest::mouseClick(stripOf(search)->unitList().first(), Qt::LeftButton);
        QCOMPARE(idsOf(set->contacts()), QStringList{"p_li"});
        QVERIFY(!qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({0, 0}))->isContactSelected());

        // Back leaves the search with the selection kept.
        QTest::mouseClick(search->titlebar()->findChild<QPushButton *>(), Qt::LeftButton);
        QTRY_VERIFY(stack->top() != search);
        QCOMPARE(idsOf(set->contacts()), QStringList{"p_li"});
    }

    void searchDoneClosesTheKeyboardFirst()
    {
        auto set = MemberSelection::make();
        // One pick is below the limit, so Done gives a notice and leaves the search open for the
        // focus checks.
        set->insert(contactOf("p_li"));
        auto *search = static_cast<SearchGrpMemberViewController *>(open("member search", "CREATECHAT", set));
        QTRY_VERIFY(search->isVisible());
        ScreenFixture::typeInto(search->searchField(), "李");
        // Confirms the starting point: without the focus now, its loss after Done would prove
        // nothing.
        QVERIFY(search->searchField()->hasFocus());
        QTest::mouseClick(doneOf(search), Qt::LeftButton);
        QVERIFY(!search->searchField()->hasFocus());
        QCOMPARE(ScreenFixture::notices(search), QStringList{"添加的成员人数不能小于2人和大于200人"});
        // The return key closes the keyboard and keeps the text.
        ScreenFixture::typeInto(search->searchField(), "李\n");
        // The trailing line break of the typed text acts as the return key; it gives up the focus
        // and does not become part of the text.
        QVERIFY(!search->searchField()->hasFocus());
        QCOMPARE(search->searchField()->text(), QStringLiteral("李"));
    }

    // ---- the group chooser ---------------------------------------------------------------

    void groupChooserSections_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<qreal>("header");
        // Managed groups stand before joined ones, each list under a title 30 points high.
        QTest::newRow("groups") << "Group" << QStringList{"我管理的群", "我加入的群"} << QStringList{"grp_m", "grp_j"}
                                << 30.0;
        // The same two sections, but without titles and with headers of 0.1, so they look like one
        // continuous list.
        QTest::newRow("discussion groups, as one list") << "Chat" << QStringList{"", ""}
                                                         << QStringList{"chat_m", "chat_j"} << 0.1;
    }

    void groupChooserSections()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, groups);
        QFETCH(qreal, header);
        // Built by hand, because open() fixes the type to "Group".
        stack->push(new BaseViewController);
        auto *chooser = new selectGroupViewController;
        chooser->setGroupType(type);
        chooser->setSelectedContact(MemberSelection::make());
        chooser->setCreateType("CREATECHAT");
        stack->push(chooser);
        QTRY_VERIFY(chooser->isVisible());
        QCOMPARE(chooser->labelTitle()->text(), QStringLiteral("群组列表"));
        TableView *table = chooser->tabGroup();
        QStringList shownTitles, shownGroups;
        for (int s = 0; s < table->numberOfSections(); ++s) {
            // Titles and heights are asked for through the chooser's own table methods, so the
            // test needs no header on screen.
            shownTitles.append(chooser->titleForHeaderInSection(table, s));
            QCOMPARE(chooser->heightForHeaderInSection(table, s), header);
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
                shownGroups.append(chooser->groupData().at(s).group.at(r).mID().value_or(QString()));
        }
        QCOMPARE(shownTitles, titles); // "奇怪群" is neither managed nor joined
        QCOMPARE(shownGroups, groups);
        auto *cell = qobject_cast<GroupTableViewCell *>(table->cellForRowAtIndexPath({0, 0}));
        QVERIFY(cell);
        // Compares with the stored name, so the row shows the group's name and not its id.
        QCOMPARE(shownText(cell->labTitle()), ContactDao::getContactById(groups.first())->mNAME().value_or(QString()));
        QCOMPARE(cell->accessoryType(), TableViewCell::AccessoryDisclosureIndicator);
        QCOMPARE(cell->imgHead()->cornerRadius(), 16.0);

        // The search bar opens the member search at once; no keyboard here.
        QTest::mouseClick(chooser->searchGroup()->textField(), Qt::LeftButton);
        QTRY_COMPARE(stack->topClass(), QStringLiteral("SearchGrpMemberViewController"));
        // The touch opens the search and must not leave the focus in a field that is now covered.
        QVERIFY(!chooser->searchGroup()->textField()->hasFocus());
    }

    // ---- the member picker ---------------------------------------------------------------

    void pickerSections_data()
    {
        QTest::addColumn<bool>("groups");
        QTest::addColumn<bool>("chats");
        // How many sections of groups stand before the contacts: Group and Chat each count just
        // when the directory has any.
        QTest::addColumn<int>("groupCount");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("caption");
        // The caption for the contacts sits below the last group section: index 1 with both kinds,
        // 0 with discussion groups alone. With neither kind, the first header carries it.
        QTest::addColumn<int>("captionFooter"); // the section whose footer carries the caption; -1 none
        QTest::newRow("groups and discussion groups")
            << true << true << 2
            << QStringList{"Group", "Chat", "RecentlyContact", "Friend", "Classmate", "InstruStudent"}
            << "  从已加入群组选择" << 1;
        QTest::newRow("discussion groups only")
            << false << true << 1 << QStringList{"Chat", "RecentlyContact", "Friend", "Classmate", "InstruStudent"}
            << "  从已加入群组选择" << 0;
        QTest::newRow("neither") << false << false << 0
                                 << QStringList{"RecentlyContact", "Friend", "Classmate", "InstruStudent"}
                                 << "  从校园联系人选择" << -1;
    }

    void pickerSections()
    {
        QFETCH(bool, groups);
        QFETCH(bool, chats);
        QFETCH(int, groupCount);
        QFETCH(QStringList, keys);
        QFETCH(QString, caption);
        QFETCH(int, captionFooter);
        // Stores the smaller directory over the one from init(), and does so before the picker
        // opens and builds its sections.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(fixtureRows(groups, chats), true));
        auto *picker = static_cast<selectMemberViewController *>(open("member picker", "CREATECHAT", MemberSelection::make()));
        QTRY_VERIFY(picker->isVisible());
        QCOMPARE(picker->labelTitle()->text(), QStringLiteral("添加群成员"));
        QCOMPARE(picker->nGroupCnt(), groupCount);
        QStringList shownKeys;
        for (const auto &record : picker->alldata())
            shownKeys.append(record.CellKey);
        QCOMPARE(shownKeys, keys);
        TableView *table = picker->tabContacts();
        // The first header is 24 points taller than the others, room for the caption above it; a
        // footer that carries a caption has the same 24.
        QCOMPARE(picker->heightForHeaderInSection(table, 0), 74.0);
        QCOMPARE(picker->heightForHeaderInSection(table, 1), 50.0);
        // Called directly, the method gives a new widget that no table owns, so the test deletes
        // it.
        std::unique_ptr<QWidget> first(picker->viewForHeaderInSection(table, 0));
        QCOMPARE(shownText(first->findChild<QLabel *>("caption")), caption);
        for (int s = 0; s < keys.size(); ++s) {
            std::unique_ptr<QWidget> footer(picker->viewForFooterInSection(table, s));
            auto *label = qobject_cast<QLabel *>(footer.get());
            // Footers without a caption are something other than a label, so the cast gives null
            // for them.
            QCOMPARE(bool(label), s == captionFooter);
            QCOMPARE(picker->heightForFooterInSection(table, s), s == captionFooter ? 24.0 : 12.0);
            if (label)
                QCOMPARE(shownText(label), QStringLiteral("  从校园联系人选择"));
        }
        // The caption counts the section's rows while it is collapsed; recent contacts
        // list each person once.
        const int friends = int(keys.indexOf("Friend"));
        std::unique_ptr<QWidget> header(picker->viewForHeaderInSection(table, friends));
        // The number comes from the stored list and not from the rows on show, of which there are
        // none while collapsed.
        QCOMPARE(shownText(header->findChild<QLabel *>("title")), QStringLiteral("我的好友(2)"));
        QCOMPARE(table->numberOfRowsInSection(friends), 0);
        QStringList recent = idsOf(picker->alldata().at(int(keys.indexOf("RecentlyContact"))).Celllist);
        // The two sessions are written one right after the other, so their order is not checked,
        // just that each person appears once.
        recent.sort();
        QCOMPARE(recent, (QStringList{"p_li", "p_zhang"}));
    }

    void pickerHeaders_data()
    {
        QTest::addColumn<QString>("key");
        // Sections whose header leads to a screen of their own do not expand in place.
        QTest::addColumn<QString>("opens"); // empty: the header expands and collapses
        QTest::newRow("我的群组") << "Group" << "selectGroupViewController";
        QTest::newRow("我的讨论组") << "Chat" << "selectGroupViewController";
        QTest::newRow("我辅导的学生") << "InstruStudent" << "ShowStudentViewController";
        QTest::newRow("最近联系人") << "RecentlyContact" << "";
        QTest::newRow("我的好友") << "Friend" << "";
    }

    void pickerHeaders()
    {
        QFETCH(QString, key);
        QFETCH(QString, opens);
        auto set = MemberSelection::make();
        // "ADDGROUP" sets this picker apart from the other tests, so a create type that is not
        // passed on to the next screen is noticed.
        auto *picker = static_cast<selectMemberViewController *>(open("member picker", "ADDGROUP", set));
        QTRY_VERIFY(picker->isVisible());
        int section = -1;
        for (int s = 0; s < picker->alldata().size(); ++s)
            if (picker->alldata().at(s).CellKey == key)
                section = s;
        expand(picker, key);
        if (!opens.isEmpty()) {
            QTRY_COMPARE(stack->topClass(), opens);
            // Opening a screen must not mark the section as expanded, or the picker would show its
            // rows on the way back.
            QVERIFY(picker->selectedArr().isEmpty());
            if (auto *chooser = qobject_cast<selectGroupViewController *>(stack->top())) {
                QCOMPARE(chooser->GroupType(), key);
                // Compares the shared pointers: the next screen has to work on the same selection,
                // not on one with equal contents.
                QCOMPARE(chooser->selectedContact(), set);
                QCOMPARE(chooser->CreateType(), QStringLiteral("ADDGROUP"));
            } else {
                auto *students = qobject_cast<ShowStudentViewController *>(stack->top());
                QCOMPARE(students->sref_id(), QStringLiteral("InstruStudent"));
                // The student list serves other purposes too; this type has it opened for
                // selecting.
                QCOMPARE(students->myStudentType(), QStringLiteral("SELECT_MYSTUDENT"));
                QCOMPARE(students->selectedContact(), set);
                QCOMPARE(students->createType(), QStringLiteral("ADDGROUP"));
            }
            QCOMPARE(picker->tabContacts()->numberOfRowsInSection(section), 0);
            return;
        }
        // Expanded sections are kept as section numbers in text form: with the full fixture,
        // Friend is "3".
        QCOMPARE(picker->selectedArr(), QStringList{QString::number(section)});
        QCOMPARE(picker->tabContacts()->numberOfRowsInSection(section), picker->alldata().at(section).Celllist.size());
        auto *marker = qobject_cast<ImageView *>(
            ViewTags::viewWithTag(picker->tabContacts(), selectMemberViewController::kIndicatorTag + section));
        // The marker carries a tag made from its base and the section number, so it is found after
        // the reload that the expansion caused.
        QVERIFY(marker);
        expand(picker, key); // touched again: collapsed
        // The section's number has to leave the list again, since the row count depends on it.
        QVERIFY(picker->selectedArr().isEmpty());
        QCOMPARE(picker->tabContacts()->numberOfRowsInSection(section), 0);
        QCOMPARE(stack->top(), picker);
    }

    // 张三 is both a friend and a classmate. The tick belongs to the person, so either row has to
    // show it and either can remove it.
    void pickerOnePersonTwoRows()
    {
        auto set = MemberSelection::make();
        auto *picker = static_cast<selectMemberViewController *>(open("member picker", "CREATECHAT", set));
        QTRY_VERIFY(picker->isVisible());
        expand(picker, "Friend");
        expand(picker, "Classmate");
        TableView *table = picker->tabContacts();
        // Positions in the full fixture, after Group, Chat and RecentlyContact.
        const int friends = 3, classmates = 4;
        QCOMPARE(picker->alldata().at(friends).CellKey, QStringLiteral("Friend"));
        // Puts the friends at the top so that the classmates below are in sight too; both cells
        // have to exist to be compared.
        table->scrollToRowAtIndexPath({friends, 0}, TableView::PositionTop, false);
        table->tapRowAtIndexPath({friends, 0}); // 张三 as a friend
        QCOMPARE(idsOf(set->contacts()), QStringList{"p_zhang"});
        QCOMPARE(stripIds(picker), QStringList{"p_zhang"});
        // The same person as a classmate shows the tick, and a tap there unticks them.
        auto *classmate = qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({classmates, 0}));
        QVERIFY(classmate && classmate->isContactSelected());
        table->tapRowAtIndexPath({classmates, 0});
        QVERIFY(set->isEmpty());
        QVERIFY(stripIds(picker).isEmpty());
        // The tap went to the classmate row, so this cell has to be refreshed although nobody
        // touched it.
        QVERIFY(!qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({friends, 0}))->isContactSelected());
    }

    // Goes picker, group chooser, group members and back, changing the selection on each level.
    // Each screen was built before the later changes, so its strip and rows have to be brought up
    // to date on return.
    void pickerAfterTheGroupChooser()
    {
        auto set = MemberSelection::make();
        auto *picker = static_cast<selectMemberViewController *>(open("member picker", "CREATECHAT", set));
        QTRY_VERIFY(picker->isVisible());
        expand(picker, "Friend"); // 张三, 李四 in sight
        TableView *table = picker->tabContacts();
        // Row 0 of the friends is 张三 and row 1 is 李四; the end of the test reads both rows again.
        table->tapRowAtIndexPath({3, 0}); // 张三

        expand(picker, "Group");
        QTRY_COMPARE(stack->topClass(), QStringLiteral("selectGroupViewController"));
        auto *chooser = static_cast<selectGroupViewController *>(stack->top());
        QCOMPARE(stripIds(chooser), QStringList{"p_zhang"});
        chooser->tabGroup()->tapRowAtIndexPath({0, 0}); // 项目组
        QTRY_COMPARE(stack->topClass(), QStringLiteral("selectTableViewController"));
        auto *members = static_cast<selectTableViewController *>(stack->top());
        QCOMPARE(members->labelTitle()->text(), QStringLiteral("项目组"));
        IndexPath at;
        QVERIFY(rowFor(members->tabMember(), "p_li", &at));
        members->tabMember()->tapRowAtIndexPath(at);
        members->btnBack();
        QTRY_COMPARE(stack->top(), chooser);
        QCOMPARE(stripIds(chooser), (QStringList{"p_zhang", "p_li"}));
        // Removed through this strip: unticked when the group is opened again.
        QTest::mouseClick(stripOf(chooser)->unitList().first(), Qt::LeftButton);
        QCOMPARE(idsOf(set->contacts()), QStringList{"p_li"});
        chooser->tabGroup()->tapRowAtIndexPath({0, 0});
        QTRY_COMPARE(stack->topClass(), QStringLiteral("selectTableViewController"));
        // A new chooser is made each time the group is opened, so the old pointer must not be used
        // any more.
        members = static_cast<selectTableViewController *>(stack->top());
        QVERIFY(!rowFor(members->tabMember(), "p_zhang")->isContactSelected());
        QVERIFY(rowFor(members->tabMember(), "p_li")->isContactSelected());
        members->btnBack();
        QTRY_COMPARE(stack->top(), chooser);
        chooser->btnBack();
        QTRY_COMPARE(stack->top(), picker);

        // The picker's strip and its rows in sight show what changed meanwhile.
        QCOMPARE(stripIds(picker), QStringList{"p_li"});
        table->scrollToRowAtIndexPath({3, 0}, TableView::PositionTop, false);
        // This row was ticked when the picker was last seen; its person has been removed since.
        QVERIFY(!qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({3, 0}))->isContactSelected());
        // The opposite change: 李四 was ticked on another screen and has to show it here.
        QVERIFY(qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({3, 1}))->isContactSelected());
        // A strip touch here unticks the row in sight at once.
        QTest::mouseClick(stripOf(picker)->unitList().first(), Qt::LeftButton);
        QVERIFY(set->isEmpty());
        QVERIFY(!qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({3, 1}))->isContactSelected());
    }

    // The picker's strip ends at its last pick. Read off the painted strip, scrolled as far
    // right as it goes: one whole head image for each pick in sight, the last five when the
    // picks overflow the strip, the last ending its cell's 5 points before the strip's
    // right edge, with no blank slot after it; while the picks fit in the strip (up to
    // five), the first head image is whole at the strip's left.
    void pickerStripEndsAtItsLastPick_data()
    {
        QTest::addColumn<int>("picks");
        // Runs past the five that fit, so both the fitting and the overflowing strip are covered.
        for (int picks = 1; picks <= 6; ++picks)
            QTest::addRow("%d picks", picks) << picks;
    }

    // Measures the painted picture and not the geometry alone, because a clipped head image or a
    // blank slot shows up just in what is drawn.
    void pickerStripEndsAtItsLastPick()
    {
        QFETCH(int, picks);
        auto set = MemberSelection::make();
        for (int i = 0; i < picks; ++i)
            set->insert(contactOf(QString::fromLatin1(kPeople[i].id)));
        BaseViewController *picker = open("member picker", "CREATECHAT", set);
        QTRY_VERIFY(picker->isVisible());
        UnitView *strip = stripOf(picker);
        QCOMPARE(strip->unitList().size(), picks);
        ScrollView *area = strip->scrollView();
        // Scrolls to the far right; while the picks fit, there is nothing to scroll and the first
        // one stays in view.
        area->setContentOffset(area->maximumContentOffset());
        // A fixed pixel format, so the colours can be read the same way whatever the grab
        // delivers.
        const QImage painted = strip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The head images: runs of columns painted in their 30 rows, on the white strip.
        const QRect heads(area->geometry().topLeft(), QSize(area->width(), 30));
        // First and last painted column of each head image, both inclusive.
        QList<QPair<int, int>> runs;
        for (int x = heads.left(); x <= heads.right(); ++x) {
            bool ink = false;
            // Anything darker than near white counts as painted, and the scan of a column ends at
            // the first such pixel.
            for (int y = heads.top(); y <= heads.bottom() && !ink; ++y)
                ink = qGray(painted.pixel(x, y)) < 240;
            // A gap of at least one blank column starts a new run; otherwise the current one
            // grows. Paint in columns 10 to 39 and 55 to 84, for instance, gives two runs of 30.
            if (ink && (runs.isEmpty() || runs.last().second != x - 1))
                runs.append({x, x});
            else if (ink)
                runs.last().second = x;
        }
        // Whole slots that fit in the strip; integer division drops a part of one.
        const int inSight = area->width() / UnitView::kPitch;
        QCOMPARE(runs.size(), qMin(picks, inSight));
        const auto width = [](const QPair<int, int> &run) { return run.second - run.first + 1; };
        // The last image sets the measure, and the loop below requires the same width of each
        // other one, so a cut image on either side is found.
        const int whole = width(runs.last());
        QVERIFY2(whole >= 28, qPrintable(QString::number(whole)));
        for (const auto &run : runs)
            QCOMPARE(width(run), whole);
        if (picks * UnitView::kPitch > area->width())
            QCOMPARE(runs.last().second, heads.right() - 5);
        else
            QVERIFY2(runs.first().first > heads.left() && width(runs.first()) == whole,
                     qPrintable(QStringLiteral("the first head image shows %1 of %2 columns")
                                    .arg(width(runs.first()))
                                    .arg(whole)));
        // The content ends at the last pick's right edge.
        UnitCell *last = strip->unitList().last();
        // QRect::right() is one less than left plus width, hence the + 1. The content is never
        // narrower than the strip: a single pick still gives the strip's full width.
        QCOMPARE(area->contentSize().width(), qMax<qreal>(last->geometry().right() + 1, area->width()));
    }

    // Typing in the picker's bar leads to the search screen, which has to receive the same
    // selection and create type.
    void pickerSearchBarOpensTheSearch()
    {
        auto set = MemberSelection::make();
        auto *picker = static_cast<selectMemberViewController *>(open("member picker", "CREATEGROUP", set));
        QTRY_VERIFY(picker->isVisible());
        QCOMPARE(picker->searchMember()->placeholder(), QStringLiteral("输入用户名或群组名搜索"));
        ScreenFixture::typeInto(picker->searchMember()->textField(), "张");
        QTRY_COMPARE(stack->topClass(), QStringLiteral("SearchGrpMemberViewController"));
        auto *search = static_cast<SearchGrpMemberViewController *>(stack->top());
        QCOMPARE(search->selectedContact(), set);
        QCOMPARE(search->CreateType(), QStringLiteral("CREATEGROUP"));
        // The bar is empty again, so the picker shows no leftover text when the user returns.
        QVERIFY(picker->searchMember()->text().isEmpty());
    }

    // ---- one whole picking ------------------------------------------------------------------

    void wholePickingFoundsADiscussionGroup()
    {
        server.setReply("createGrp", Reply::success(QVariantMap{{"result", "1"}, {"groupId", "chat_new"}}));
        // The rows the server would send after the founding: the group itself and its four
        // members. They have to be set before Done, because the refresh follows on its own.
        QVariantMap made = group("chat_new", "李四、张三、学生甲", "Chat", "1");
        QVariantList updates{made};
        for (const char *id : {"u_me", "p_zhang", "p_li", "p_stu"})
            updates.append(person(QLatin1String(id), nameOf(QLatin1String(id)), "chat_new", qpOf(QLatin1String(id))));
        server.setReply("refreshAdBook", Reply::success(txl(updates)));

        // Pushed without open(), so the picker is itself the root of the stack and remains as the
        // one screen at the end.
        auto *picker = new selectMemberViewController;
        picker->setSelectedContact(MemberSelection::make());
        picker->setCreateType(PickerCompletion::kCreateChat);
        stack->push(picker);
        QTRY_VERIFY(picker->isVisible());
        expand(picker, "Group");
        QTRY_COMPARE(stack->topClass(), QStringLiteral("selectGroupViewController"));
        auto *chooser = static_cast<selectGroupViewController *>(stack->top());
        chooser->tabGroup()->tapRowAtIndexPath({0, 0});
        QTRY_COMPARE(stack->topClass(), QStringLiteral("selectTableViewController"));
        auto *members = static_cast<selectTableViewController *>(stack->top());
        IndexPath at;
        QVERIFY(rowFor(members->tabMember(), "p_zhang", &at));
        members->tabMember()->tapRowAtIndexPath(at); // A
        QVERIFY(rowFor(members->tabMember(), "p_li", &at));
        members->tabMember()->tapRowAtIndexPath(at); // then B
        QTest::mouseClick(members->titlebar()->findChild<QPushButton *>(), Qt::LeftButton);
        QTRY_COMPARE(stack->top(), chooser);
        QTest::mouseClick(chooser->searchGroup()->textField(), Qt::LeftButton);
        QTRY_COMPARE(stack->topClass(), QStringLiteral("SearchGrpMemberViewController"));
        auto *search = static_cast<SearchGrpMemberViewController *>(stack->top());
        // Two picks made two screens earlier, in the order of picking.
        QCOMPARE(stripIds(search), (QStringList{"p_zhang", "p_li"}));
        ScreenFixture::typeInto(search->searchField(), "学生");
        search->tablegrpmember()->tapRowAtIndexPath({0, 0});
        QCOMPARE(stripIds(search), (QStringList{"p_zhang", "p_li", "p_stu"}));
        // The back button pressed above has already raised the flag; it is lowered so that the
        // last check speaks for the founding alone.
        TabRefresh::setNeeded(false);
        QTest::mouseClick(doneOf(search), Qt::LeftButton);

        QTRY_VERIFY(ScreenFixture::alertWith("创建成功！"));
        // Picked as p_zhang, p_li, p_stu, so they are sent in reverse, followed by the user.
        QCOMPARE(server.requests("createGrp").first().data.value("userIds").toString(),
                 QStringLiteral("p_stu,p_li,p_zhang,u_me,"));
        QCOMPARE(server.count("refreshAdBook"), 1);
        // Read back from the store, which shows that the refreshed rows were written and not
        // merely received.
        const std::optional<Contact> stored = ContactDao::getContactById("chat_new");
        QVERIFY(stored);
        QCOMPARE(stored->mORG_TYPE(), QStringLiteral("Chat"));
        // The user and the three people picked.
        QCOMPARE(ContactDao::queryChildCount("chat_new"), 4);
        // A notice would mean that the refresh or the storing had failed, even with the success
        // alert on screen.
        QVERIFY(ScreenFixture::notices(search).isEmpty());
        ScreenFixture::alertWith("创建成功！")->pressButtonAtIndex(0);
        QCOMPARE(stack->nav()->viewControllers().size(), 1);
        QVERIFY(TabRefresh::needed());
    }
};

// Provides the application object for the widgets; the moc output is included below because the
// test class is declared in this source file.
QTEST_MAIN(TestMemberChoosing)
#include "tst_memberchoosing.moc"
