// The member list with its index on a fixture directory (sections, the inactive
// filter, a literal search, the own row, the administrators' plain list) and the
// invitation detail against the campus-server double (labels, members, a failed
// query, the answer reported after the pop, back reporting nothing).


#include "contacts/ContactDetailController.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "groups/JoinGrpValidateViewController.h"
#include "groups/ShowMemberViewController.h"
#include "messaging/MessageViewController.h"
#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "platform/PictureButton.h"
#include "platform/SearchBar.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/MainTabs.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// The id the fixture starts with and also the id of a seeded member, so the list has one row that
// is the user's own. rowTaps() depends on the two being the same.
const QString kMe = QStringLiteral("u_me");
const QString kGroup = QStringLiteral("grp_m");

// Builds one directory row. The key joins group and member, so p_zhang becomes "grp_m_p_zhang",
// and an empty head becomes "/head/p_zhang.png". A caller passes a head only to give the row the
// default picture, which index() uses for its inactive member.
QVariantMap member(const QString &id, const QString &name, const QString &qp, const QString &head = QString())
{
    return {{"PK_ID", kGroup + "_" + id}, {"ID", id}, {"NAME", name}, {"REF_ID", kGroup}, {"TYPE", "T"},
            {"OPERATE", "U"}, {"QP", qp}, {"HEAD_IMG", head.isEmpty() ? "/head/" + id + ".png" : head},
            {"DEPT", "计算机学院"}};
}

// The id doubles as the sort order. A group's tags refer to the name and the screen shows the
// value, so tag "a" is expected to read 甲.
QVariantMap labelEntry(const QString &id, const QString &name, const QString &value)
{
    return {{"dictdataId", id}, {"dictdataName", name}, {"dictdataOrder", id},
            {"dictdataValue", value}, {"dicttypeId", "8"}, {"dictdataDesc", QString()}};
}

// Root screen with a tab bar, reachable through MainTabs, so that a tap on the own row has tabs to
// switch. The bar is public because rowTaps() reads the selected index from it.
class Centre : public ViewController, public MainTabs
{
    Q_OBJECT
public:
    Centre() { bar = new TabbarView(QRect(0, 519, 320, 49), this); }
    TabbarView *tabbar() const override { return bar; }
    TabbarView *bar;
};

// The inbox's part: what it is told, and when.
class Listener : public QObject, public OnOperateButtonClick
{
    Q_OBJECT
public:
    // Keeps the navigation controller so the callback can look at the stack itself; the controller
    // has to outlive the calls.
    explicit Listener(NavigationController *nav) : m_nav(nav) {}
    void onOperateButtonClick(const Message &message, bool acceptOrNot) override
    {
        // A message without an id is recorded as an empty string, so a lost id shows up as a wrong
        // answer in the comparison.
        answers.append({message.mID().value_or(QString()), acceptOrNot});
        // Read inside the callback: after the click the stack looks the same whether the report
        // came before or after the pop.
        topWhenTold = m_nav->topViewController();
    }
    QList<QPair<QString, bool>> answers;
    ViewController *topWhenTold = nullptr;

private:
    NavigationController *m_nav;
};

// Flattens the index in section order, giving the names as they stand from top to bottom. The
// result follows the current search, so the tests compare it before and after typing.
QStringList namesOf(const ShowMemberViewController *list)
{
    QStringList names;
    for (const QString &key : list->keySortList())
        for (const Contact &c : list->index().keyCountMap.value(key))
            names.append(c.mNAME().value_or(QString()));
    return names;
}
} // namespace

// Each data row gets a new stack from init(), while the folder and the server double last for the
// whole run. Members are destroyed in reverse order, so the data folder outlives both the server
// and the stack.
class TestMemberList : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    // Replaced by init() for each row and handed to the stack there. cleanup() does not reset it,
    // so use it only inside a test.
    Centre *centre = nullptr;

    // Opens the list as a member list on top of a plain screen. Type and group are set before the
    // push so that the list already has them when it appears. An empty group is passed on as it
    // is, for noGroupGivesAnEmptyList().
    ShowMemberViewController *openList(const std::optional<Contact> &group)
    {
        stack->push(new BaseViewController);
        auto *list = new ShowMemberViewController;
        list->setCreateType(ShowMemberViewController::kShowUser);
        list->setCurOrgContact(group);
        stack->push(list);
        return list;
    }

    // Pushes the detail directly above a plain screen that stands for the inbox; answers() finds
    // that screen by its position. Group data, message and listener are set before the push,
    // because opening the screen sends the group query. The listener stays with the caller.
    JoinGrpValidateViewController *openInvitation(Listener *listener)
    {
        stack->push(new BaseViewController); // the inbox
        auto *detail = new JoinGrpValidateViewController;
        detail->setGroupInfoDic({{"groupId", "grp_s"}, {"groupName", "星园文学社"}, {"userId", "p_inviter"}});
        Message message;
        message.setMID(QStringLiteral("msg_invite"));
        detail->setMessage(message);
        detail->setOnOperateListener(listener);
        stack->push(detail);
        return detail;
    }

