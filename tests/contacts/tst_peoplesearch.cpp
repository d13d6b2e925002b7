// People and group search on a fixture directory against the campus-server double:
// local results by name (people, then units and groups; one row per person; quotes and
// wildcards taken literally), the two action rows, the server's people and its groups
// page by page with the pull-up footer, empty answers and failures, and where each row
// leads.


#include "contacts/FriendDetailViewController.h"
#include "contacts/SearchGroupViewController.h"
#include "contacts/SearchinforTableViewCell.h"
#include "data/store/ContactDao.h"
#include "groups/GroupInfoViewController.h"
#include "messaging/MessageViewController.h"
#include "platform/LoadMoreFooter.h"
#include "platform/NoticeOverlay.h"
#include "platform/SearchBar.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/members/GroupTableViewCell.h"
#include "widgets/screen/MainTabs.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// Lets an IndexPath travel inside a QVariant, which the data table of localRowsOpenChats needs for
// its row column. The macro has to stand at global scope, so it comes before the unnamed namespace
// opens.
Q_DECLARE_METATYPE(IndexPath)

namespace {
const QString kMe = QStringLiteral("u_me");

// A directory row of TYPE "O". Its row key PK_ID equals its ID, so for "xyu" both the session
// "p2g_xyu" and the row key "xyu" checked in localRowsOpenChats come from the same value. An empty
// ORG_TYPE makes a plain unit, "Group" a group.
QVariantMap unit(const QString &id, const QString &name, const QString &parent, const QString &orgType = QString())
{
    return {{"PK_ID", id}, {"ID", id}, {"NAME", name}, {"REF_ID", parent}, {"TYPE", "O"}, {"OPERATE", "U"},
            {"ORG_TYPE", orgType}};
}

// The row key joins unit and ID, so one person can be filed in several places without the keys
// clashing: p_star becomes "cs_p_star" and "Friend_p_star" while ID stays the same. A search has
// to merge such rows by ID, not by PK_ID.
QVariantMap person(const QString &id, const QString &name, const QString &unitId, const QString &operate = "U")
{
    return {{"PK_ID", unitId + "_" + id}, {"ID", id}, {"NAME", name}, {"REF_ID", unitId}, {"TYPE", "S"},
            {"OPERATE", operate}, {"HEAD_IMG", "/head/p.png"}, {"DEPT", "计算机学院"}};
}

// Each odd name here backs a check. p_gone carries OPERATE "D" and contains 星, yet must stay out
// of the results for 星. p_plain shares 百分之 with p_pct and would turn up for "之%" if the percent
// sign worked as a wildcard. A new row containing 星 changes the lists expected in
// peopleThenGroups.
QVariantList fixtureRows()
{
    return {
        unit("xyu", "星园大学", "0"),
        unit("cs", "计算机学院", "xyu"),
        unit("usergrp_1", "星光社", "usergrp", "Group"),
        person("p_star", "星星", "cs"),
        person("p_star", "星星", "Friend"), // one person, filed twice
        person("p_gone", "星辰", "cs", "D"),
        person("p_pct", "百分之%百", "cs"),
        person("p_und", "下_划线", "cs"),
        person("p_quote", "O'Brien", "cs"),
        person("p_plain", "百分之一", "cs"),
        person(kMe, "我自己", "cs"),
    };
}

// The numbers in IDs and names run on from first, so a test can tell pages and answers apart:
// groupsPage(50, 2) gives g50 and g51, and a count of 0 gives an empty list.
QVariantList groupsPage(int first, int count)
{
    QVariantList grps;
    for (int i = first; i < first + count; ++i)
        grps.append(QVariantMap{{"groupId", QStringLiteral("g%1").arg(i)}, {"groupName", QStringLiteral("群%1").arg(i)},
                                {"headImg", "/head/g.png"}});
    return grps;
}

// A main screen whose centre holds the bottom bar, as the tab controller's does.
class Centre : public ViewController, public MainTabs
{
public:
    Centre() { bar = new TabbarView(QRect(0, 519, 320, 49), this); }
    TabbarView *tabbar() const override { return bar; }
    TabbarView *bar;
};
} // namespace