private slots:
    // Runs once. If it fails, Qt Test runs none of the test functions.
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
    }

    void init()
    {
        ScreenFixture::freshStart(server, kMe);
        // The third argument of each member is its spelling, whose first character picks the
        // section: "zhangsan" and "zeyu" go to z, "Zoe" to Z, and the empty one to "#". Section w
        // holds 王五 (wangwu) and then the own row (wo); several tests rely on that order.
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {QVariantMap{{"PK_ID", kGroup}, {"ID", kGroup}, {"NAME", "项目组"}, {"REF_ID", "usergrp"}, {"TYPE", "O"},
                         {"OPERATE", "U"}},
             member("p_zhang", "张三", "zhangsan"), member("p_zoe", "Zoe", "Zoe"), member("p_zed", "泽宇", "zeyu"),
             member("p_none", "无拼音", ""), member("p_wang", "王五", "wangwu", "/head/defaultheadimg.png"),
             member("p_pct", "百分之%百", "baifen"), member("p_quote", "O'Brien", "obrien"), member(kMe, "我自己", "wo")},
            true));
        // O'Neil carries a quote so that a label lookup has to cope with it.
        QVERIFY(DataDictDao::updateDBWithSQLiteStatement(
            {labelEntry("1", "a", "甲"), labelEntry("2", "b", "乙"), labelEntry("3", "O'Neil", "奥")}));
        // The server is shared by all rows, so a reply set by an earlier invitation test would
        // otherwise still be in force.
        server.clearReply("queryStrangeGrpInfo");
        centre = new Centre;
        stack = std::make_unique<ScreenFixture::Stack>(centre);
    }

    void cleanup() { stack.reset(); }

    // ---- the member list -------------------------------------------------------------

    void index_data()
    {
        QTest::addColumn<QVariant>("setting"); // "IS_SHOW_UNACTIVE_USER"
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("inactiveListed");
        QTest::newRow("no setting") << QVariant() << QStringList{"#", "Z", "b", "o", "w", "z"} << true;
        QTest::newRow("ON") << QVariant("ON") << QStringList{"#", "Z", "b", "o", "w", "z"} << true;
        // The sections stay the same although 王五 goes, because the own row keeps w filled. The
        // column inactiveListed is what tells this row from the others.
        QTest::newRow("OFF") << QVariant("OFF") << QStringList{"#", "Z", "b", "o", "w", "z"} << false;
    }

    void index()
    {
        QFETCH(QVariant, setting);
        QFETCH(QStringList, keys);
        QFETCH(bool, inactiveListed);
        // Set before the list opens, so that the list is built under this setting.
        ScreenFixture::setGlobal("IS_SHOW_UNACTIVE_USER", setting);
        ShowMemberViewController *list = openList(ContactDao::getContactById(kGroup));
        QCOMPARE(shownText(list->labelTitle()), QStringLiteral("项目组"));
        QVERIFY(list->searchMember()->isVisibleTo(list));
        // The keys are case-sensitive and in character-code order: "#", then capital Z, then the
        // small letters. Zoe and 泽宇 therefore land in two different sections.
        QCOMPARE(list->tabMember()->sectionIndexTitles(), keys);
        // A member without a spelling is filed under "#" and not dropped.
        QCOMPARE(list->index().keyCountMap.value("#").first().mID(), std::optional<QString>("p_none"));
        QCOMPARE(list->index().keyCountMap.value("Z").first().mNAME(), std::optional<QString>("Zoe"));
        // Inside a section the spelling decides: zeyu comes before zhangsan.
        QCOMPARE(list->index().keyCountMap.value("z").first().mNAME(), std::optional<QString>("泽宇"));
        // 王五 is the member whose picture is the default one, and the one the OFF setting hides.
        QCOMPARE(namesOf(list).contains("王五"), inactiveListed);
        // Rows show the member without the radio, the picture in its place.
        auto *cell = qobject_cast<selectMemberTableViewCell *>(list->tabMember()->cellForRowAtIndexPath({0, 0}));
        QVERIFY(cell);
        QVERIFY(!cell->checkBox()->isVisibleTo(cell));
        QCOMPARE(cell->imagexconstraint()->constant(), -25.0);
        QCOMPARE(shownText(cell->titleLabel()), QStringLiteral("无拼音"));
    }

    void searchIsLiteral_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        // In SQL a quote would end a string and a percent sign in a LIKE pattern would match any
        // name. Typed text must find just the names that contain the character.
        QTest::newRow("quote") << "'" << QStringList{"O'Brien"};
        QTest::newRow("percent") << "%" << QStringList{"百分之%百"};
        // A search without a hit empties the list; it does not fall back to all members.
        QTest::newRow("nothing") << "没有" << QStringList();
    }

    void searchIsLiteral()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        ShowMemberViewController *list = openList(ContactDao::getContactById(kGroup));
        // Counted from the opened list instead of written as a number, so the check holds however
        // many members the fixture lists.
        const int all = int(namesOf(list).size());
        ScreenFixture::typeInto(list->searchMember()->textField(), typed);
        QCOMPARE(namesOf(list), names);
        // Clearing the field must bring back the full list, also after a search that found
        // nothing.
        ScreenFixture::typeInto(list->searchMember()->textField(), QString());
        QCOMPARE(namesOf(list).size(), all);
    }

    void rowTaps()
    {
        ShowMemberViewController *list = openList(ContactDao::getContactById(kGroup));
        // Another member: a chat with that member.
        const int z = int(list->keySortList().indexOf("z"));
        // The section is looked up by its key, so new fixture members in other sections do not
        // shift the tap. Row 0 is 泽宇.
        list->tabMember()->tapRowAtIndexPath({z, 0});
        auto *chat = qobject_cast<MessageViewController *>(stack->top());
        QVERIFY(chat);
        // Popped without animation so that the list is on top again before the next tap.
        stack->nav()->popViewControllerAnimated(false);
        // The own row: the main screen on "我".
        const int w = int(list->keySortList().indexOf("w"));
        // Makes sure row 1 of section w really is the own row before it is tapped; wangwu sorts
        // ahead of wo.
        QCOMPARE(list->index().keyCountMap.value("w").at(1).mID(), std::optional<QString>(kMe));
        list->tabMember()->tapRowAtIndexPath({w, 1});
        // The tap has to unwind the plain screen and the list down to the root. The check waits
        // because this may take some turns of the event loop.
        QTRY_COMPARE(stack->nav()->viewControllers().size(), 1);
        QCOMPARE(centre->bar->tabbar()->selectedIndex(), 4u);
    }

    // Without a group the list has no sections at all, rather than contacts from elsewhere in the
    // directory.
    void noGroupGivesAnEmptyList()
    {
        ShowMemberViewController *list = openList(std::nullopt);
        QCOMPARE(list->tabMember()->numberOfSections(), 0);
        QVERIFY(list->tabMember()->sectionIndexTitles().isEmpty());
    }

    // This mode shows the contacts handed over with setGroupuserlist(). The administrator is not
    // in the seeded directory, so the name on the row can only come from that list. openList() is
    // not used because it sets the other type and a group.
    void administratorsOpenTheirProfiles()
    {
        stack->push(new BaseViewController);
        auto *list = new ShowMemberViewController;
        Contact admin;
        admin.setMID("p_admin");
        admin.setMNAME("郑丽");
        admin.setMHEAD_IMG("/head/p_admin.png");
        list->setGroupuserlist({admin});
        list->setCreateType(ShowMemberViewController::kShowAdmin);
        stack->push(list);
        QCOMPARE(shownText(list->labelTitle()), QStringLiteral("管理员"));
        QVERIFY(!list->searchMember()->isVisibleTo(list));
        // With the search bar hidden, the table moves up to the top edge.
        QCOMPARE(list->tabMember()->y(), 0);
        QVERIFY(list->tabMember()->sectionIndexTitles().isEmpty());
        auto *cell = qobject_cast<selectMemberTableViewCell *>(list->tabMember()->cellForRowAtIndexPath({0, 0}));
        QCOMPARE(shownText(cell->titleLabel()), QStringLiteral("郑丽"));
        QVERIFY(!cell->detailLabel()->isVisibleTo(cell));
        // The same tap that opens a chat in the member list opens the contact's profile here.
        list->tabMember()->tapRowAtIndexPath({0, 0});
        auto *detail = qobject_cast<ContactDetailController *>(stack->top());
        QVERIFY(detail);
        QCOMPARE(detail->contactId(), QStringLiteral("p_admin"));
        QCOMPARE(detail->typeContact(), QStringLiteral("2"));
    }

    // ---- the invitation detail -------------------------------------------------------

    void invitationLabels_data()
    {
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("shown");
        // The labels come out in the reverse of both the tag order and the dictionary order: a and
        // b give 乙 and then 甲.
        QTest::newRow("two names") << "a,b" << "乙,甲";
        // x has no dictionary entry and is left out without leaving a comma behind.
        QTest::newRow("a quote in a name") << "O'Neil,x" << "奥";
        // Splitting a lone comma yields just empty names, and these must not match or print
        // anything.
        QTest::newRow("a single comma") << "," << "";
        QTest::newRow("empty") << "" << "";
    }

    void invitationLabels()
    {
        QFETCH(QString, tags);
        QFETCH(QString, shown);
        // Must be in place before openInvitation(), since the query goes out as the screen opens.
        server.setReply("queryStrangeGrpInfo",
                        Reply::success(QVariantMap{
                            {"userGroup", QVariantMap{{"groupTags", tags}}},
                            {"members", QVariantList{QVariantMap{{"memberId", "p_1"}, {"headImg", "/h1.png"}},
                                                     QVariantMap{{"memberId", "p_2"}, {"headImg", "/h2.png"}}}}}));
        Listener listener(stack->nav());
        JoinGrpValidateViewController *detail = openInvitation(&listener);
        QCOMPARE(shownText(detail->GrpName()), QStringLiteral("星园文学社"));
        // The reply arrives through the event loop, so this waits for it. Once both member cells
        // are there, the labels can be compared without waiting.
        QTRY_COMPARE(detail->GrpUsers()->unitList().size(), 2);
        QCOMPARE(shownText(detail->GrpTags()), shown);
        // The id sent is the one from the group data set on the screen.
        QCOMPARE(server.requests("queryStrangeGrpInfo").last().data.value("groupId").toString(), QStringLiteral("grp_s"));
        // A member's cell does nothing, and stays.
        QTest::mouseClick(detail->GrpUsers()->unitList().first(), Qt::LeftButton);
        QCOMPARE(stack->top(), detail);
        QCOMPARE(detail->GrpUsers()->unitList().size(), 2);
    }

    void answers_data()
    {
        QTest::addColumn<bool>("queryFails");
        QTest::addColumn<bool>("accept");
        // The answer must work the same whether or not the group could be queried, hence all four
        // combinations.
        QTest::newRow("accept") << false << true;
        QTest::newRow("refuse") << false << false;
        QTest::newRow("accept after a failed query") << true << true;
        QTest::newRow("refuse after a failed query") << true << false;
    }

    void answers()
    {
        QFETCH(bool, queryFails);
        QFETCH(bool, accept);
        if (queryFails)
            server.setReply("queryStrangeGrpInfo", Reply::failure(2, "该群组不存在"));
        Listener listener(stack->nav());
        JoinGrpValidateViewController *detail = openInvitation(&listener);
        // The screen just below the detail, remembered now because the click pops the detail.
        ViewController *inbox = stack->nav()->viewControllers().at(stack->nav()->viewControllers().size() - 2);
        // Lets the query finish before a button is clicked.
        ScreenFixture::settle(server);
        if (queryFails)
            QTRY_VERIFY(ScreenFixture::notices(detail).contains(QStringLiteral("查询群信息失败！该群组不存在")));
        if (accept)
            QTest::mouseClick(detail->acceptButton(), Qt::LeftButton);
        else
            QTest::mouseClick(detail->refuseButton(), Qt::LeftButton);
        // Comparing the whole list also catches a second report of the same answer. The extra
        // parentheses keep the macro from splitting the initializer at its commas.
        QCOMPARE(listener.answers, (QList<QPair<QString, bool>>{{"msg_invite", accept}}));
        QCOMPARE(listener.topWhenTold, inbox); // told after the pop
    }

    void backReportsNothing()
    {
        Listener listener(stack->nav());
        JoinGrpValidateViewController *detail = openInvitation(&listener);
        ScreenFixture::settle(server); // back stays put while the query is out
        detail->btnBack();
        // Waits, since the pop need not be finished when btnBack() returns.
        QTRY_VERIFY(stack->top() != detail);
        QVERIFY(listener.answers.isEmpty());
    }

    void goneListenerIsNotCalled()
    {
        // On the heap, unlike in the other tests, so that it can go while the detail still has it
        // set.
        auto *listener = new Listener(stack->nav());
        JoinGrpValidateViewController *detail = openInvitation(listener);
        delete listener;
        // The detail was given a listener that no longer exists; calling it through a stale
        // pointer could crash here. The click must still close the screen.
        QTest::mouseClick(detail->acceptButton(), Qt::LeftButton);
        QVERIFY(stack->top() != detail);
    }
};

// The classes with Q_OBJECT are declared in this .cpp, so the moc output has to be included below;
// without it the program does not link.
QTEST_MAIN(TestMemberList)
#include "tst_memberlist.moc"