// The server double lives for the whole run, while the stack of screens is built anew by
// openSearch in each test and dropped in cleanup. Rows, recorded requests and the replies for both
// commands are reset in init, so the tests don't depend on their order.
class TestPeopleSearch : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;
    // A QPointer, so it turns null once the screen is deleted and doesn't dangle between tests.
    // The plain centre pointer has no such guard and may be used only between openSearch and
    // cleanup.
    QPointer<SearchGroupViewController> screen;
    Centre *centre = nullptr;

    // Has to come first in a test, since screen and centre are set here. It waits until the screen
    // is visible because later checks use isVisible and heights, which mean little before that.
    void openSearch()
    {
        centre = new Centre;
        stack = std::make_unique<ScreenFixture::Stack>(centre);
        screen = stack->push(new SearchGroupViewController);
        QTRY_VERIFY(screen->isVisible());
    }

    void type(const QString &text) { ScreenFixture::typeInto(screen->searchField(), text); }

    QStringList localRows()
    {
        QStringList names;
        TableView *table = screen->tablistview();
        for (int s = 0; s < table->numberOfSections(); ++s)
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
                table->scrollToRowAtIndexPath({s, r}, TableView::PositionNone, false);
                auto *cell = qobject_cast<GroupTableViewCell *>(table->cellForRowAtIndexPath({s, r}));
                names.append(cell ? shownText(cell->labTitle()) : QStringLiteral("<none>"));
            }
        return names;
    }

    // Reads the screen's results, not its table. The two can differ: with no match searchArr is
    // empty while the table still shows the action rows.
    QStringList sectionNames() const
    {
        QStringList names;
        for (const auto &s : screen->searchArr())
            names.append(s.name);
        return names;
    }

    QStringList notices() { return ScreenFixture::notices(screen); }

    // Lists the page numbers in the order the requests arrived, so a repeated or skipped page
    // shows up at once. The page travels as text and is turned into a number here.
    QList<int> pagesAsked() const
    {
        QList<int> pages;
        for (const auto &r : server.requests("searchGrp"))
            pages.append(r.data.value("pageNo").toInt());
        return pages;
    }

private slots:
    // If listening fails, Qt Test skips all the test functions, so none of them runs against a
    // server that isn't there.
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
    }

    void init()
    {
        // The user signed in here must be the kMe of the fixture rows, or ownRowLeadsToTheMeTab
        // would find a stranger's row instead of the user's own.
        ScreenFixture::signIn(kMe);
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(fixtureRows(), true));
        // Cleared after the rows are written, so that first() and pagesAsked see nothing from an
        // earlier test.
        server.clearRequests();
        // These are the two commands the tests set answers for. A test that scripts another
        // command has to add it here, or its reply may reach the next test.
        for (const char *command : {"findUser", "searchGrp"})
            server.clearReply(QLatin1String(command));
    }

    // Runs after a failed test too, so a screen left open by a failing check is gone before the
    // next init.
    void cleanup()
    {
        stack.reset();
    }

    void peopleThenGroups()
    {
        openSearch();
        QCOMPARE(shownText(screen->labelTitle()), QStringLiteral("通讯录搜索"));
        QCOMPARE(screen->searchbar()->placeholder(), QStringLiteral("输入关键字或者学工号搜索"));
        QCOMPARE(screen->tablistview()->numberOfSections(), 0);
        type(QStringLiteral("星"));
        QCOMPARE(sectionNames(), QStringList({"用户", "群组"}));
        // Each in the store's order (one row per ID).
        QCOMPARE(localRows(), QStringList({"星星", "星光社", "星园大学"}));
        QCOMPARE(screen->heightForHeaderInSection(screen->tablistview(), 0), 30.0);
        QCOMPARE(screen->heightForHeaderInSection(screen->tablistview(), 1), 30.0);
        QCOMPARE(screen->shownList(), SearchGroupViewController::LocalList);
        QVERIFY(screen->tablistview()->isVisible());
        QVERIFY(!screen->tablestragegrp()->isVisible() && !screen->tablestrageuser()->isVisible());
        // A person's row shows the unit; a group's does not.
        auto *row = qobject_cast<GroupTableViewCell *>(screen->tablistview()->cellForRowAtIndexPath({0, 0}));
        auto *dept = row->findChild<QLabel *>("deptLabel");
        // isVisibleTo asks whether the label would show if its row did, so the answer doesn't
        // depend on the row itself being on screen.
        QVERIFY(dept && dept->isVisibleTo(row));
        QCOMPARE(shownText(dept), QStringLiteral("计算机学院"));
        // Row 1 of section 1 is 星园大学, a unit. The label exists in its cell as well and is merely
        // hidden, which is why the check looks at visibility and not at a missing child.
        auto *groupRow = qobject_cast<GroupTableViewCell *>(screen->tablistview()->cellForRowAtIndexPath({1, 1}));
        QVERIFY(!groupRow->findChild<QLabel *>("deptLabel")->isVisibleTo(groupRow));
        // Typing searches the local store; people on the server are asked for only when an action
        // row is tapped.
        QVERIFY(server.requests().isEmpty() || server.requests("findUser").isEmpty());
    }

    // The action rows sit in one section, the people search at {0, 0} and the group search at {0,
    // 1}. Other tests tap those positions, so changing the order breaks them as well.
    void noMatchOffersTheTwoActionRows()
    {
        openSearch();
        type(QStringLiteral("zz"));
        QVERIFY(screen->searchArr().isEmpty());
        QCOMPARE(localRows(), QStringList({"  找人：zz", "  找群：zz"}));
        // The action rows have no title, so their header must take practically no room, against 30
        // for a section of results. A tiny height above zero passes too.
        QVERIFY(screen->heightForHeaderInSection(screen->tablistview(), 0) < 0.01);
        // Clearing the field empties the list: no results, no action rows.
        type(QString());
        // An empty text is not a search without a match: it leaves no section at all, where "zz"
        // leaves one with two rows.
        QCOMPARE(screen->tablistview()->numberOfSections(), 0);
        QVERIFY(localRows().isEmpty());
    }

    // In an SQL LIKE pattern a bare % or _ would match nearly every name, and a bare apostrophe
    // would end the string. The last row is the sharpest: "之%" read as a pattern would find 百分之一
    // as well as 百分之%百.
    void searchTextIsLiteral_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("percent") << "%" << QStringList{"百分之%百"};
        QTest::newRow("underscore") << "_" << QStringList{"下_划线"};
        QTest::newRow("quote") << "'" << QStringList{"O'Brien"};
        QTest::newRow("percent inside") << "之%" << QStringList{"百分之%百"};
    }
    void searchTextIsLiteral()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        openSearch();
        type(typed);
        QCOMPARE(localRows(), found);
    }

    void peopleOnTheServer()
    {
        openSearch();
        type(QStringLiteral("2021"));
        // The reply is set before the tap that sends the request. Its third entry is a string
        // instead of a record and must be dropped, which leaves two rows out of three entries.
        server.setReply("findUser", Reply::success(QVariantMap{{"users", QVariantList{
            QVariantMap{{"userId", "u1"}, {"userName", "王老师"}, {"type", "T"}, {"dept", "教务处"}, {"headImg", "/h.png"}},
            QVariantMap{{"userId", "u2"}, {"userName", "<i>李</i>"}, {"type", "S"}, {"dept", "文学院"},
                        {"profName", "汉语言文学"}},
            QString("not a record")}}}));
        screen->tablistview()->tapRowAtIndexPath({0, 0});
        QTRY_COMPARE(screen->shownList(), SearchGroupViewController::PeopleList);
        QCOMPARE(server.requests("findUser").first().data, QVariantMap({{"keyword", "2021"}}));
        QVERIFY(screen->tablestrageuser()->isVisible() && !screen->tablistview()->isVisible());
        QCOMPARE(screen->tablestrageuser()->numberOfRowsInSection(0), 2);
        auto *staff = qobject_cast<SearchinforTableViewCell *>(screen->tablestrageuser()->cellForRowAtIndexPath({0, 0}));
        auto *student = qobject_cast<SearchinforTableViewCell *>(screen->tablestrageuser()->cellForRowAtIndexPath({0, 1}));
        // The type decides the suffix: "T" gives 教职工 and "S" gives 学生. The first record has no
        // profName, so its detail ends in a bare slash. The tags in the second name have to appear
        // as plain text, not turn it italic.
        QCOMPARE(shownText(staff->nameLabel()), QStringLiteral("王老师(教职工)"));
        QCOMPARE(shownText(staff->detailLabel()), QStringLiteral("教务处/"));
        QCOMPARE(shownText(student->nameLabel()), QStringLiteral("<i>李</i>(学生)"));
        QCOMPARE(shownText(student->detailLabel()), QStringLiteral("文学院/汉语言文学"));
        QCOMPARE(screen->tablestrageuser()->rectForRowAtIndexPath({0, 0}).height(), 60.0);

        screen->tablestrageuser()->tapRowAtIndexPath({0, 1});
        // Read straight after the tap with no waiting, so the detail screen has to be pushed
        // within the tap itself.
        auto *detail = qobject_cast<FriendDetailViewController *>(stack->top());
        QVERIFY(detail);
        QCOMPARE(detail->friendInfoDic().value("userId").toString(), QStringLiteral("u2"));
        QCOMPARE(detail->friendInfoDic().value("profName").toString(), QStringLiteral("汉语言文学"));
    }

    void peopleSearchEmptyOrFailed()
    {
        openSearch();
        type(QStringLiteral("无此人"));
        server.queueReply("findUser", Reply::failure(1, "busy"));
        screen->tablistview()->tapRowAtIndexPath({0, 0});
        // After a failure the key and the action rows stay, so the user can try again. The test
        // does just that by tapping the same row once more below.
        QTRY_COMPARE(notices(), QStringList{"查找人失败：busy"});
        QCOMPARE(localRows(), QStringList({"  找人：无此人", "  找群：无此人"}));

        // Nobody found: the key goes, the list empties, the field keeps its text.
        server.queueReply("findUser", Reply::success(QVariantMap{{"users", QVariantList()}}));
        screen->tablistview()->tapRowAtIndexPath({0, 0});
        // Uses contains because the notice of the earlier failure may still be on screen.
        QTRY_VERIFY(notices().contains("未找到此联系人"));
        QCOMPARE(screen->tablistview()->numberOfSections(), 0);
        QCOMPARE(screen->searchbar()->text(), QStringLiteral("无此人"));
        QVERIFY(screen->sSearchKey().isEmpty());
        QVERIFY(!screen->bEditing());
        NoticeOverlay *notice = NoticeOverlay::noticesInView(screen).last();
        // The notice sits 210 below the middle of the screen. One pixel of slack is needed because
        // QRect rounds its centre down: for a height of 568 it gives 283, while QRectF gives 284.
        QVERIFY(qAbs(notice->geometry().center().y() - (QRectF(screen->rect()).center().y() + 210)) <= 1);
        QVERIFY(notice->imageName().isEmpty());
    }

    void groupPages()
    {
        openSearch();
        type(QStringLiteral("没有的群"));
        // Page 1 is a full page of 10 groups and every later page is empty, so the list can't grow
        // past 10 whatever the footer asks for.
        server.setHandler("searchGrp", [](const CampusServerDouble::Request &r) {
            return Reply::success(QVariantMap{{"grps", r.data.value("pageNo") == "1" ? groupsPage(1, 10) : QVariantList()}});
        });
        screen->tablistview()->tapRowAtIndexPath({0, 1});
        QTRY_COMPARE(screen->shownList(), SearchGroupViewController::GroupList);
        QCOMPARE(server.requests("searchGrp").first().data,
                 QVariantMap({{"groupType", "1,2"}, {"groupName", "没有的群"}, {"pageNo", "1"}, {"pageSize", "10"}}));
        QCOMPARE(screen->tablestragegrp()->numberOfRowsInSection(0), 10);
        // The number kept is the page to ask for next, not the last one shown: 1 before any
        // answer, 2 once page 1 has brought rows.
        QCOMPARE(screen->organizationPageNo(), 2);
        auto *cell = qobject_cast<GroupTableViewCell *>(screen->tablestragegrp()->cellForRowAtIndexPath({0, 0}));
        QCOMPARE(shownText(cell->labTitle()), QStringLiteral("群1"));

        // Two quick pulls ask for page 2 once; an empty page adds nothing.
        screen->OrganizationfooterRefresh();
        // No events run between the two calls, so the second comes while the first request is
        // still out and must be ignored.
        screen->OrganizationfooterRefresh();
        ScreenFixture::settle(server);
        QCOMPARE(pagesAsked(), QList<int>({1, 2}));
        QCOMPARE(screen->tablestragegrp()->numberOfRowsInSection(0), 10);
        // An empty page doesn't move the number on. Groups added later can then still be fetched
        // as page 2.
        QCOMPARE(screen->organizationPageNo(), 2);
        // The next pull asks for page 2 again, through the footer the user pulls.
        screen->refreshOrganizationFooterView()->beginRefreshing();
        ScreenFixture::settle(server);
        QCOMPARE(pagesAsked(), QList<int>({1, 2, 2}));
        // The footer has to return to Normal even when the page brought nothing, or it would stay
        // in its loading state.
        QCOMPARE(screen->refreshOrganizationFooterView()->state(), LoadMoreFooter::Normal);

        // A failure keeps the list and the page number.
        server.queueReply("searchGrp", Reply::failure(1, "busy"));
        screen->OrganizationfooterRefresh();
        QTRY_VERIFY(notices().contains("获取群列表失败：busy"));
        QCOMPARE(screen->organizationPageNo(), 2);
        QCOMPARE(screen->tablestragegrp()->numberOfRowsInSection(0), 10);
        QCOMPARE(screen->shownList(), SearchGroupViewController::GroupList);

        // Any change of the text goes back to the local list.
        type(QStringLiteral("星"));
        // The ten groups belong to the old text, so they give way to the local results as soon as
        // the text changes.
        QCOMPARE(screen->shownList(), SearchGroupViewController::LocalList);
    }

    // An empty first page never opens the group list. The local list stays in front but loses its
    // action rows, the text is kept, and the page number remains 1 because no page brought rows.
    void groupSearchFindsNothing()
    {
        openSearch();
        type(QStringLiteral("没有的群"));
        server.setReply("searchGrp", Reply::success(QVariantMap{{"grps", QVariantList()}}));
        screen->tablistview()->tapRowAtIndexPath({0, 1});
        QTRY_VERIFY(notices().contains("未找到相关数据"));
        QCOMPARE(screen->shownList(), SearchGroupViewController::LocalList);
        QCOMPARE(screen->tablistview()->numberOfSections(), 0);
        QCOMPARE(screen->searchbar()->text(), QStringLiteral("没有的群"));
        QCOMPARE(screen->organizationPageNo(), 1);
    }

    void aNewGroupSearchDropsTheAnswerOfTheLastOne()
    {
        openSearch();
        // The first search is answered at once, the second a moment later: the first
        // answer comes while the second search is out, and must not fill its list.
        server.setHandler("searchGrp", [](const CampusServerDouble::Request &r) {
            if (r.data.value("groupName") == "群甲")
                return Reply::success(QVariantMap{{"grps", groupsPage(1, 3)}});
            // The delay lies well inside the five seconds QTRY_COMPARE waits by default. Different
            // sizes and IDs, three groups from g1 against two from g50, show which answer filled
            // the list.
            return Reply::success(QVariantMap{{"grps", groupsPage(50, 2)}}).delayed(300);
        });
        type(QStringLiteral("群甲"));
        screen->FindStrangerGrp();
        // The overlay holds the keys meanwhile: the second text is put in by the screen's code.
        screen->searchField()->setText(QStringLiteral("群乙"));
        // QLineEdit emits textEdited for typing but not for setText, so the screen's change
        // handler is called by hand to bring the search key up to date.
        screen->searchBarTextDidChange(QStringLiteral("群乙"));
        screen->FindStrangerGrp();
        QTRY_COMPARE(screen->shownList(), SearchGroupViewController::GroupList);
        // Had the first answer got in, its three groups would stand here alone or ahead of the
        // two. The page number 2 below likewise shows that one answer was counted, not two.
        QCOMPARE(screen->strangerGrpArr().size(), 2);
        QCOMPARE(screen->strangerGrpArr().first().toMap().value("groupId").toString(), QStringLiteral("g50"));
        QCOMPARE(screen->organizationPageNo(), 2);
    }

    // The session is "p2p_" plus the ID for a person and "p2g_" plus the ID for a unit or a group.
    // The row key is PK_ID, so for the person filed twice the chat must refer to "cs_p_star", not
    // "Friend_p_star".
    void localRowsOpenChats_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<IndexPath>("row");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("rowKey");
        QTest::newRow("a person") << "星星" << IndexPath{0, 0} << "p2p_p_star" << "cs_p_star";
        // 星园 matches no person, and a section without rows is left out, so the unit stands at {0,
        // 0} although units normally come second.
        QTest::newRow("a unit") << "星园" << IndexPath{0, 0} << "p2g_xyu" << "xyu";
        QTest::newRow("a group") << "星光" << IndexPath{0, 0} << "p2g_usergrp_1" << "usergrp_1";
    }
    void localRowsOpenChats()
    {
        QFETCH(QString, typed);
        QFETCH(IndexPath, row);
        QFETCH(QString, sessionId);
        QFETCH(QString, rowKey);
        openSearch();
        type(typed);
        screen->tablistview()->tapRowAtIndexPath(row);
        auto *chat = qobject_cast<MessageViewController *>(stack->top());
        QVERIFY(chat);
        // The chat is expected on the stack at once, but its session ID may be set a moment later,
        // hence the wait.
        QTRY_COMPARE(chat->sessionId(), sessionId);
        QCOMPARE(chat->dbrecordDBPKID(), rowKey);
    }

    void serverGroupOpensItsInformation()
    {
        openSearch();
        type(QStringLiteral("没有的群"));
        server.setReply("searchGrp", Reply::success(QVariantMap{{"grps", groupsPage(7, 2)}}));
        screen->tablistview()->tapRowAtIndexPath({0, 1});
        QTRY_COMPARE(screen->shownList(), SearchGroupViewController::GroupList);
        // The answer holds g7 and g8, so the second row leads to g8. Tapping a row other than the
        // first shows that the index is really used.
        screen->tablestragegrp()->tapRowAtIndexPath({0, 1});
        auto *info = qobject_cast<GroupInfoViewController *>(stack->top());
        QVERIFY(info);
        QCOMPARE(info->groupid(), QStringLiteral("g8"));
        QCOMPARE(info->grouptype(), QStringLiteral("TYPE_GROUP_ORGANIZATION"));
    }

    void ownRowLeadsToTheMeTab()
    {
        openSearch();
        type(QStringLiteral("我自己"));
        QCOMPARE(localRows(), QStringList{"我自己"});
        screen->tablistview()->tapRowAtIndexPath({0, 0});
        // The user's own row opens no chat: the stack goes back to its root, and the centre's bar
        // selects the tab at index 4. The wait covers the time the return may take.
        QTRY_COMPARE(stack->nav()->viewControllers().size(), 1);
        QCOMPARE(centre->bar->tabbar()->selectedIndex(), 4u);
    }

    // The keyboard calls are made directly, with 216 as its height. Between them the checks touch
    // all three lists, since the one in front can change while the keyboard is up.
    void keyboardMovesTheListsBottom()
    {
        openSearch();
        const int full = screen->tablistview()->height();
        screen->keyboardWillShow(216);
        QCOMPARE(screen->tablistview()->height(), full - 216);
        QCOMPARE(screen->tablestragegrp()->height(), full - 216);
        screen->keyboardWillHide();
        QCOMPARE(screen->tablestrageuser()->height(), full);
    }
};

QTEST_MAIN(TestPeopleSearch)
#include "tst_peoplesearch.moc"
