// The public-account lists and the apps tab on a real store, against the campus-server
// double: the row button's look in each list kind, what a row opens, the search with
// its literal matching, the category drill-down, the tab's grouping, its hourly
// "queryApps" with an injected clock and the reply it stores, a broadcast from another
// thread, and the row button's commands (following, the home flag and its sort).

#include "base/Clock.h"
#include "base/DatePlugins.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/store/DataDictDao.h"
#include "data/store/PublicAccountDao.h"
#include "messaging/MessageViewController.h"
#include "base/BroadcastNames.h"
#include "platform/ProgressHUD.h"
#include "platform/SearchBar.h"
#include "public/AppsViewController.h"
#include "public/PublicAccountCell.h"
#include "public/PublicAccountTypeViewCell.h"
#include "public/PublicInforDetailViewController.h"
#include "public/PublicListController.h"
#include "public/WebViewController.h"
#include "server-double/CampusServerDouble.h"
#include "store/StoreFixture.h"
#include "support/HeadlessWebEngine.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// Lets a Reply travel as a test data column: addColumn<Reply>() and QFETCH(Reply, ...) store it in
// a QVariant, which needs the type known to the meta-type system. The macro has to stand at global
// scope, so it comes before the unnamed namespace opens.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
// The one account name the row button treats apart: it reads 取消首页 even with the home flag at "0",
// and a tap gives a notice instead of a command. Two tests rely on this exact text.
const QString kReportsName = QStringLiteral("学术报告");

// Builds one account record in the shape both the store and a "queryApps" reply take. An invalid
// QVariant for subscribed or isHome leaves the key out, which is a different case from "0". The
// type decides what a followed row opens: "1" leads to the chat, "3" with an indexUrl to the web
// view.
QVariantMap account(const QString &id, const QString &name, const QVariant &subscribed, const QVariant &isHome = "0",
                    const QString &type = "1")
{
    QVariantMap a{{"appId", id}, {"appName", name}, {"type", type}, {"funcDesc", name + "的介绍"},
                  {"headImg", "/app/" + id + ".png"}};
    if (subscribed.isValid())
        a.insert("subscribeStatus", subscribed);
    if (isHome.isValid())
        a.insert("isHome", isHome);
    return a;
}

// Takes its first map by value, so the caller's record stays as it was. On a key present in both,
// the value from more wins: with(account("PUB_3", "乙", "1"), {{"funcDesc", "a 字母"}}) replaces the
// description 乙的介绍 that account() made.
QVariantMap with(QVariantMap a, const QVariantMap &more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

// The given accounts take the place of those stored before; the broadcast test counts on this when
// it stores 丙 alone and expects the followed section to vanish. QVERIFY returns from this helper,
// not from the test calling it, so after a failure the test is marked failed but runs on.
void storeApps(const QVariantList &apps)
{
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(apps));
}

// An unknown id gives an empty account, so a comparison on its fields fails with a readable
// message rather than reading an empty optional. Where presence itself matters, the tests ask
// queryForId directly.
PublicAccount stored(const QString &appId)
{
    return PublicAccountDao::queryForId(appId).value_or(PublicAccount());
}

// A section without a title yields an empty string instead of being skipped, so the result also
// pins the number of sections.
QStringList sectionTitles(const QList<DataDict> &sections)
{
    QStringList out;
    for (const DataDict &s : sections)
        out.append(s.dictdataValue().value_or(QString()));
    return out;
}

// A section past the end gives an empty list. That matters in the QTRY_COMPARE loops, which call
// this while the sections may not have been rebuilt yet and must be able to try again.
QStringList names(const QList<DataDict> &sections, int section)
{
    QStringList out;
    if (section < sections.size())
        for (const PublicAccount &a : sections.at(section).otherArray())
            out.append(a.appName().value_or(QString()));
    return out;
}

// Read at the time of the call because init() signs in a fresh user before each row. The _data
// functions run before init(), so an expected value holding this id has to be built in the test
// body.
QString me()
{
    return DataEngine::getInstance()->userId();
}
} // namespace

// Tests of one pattern: fill the store, set the double's reply where one matters, push a screen on
// the stack, act on it, then check the screen, the store and the commands the double received.
// Whatever hangs on a reply or on table cells is awaited with QTRY macros; a command that must not
// be sent is checked after ScreenFixture::settle(), when there is nothing more to wait for.
class TestPublicLists : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // One server for the whole run. Requests are looked up by user id, so the fresh user of each
    // row starts with a count of zero, while replies set by a test stay until cleanup() clears
    // them.
    CampusServerDouble m_server;
    // Built anew for each row, so top() and topClass() speak only of screens that row has pushed.
    std::unique_ptr<ScreenFixture::Stack> m_stack;

    // A list of the kind pushed on the stack, its sections the grouping of the store.
    PublicListController *openList(const QString &kind, std::optional<QList<DataDict>> sections = std::nullopt)
    {
        // The sections are read from the store here, once, so storeApps() has to come before
        // openList(). An empty search key selects the accounts that have a name or a description.
        auto *list = new PublicListController;
        list->setKindType(kind);
        list->setTitle(QStringLiteral("列表"));
        // The search list, kind "3", gets no sections: it opens empty and fills itself when its
        // text changes.
        if (kind != QLatin1String("3"))
            list->setAppType(sections.value_or(PublicListController::subscriptionGrouping(
                PublicAccountDao::searcherNodePublicAccount(QString()))));
        m_stack->push(list);
        return list;
    }

    // Searches the table's cells, not the data, and skips cells of other classes. A null result
    // means that no cell shows the name at the moment, which is why callers poll with QTRY_VERIFY.
    // After a rebuild the cell has to be looked up again.
    static PublicAccountCell *cellOf(PublicListController *list, const QString &name)
    {
        TableView *table = list->appListTable();
        for (int s = 0; s < table->numberOfSections(); ++s)
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
                if (auto *cell = qobject_cast<PublicAccountCell *>(table->cellForRowAtIndexPath({s, r})))
                    if (cell->publicAccount().appName() == name)
                        return cell;
        return nullptr;
    }

    // Works on the list's sections, so it finds a row before a cell exists for it. Each account
    // sits at the same section and row in the table as in appType(), which makes the path fit for
    // tapRowAtIndexPath().
    static std::optional<IndexPath> pathOf(PublicListController *list, const QString &name)
    {
        for (int s = 0; s < list->appType().size(); ++s)
            for (int r = 0; r < list->appType().at(s).otherArray().size(); ++r)
                if (list->appType().at(s).otherArray().at(r).appName() == name)
                    return IndexPath{s, r};
        return std::nullopt;
    }

    // Counts the commands of the current user only. The cast gives QCOMPARE an int on both sides.
    int sent(const QString &command) const { return int(m_server.requestsOf(me(), command).size()); }
    // Needs at least one such request, since last() must not be called on an empty list. Callers
    // first check the count or wait for the alert that ends the command.
    QVariantMap lastSent(const QString &command) const { return m_server.requestsOf(me(), command).last().data; }

private slots:
    // Runs once, before any row. If the server can't listen, QVERIFY fails here and QtTest runs
    // none of the tests.
    void initTestCase()
    {
        StoreFixture::setUp(m_dir);
        QVERIFY(m_server.listen());
        m_server.configureHub();
    }

    // Runs before each data row, not just each test. The globals are written after the sign-in and
    // before any screen exists; a test that needs another value overwrites it before it opens its
    // list.
    void init()
    {
        ScreenFixture::signIn(StoreFixture::useFreshUser());
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_REALID"), QStringLiteral("2021010001"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_REALUSERID"), QStringLiteral("2021010001"));
        // The ampersand is there on purpose: put into a query string as it is, it would end the
        // parameter. The row tap test expects it as a%26b.
        ScreenFixture::setGlobal(QStringLiteral("USER_PASSWORD"), QStringLiteral("a&b"));
        // An invalid value removes the stored time, so each row starts as if the apps had never
        // been fetched. The failure test reads this state back as "<missing>".
        ScreenFixture::setGlobal(QStringLiteral("LAST_REFRESH_PUBLIC_TIME"), QVariant());
        m_stack = std::make_unique<ScreenFixture::Stack>();
    }

    // Runs after failed rows too. The screens go first, so none is alive when the clock and the
    // replies change back. A test that sets a reply for a further command has to add its name
    // here, or the reply leaks into later rows.
    void cleanup()
    {
        m_stack.reset();
        Clock::reset();
        for (const char *command : {"subscribe", "updateSingleAppHomeStatus", "queryApps"})
            m_server.clearReply(QLatin1String(command));
    }

    // ---- the lists --------------------------------------------------------------------

    void buttonFollowsStateAndKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("app");
        QTest::addColumn<QString>("title");
        // Kind "1" is left out because its rows are categories, which have no such button. For an
        // account that is not followed the title is the same in the other four kinds, whatever the
        // home flag.
        for (const char *kind : {"0", "2", "3", "4"})
            QTest::addRow("not followed, kind %s", kind) << kind << account("PUB_x", "甲", "0") << "关注";
        // For followed accounts kind "2" is the one whose button deals with the home page. The
        // next row keeps the flag at "0" and still expects 取消首页, so the name alone decides there.
        QTest::newRow("home app") << "2" << account("PUB_x", "甲", "1", "1") << "取消首页";
        QTest::newRow("the reports off the home page") << "2" << account("PUB_x", kReportsName, "1", "0") << "取消首页";
        QTest::newRow("not on the home page") << "2" << account("PUB_x", "甲", "1", "0") << "加入首页";
        for (const char *kind : {"0", "3", "4"})
            QTest::addRow("followed, kind %s", kind) << kind << account("PUB_x", "甲", "1", "1") << "已关注";
    }
    void buttonFollowsStateAndKind()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, app);
        QFETCH(QString, title);
        storeApps({app});
        PublicListController *list = openList(kind);
        // The search list is empty on opening; an empty key makes it show the stored account.
        if (kind == QLatin1String("3"))
            list->searchBarTextDidChange(QString());
        PublicAccountCell *cell = nullptr;
        // The cell is assigned inside the macro, so the pointer of the successful try is kept for
        // the checks below.
        QTRY_VERIFY(cell = cellOf(list, app.value("appName").toString()));
        QCOMPARE(cell->addOpneMyApp()->text(), title);
        QVERIFY(cell->addOpneMyApp()->isEnabled());
        // A followed account's count is not shown in the lists.
        if (app.value("subscribeStatus") == "1")
            QVERIFY(!cell->badgerNumer()->isVisibleTo(cell));
    }

    void rowTapsOpenTheApp_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("app");
        QTest::addColumn<QString>("opened");
        // REAL_USER_ID and LOGIN_PWD are placeholders in the address, filled in when the page
        // opens. With the values from init() the result is u=2021010001&p=a%26b.
        const QVariantMap web = with(account("PUB_web", "网页", "1", "1", "3"),
                                     {{"indexUrl", "http://apps.example/a?u=REAL_USER_ID&p=LOGIN_PWD"}});
        const QVariantMap plain = account("PUB_plain", "账号", "1", "1");
        for (const char *kind : {"0", "2", "3", "4"}) {
            QTest::addRow("web application, kind %s", kind) << kind << web << "WebViewController";
            QTest::addRow("account, kind %s", kind) << kind << plain << "MessageViewController";
            // Following is looked at first: an account with status "0" leads to its detail page in
            // each of these kinds, not to the chat its type would give.
            QTest::addRow("not followed, kind %s", kind) << kind << account("PUB_new", "新号", "0")
                                                         << "PublicInforDetailViewController";
        }
    }
    void rowTapsOpenTheApp()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, app);
        QFETCH(QString, opened);
        storeApps({app});
        PublicListController *list = openList(kind);
        if (kind == QLatin1String("3"))
            list->searchBarTextDidChange(QString());
        // Taken from the data, so the tap needs no wait for the table to build its cells.
        const std::optional<IndexPath> path = pathOf(list, app.value("appName").toString());
        QVERIFY(path);
        list->appListTable()->tapRowAtIndexPath(*path);
        QCOMPARE(m_stack->topClass(), opened);
        const QString appId = app.value("appId").toString();
        // The class was already checked above; these branches make sure the right account was
        // handed over. A chat is keyed by the id with a prefix, for instance p2p_PUB_plain, while
        // the detail page opened from a list gets an empty session id.
        if (auto *web = qobject_cast<WebViewController *>(m_stack->top())) {
            QCOMPARE(web->webUrl(), QStringLiteral("http://apps.example/a?u=2021010001&p=a%26b"));
            QCOMPARE(web->publicId(), std::optional<QString>(appId));
        } else if (auto *chat = qobject_cast<MessageViewController *>(m_stack->top())) {
            QCOMPARE(chat->sessionId(), "p2p_" + appId);
        } else if (auto *detail = qobject_cast<PublicInforDetailViewController *>(m_stack->top())) {
            QCOMPARE(detail->publicaccount()->appId(), std::optional<QString>(appId));
            QCOMPARE(detail->sessionId(), QString());
        }
        // The row stays selected.
        QCOMPARE(list->appListTable()->indexPathForSelectedRow(), path);
    }

    void searchMatchesLiterally_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("found");
        // The three signs mean something in SQL: a quote ends a string, and in LIKE "%" matches
        // any text and "_" any one character. Taken as a wildcard, "_" would find all four
        // accounts instead of just a_b.
        QTest::newRow("quote") << "'" << QStringList{"O'Brien"};
        QTest::newRow("percent") << "%" << QStringList{"百分之百%"};
        QTest::newRow("underscore") << "_" << QStringList{"a_b"};
        QTest::newRow("a name with a quote") << "O'Brien" << QStringList{"O'Brien"};
    }
    void searchMatchesLiterally()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, found);
        storeApps({account("PUB_1", "O'Brien", "1"), account("PUB_2", "百分之百%", "0"), account("PUB_3", "a_b", "0"),
                   account("PUB_4", "abc", "1")});
        PublicListController *list = openList("3");
        ScreenFixture::typeInto(list->searchField(), key);
        QStringList all;
        // Matches are gathered over all sections because O'Brien is followed and the other two
        // expected hits are not, so they come up under different titles.
        for (int s = 0; s < list->appType().size(); ++s)
            all += names(list->appType(), s);
        QCOMPARE(all, found);
    }

    void searchListsFollowedFirst()
    {
        // The key "a" is looked for in name and description. 乙 is found by its description and a甲
        // by its name; 图书馆 and 食堂 have it in neither. 无名 matches by description, but its status
        // "2" puts it in neither section.
        storeApps({account("PUB_1", "图书馆", "1"), account("PUB_2", "食堂", "0"),
                   with(account("PUB_3", "乙", "1"), {{"funcDesc", "a 字母"}}), account("PUB_4", "a甲", "0"),
                   with(account("PUB_5", "无名", "2"), {{"funcDesc", "a 状态不明"}})});
        PublicListController *list = openList("3");
        QCOMPARE(list->appListTable()->numberOfSections(), 0); // empty on open
        QCOMPARE(shownText(list->labelTitle()), QStringLiteral("应用搜索"));
        ScreenFixture::typeInto(list->searchField(), QStringLiteral("a"));
        QCOMPARE(list->sSearchKey(), QStringLiteral("a"));
        QCOMPARE(sectionTitles(list->appType()), (QStringList{"我的应用", "未关注应用"}));
        QCOMPARE(names(list->appType(), 0), QStringList{"乙"});
        QCOMPARE(names(list->appType(), 1), QStringList{"a甲"});
        QCOMPARE(list->appListTable()->numberOfSections(), 2);
        // Clearing the text lists every account with a name or a description.
        ScreenFixture::typeInto(list->searchField(), QString());
        // Four of the five stored accounts: 图书馆 and 乙 as followed, 食堂 and a甲 as not followed. 无名
        // is still left out for its status.
        QCOMPARE(names(list->appType(), 0).size() + names(list->appType(), 1).size(), 4);
        // The search key closes the keyboard and keeps the list.
        list->searchField()->setFocus();
        // Emits the search bar's signal directly, as the search key would. The list must stay as
        // it was, so the two sections are counted again afterwards.
        emit list->searchBar()->searchButtonClicked();
        QVERIFY(!list->searchField()->hasFocus());
        QCOMPARE(list->appType().size(), 2);
    }

    void keyboardShortensTheSearchList()
    {
        PublicListController *list = openList("3");
        // The table begins 108 points down and fills the rest of the screen. The keyboard's 216
        // points come off the height alone; the top edge must not move, and hiding the keyboard
        // must restore this exact height.
        const int full = list->appListTable()->height();
        QCOMPARE(list->appListTable()->y(), 64 + 44);
        QCOMPARE(full, list->height() - 64 - 44);
        list->keyboardWillShow(216);
        QCOMPARE(list->appListTable()->height(), full - 216);
        QCOMPARE(list->appListTable()->y(), 64 + 44);
        list->keyboardWillHide();
        QCOMPARE(list->appListTable()->height(), full);
        // Other kinds ignore the keyboard.
        PublicListController *mine = openList("2", QList<DataDict>{});
        const int height = mine->appListTable()->height();
        mine->keyboardWillShow(216);
        QCOMPARE(mine->appListTable()->height(), height);
    }

    void categoryRowOpensItsList()
    {
        // A category collects accounts whose appType equals its dictdataName, here 学习, while the
        // screen shows its dictdataValue, 学习类. 食堂 has the type 生活, for which no category is
        // stored, so it turns up in neither row.
        storeApps({with(account("PUB_1", "图书馆", "1"), {{"appType", "学习"}}),
                   with(account("PUB_2", "食堂", "0"), {{"appType", "生活"}})});
        QVERIFY(DataDictDao::updateDataDictWithType(
            {QVariantMap{{"dictdataId", "601"}, {"dictdataName", "学习"}, {"dictdataValue", "学习类"}, {"dicttypeId", "6"}},
             QVariantMap{{"dictdataId", "603"}, {"dictdataName", "办公"}, {"dictdataValue", "办公类"}, {"dicttypeId", "6"}}},
            "6"));
        const QList<DataDict> categories
            = PublicAccountDao::getPublicAccountWhere({}, {}, DataDictDao::queryDataDict("where dicttypeId =?", {"6"}));
        // Kind "1" turns the sections round: the categories are the rows of a single section. 办公
        // has no account but keeps its row, with the number 0.
        PublicListController *list = openList("1", categories);
        QCOMPARE(list->appListTable()->numberOfSections(), 1);
        QCOMPARE(list->appListTable()->numberOfRowsInSection(0), 2);
        PublicAccountTypeViewCell *empty = nullptr;
        QTRY_VERIFY(empty = qobject_cast<PublicAccountTypeViewCell *>(list->appListTable()->cellForRowAtIndexPath({0, 1})));
        QCOMPARE(shownText(empty->labTitle()), QStringLiteral("办公类"));
        QCOMPARE(shownText(empty->labNum()), QStringLiteral("0"));
        list->appListTable()->tapRowAtIndexPath({0, 0});
        auto *category = qobject_cast<PublicListController *>(m_stack->top());
        // Both screens are of the same class, so the cast alone would also succeed if the tap had
        // opened nothing. Comparing with list proves that a new screen is on top.
        QVERIFY(category && category != list);
        QCOMPARE(category->kindType(), QStringLiteral("4"));
        QCOMPARE(shownText(category->labelTitle()), QStringLiteral("学习类"));
        QCOMPARE(names(category->appType(), 0), QStringList{"图书馆"});
        QTRY_VERIFY(cellOf(category, QStringLiteral("图书馆")));
        QCOMPARE(cellOf(category, QStringLiteral("图书馆"))->addOpneMyApp()->text(), QStringLiteral("已关注"));
    }

    // ---- the apps tab -----------------------------------------------------------------

    void tabGroupsByFollowing_data()
    {
        QTest::addColumn<QVariantList>("apps");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("followed");
        QTest::newRow("no accounts") << QVariantList{} << QStringList{} << QStringList{};
        QTest::newRow("only followed") << QVariantList{account("PUB_1", "甲", "1"), account("PUB_2", "乙", "1")}
                                       << QStringList{"我的应用"} << QStringList{"甲", "乙"};
        QTest::newRow("only not followed") << QVariantList{account("PUB_1", "甲", "0")} << QStringList{"未关注应用"}
                                           << QStringList{};
        // Only the exact values "1" and "0" sort an account into a section. Status "2" and a
        // missing status are both left out, without an error.
        QTest::newRow("other states in neither")
            << QVariantList{account("PUB_1", "甲", "2"), account("PUB_2", "乙", QVariant()), account("PUB_3", "丙", "1")}
            << QStringList{"我的应用"} << QStringList{"丙"};
        QVariantMap nameless = account("PUB_1", QString(), "1");
        // account() writes an empty name and still makes the description 的介绍 from it, so both keys
        // must go to get a record with neither. This one is followed, so if it were listed a
        // section 我的应用 would appear.
        nameless.remove("appName");
        nameless.remove("funcDesc");
        QTest::newRow("no name and no description") << QVariantList{nameless, account("PUB_2", "乙", "0")}
                                                     << QStringList{"未关注应用"} << QStringList{};
    }
    void tabGroupsByFollowing()
    {
        QFETCH(QVariantList, apps);
        QFETCH(QStringList, sections);
        QFETCH(QStringList, followed);
        // The store is filled before the tab is created, so the first grouping can be checked
        // without waiting.
        storeApps(apps);
        auto *tab = m_stack->push(new AppsViewController);
        QCOMPARE(shownText(tab->labelTitle()), QStringLiteral("应用市场"));
        QCOMPARE(tab->vc1()->kindType(), QStringLiteral("2"));
        QCOMPARE(tab->vc1()->parentWidget(), tab);
        QVERIFY(tab->vc1()->isVisible());
        QCOMPARE(tab->vc1()->geometry(), QRect(0, 64, 320, 568 - 64));
        QCOMPARE(sectionTitles(tab->vc1()->appType()), sections);
        QCOMPARE(tab->vc1()->appListTable()->numberOfSections(), sections.size());
        // Without followed accounts the first section, if there is one, holds those not followed,
        // so an empty column means there is nothing to compare here.
        if (!followed.isEmpty())
            QCOMPARE(names(tab->vc1()->appType(), 0), followed);
        // The search button opens a new search list each time.
        QTest::mouseClick(tab->searchButton(), Qt::LeftButton);
        auto *search = qobject_cast<PublicListController *>(m_stack->top());
        QVERIFY(search);
        QCOMPARE(search->kindType(), QStringLiteral("3"));
        QCOMPARE(tab->search(), search);
    }

    void tabListReachesTheTabBar()
    {
        QVariantList apps;
        for (int i = 0; i < 12; ++i)
            apps.append(account(QStringLiteral("PUB_%1").arg(i), QStringLiteral("应用%1").arg(i), i % 2 ? "1" : "0"));
        storeApps(apps);
        auto *tab = m_stack->push(new AppsViewController);
        QTRY_VERIFY(tab->vc1()->isVisible());
        // The main tabs' bar covers the bottom 49 points; the rows run down to it, not short of it.
        TableView *table = tab->vc1()->appListTable();
        // The table sits inside the list's view, which sits inside the tab; mapTo() turns its
        // lower edge into the tab's own coordinates, the ones the screen height is measured in. On
        // a screen 568 points high the expected edge is at 519.
        const int bottom = table->mapTo(tab, QPoint(0, table->height())).y();
        QCOMPARE(bottom, int(DeviceMetrics::screenSize().height()) - 49);
    }

    void tabRefreshesHourly_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("onAppearing");
        // The same moment is fixed again in the test body, and the two must agree, since the
        // stored times are worked out from this one. 3599 and 3601 seconds stand on either side of
        // the hour; the exact 3600 is not pinned. A text that is no date counts like a missing
        // time.
        const QDateTime now = QDateTime(QDate(2024, 9, 10), QTime(12, 0));
        QTest::newRow("no stored time") << QVariant() << 1;
        QTest::newRow("unreadable") << QVariant("yesterday") << 1;
        QTest::newRow("3599 s ago") << QVariant(DatePlugins::stringFromDateDB(now.addSecs(-3599))) << 0;
        QTest::newRow("3601 s ago") << QVariant(DatePlugins::stringFromDateDB(now.addSecs(-3601))) << 1;
    }
    void tabRefreshesHourly()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, onAppearing);
        const QDateTime now = QDateTime(QDate(2024, 9, 10), QTime(12, 0));
        Clock::setNowProvider([now] { return now; });
        ScreenFixture::setGlobal(QStringLiteral("LAST_REFRESH_PUBLIC_TIME"), stored);
        auto *tab = new AppsViewController;
        // Creating the tab asks in every case.
        ScreenFixture::settle(m_server);
        // Counting before the push separates the request of the constructor from the one made on
        // appearing. With a time 3601 s old the total becomes 2, with 3599 s it stays 1. No
        // "queryApps" reply is set here, because a list of apps would store a new time and change
        // the second count.
        QCOMPARE(sent("queryApps"), 1);
        QCOMPARE(lastSent("queryApps"), (QVariantMap{{"1", "1"}}));
        m_stack->push(tab);
        ScreenFixture::settle(m_server);
        QCOMPARE(sent("queryApps"), 1 + onAppearing);
    }

    void queryAppsReplaceTheStore()
    {
        storeApps({account("PUB_old", "旧应用", "1")});
        const QDateTime now = QDateTime(QDate(2024, 9, 10), QTime(12, 0));
        Clock::setNowProvider([now] { return now; });
        // Set before the tab is created, because its constructor already sends the request.
        // PUB_old is missing from the list on purpose: the reply replaces the stored accounts and
        // does not merge with them.
        m_server.setReply("queryApps",
                          Reply::success(QVariantMap{
                              {"result", "1"},
                              {"apps", QVariantList{with(account("PUB_new", "新应用", "1", "1", "3"),
                                                         {{"indexUrl", "/apps/new.html"}, {"isOfficial", "1"},
                                                          {"debugMode", "0"}, {"debugUser", "2021010001"}}),
                                                    account("PUB_other", "其他", "0")}},
                              {"dict", QVariantList{QVariantMap{{"dictdataId", "601"}, {"dictdataName", "学习"},
                                                                {"dictdataValue", "学习类"}, {"dicttypeId", "6"}}}}}));
        auto *tab = m_stack->push(new AppsViewController);
        QTRY_COMPARE(names(tab->vc1()->appType(), 0), QStringList{"新应用"});
        QCOMPARE(names(tab->vc1()->appType(), 1), QStringList{"其他"});
        QVERIFY(!PublicAccountDao::queryForId("PUB_old"));
        const PublicAccount app = stored("PUB_new");
        // These four keys come from the reply alone, as account() never sets them. QVERIFY2 prints
        // the key that was lost.
        for (const char *key : {"indexUrl", "isOfficial", "debugMode", "debugUser"})
            QVERIFY2(app.getValue(QLatin1String(key)).isValid(), key);
        // The time comes from the injected clock and not the system's, so it can be compared as
        // exact text.
        QCOMPARE(ScreenFixture::global("LAST_REFRESH_PUBLIC_TIME"), DatePlugins::stringFromDateDB(now));
        QTRY_COMPARE(DataDictDao::queryDataDict("where dicttypeId =?", {"6"}).size(), 1);
    }

    void failedQueryAppsChangesNothing_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("refused") << Reply::failure(3, "不行");
        QTest::newRow("dropped") << Reply::drop();
        // The command succeeds but carries no "apps" key. That has to count as a failure and not
        // as an empty list, which would wipe the stored accounts.
        QTest::newRow("no list of apps") << Reply::success(QVariantMap{{"result", "1"}});
    }
    void failedQueryAppsChangesNothing()
    {
        QFETCH(Reply, reply);
        storeApps({account("PUB_old", "旧应用", "1")});
        m_server.setReply("queryApps", reply);
        auto *tab = m_stack->push(new AppsViewController);
        ScreenFixture::settle(m_server);
        QVERIFY(PublicAccountDao::queryForId("PUB_old"));
        // The refresh time must stay unset after a failure: stamping it would hold back the next
        // request for an hour. The failure is also silent, so no alert may be visible.
        QCOMPARE(ScreenFixture::global("LAST_REFRESH_PUBLIC_TIME"), QStringLiteral("<missing>"));
        QCOMPARE(names(tab->vc1()->appType(), 0), QStringList{"旧应用"});
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    void broadcastFromAnotherThreadRebuilds()
    {
        storeApps({account("PUB_1", "甲", "1")});
        auto *tab = m_stack->push(new AppsViewController);
        QCOMPARE(names(tab->vc1()->appType(), 0), QStringList{"甲"});
        storeApps({account("PUB_1", "甲", "1"), account("PUB_2", "乙", "1")});
        QThread *poster = QThread::create([] {
            NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
        });
        poster->start();
        // The main thread is blocked here and handles no events, so post() must return without
        // waiting for the screen to rebuild. The rebuild itself follows once QTRY_COMPARE below
        // runs the event loop. A QThread may be deleted only after it has finished, hence the wait
        // first.
        QVERIFY(poster->wait(5000));
        delete poster;
        QTRY_COMPARE(names(tab->vc1()->appType(), 0), (QStringList{"甲", "乙"}));
        // And the other observed name.
        storeApps({account("PUB_3", "丙", "0")});
        NotificationCenter::defaultCenter().post(BroadcastNames::kHomeAppsChange);
        QTRY_COMPARE(sectionTitles(tab->vc1()->appType()), QStringList{"未关注应用"});
        // The recommended list is kept current too.
        storeApps({with(account("PUB_4", "丁", "0"), {{"isRecommend", "1"}})});
        NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
        QTRY_COMPARE(names(tab->vc3()->appType(), 0), QStringList{"丁"});
    }

    // ---- the row button ---------------------------------------------------------------

    void theReportsStayOnTheHomePage_data()
    {
        QTest::addColumn<QVariant>("subscribed");
        // The notice comes before the question of following: with status "0" the button would
        // otherwise send "subscribe".
        QTest::newRow("followed") << QVariant("1");
        QTest::newRow("not followed") << QVariant("0");
    }
    void theReportsStayOnTheHomePage()
    {
        QFETCH(QVariant, subscribed);
        storeApps({account("PUB_r", kReportsName, subscribed, "1")});
        PublicListController *list = openList("2");
        PublicAccountCell *cell = nullptr;
        QTRY_VERIFY(cell = cellOf(list, kReportsName));
        QTest::mouseClick(cell->addOpneMyApp(), Qt::LeftButton);
        QStringList huds;
        for (ProgressHUD *hud : ProgressHUD::allHUDsForView(list->window()))
            huds.append(hud->labelText());
        QCOMPARE(huds, QStringList{"默认应用，无法取消！"});
        ScreenFixture::settle(m_server);
        // Checked after settle(), since a command still on its way would make a count of zero mean
        // nothing. Adding both counts covers following and the home flag in one line.
        QCOMPARE(sent("subscribe") + sent("updateSingleAppHomeStatus"), 0);
    }

    void homeFlagSortsAfterTheLargest()
    {
        // The new place is one above the largest sort among the home apps: 1001 and 1003 give
        // 1004. The gap at 1002 is not filled, and the app's own sort "0" is replaced.
        storeApps({with(account("PUB_1", "甲", "1", "1"), {{"userSort", "1001"}}),
                   with(account("PUB_3", "丙", "1", "1"), {{"userSort", "1003"}}),
                   with(account("PUB_x", "新", "1", "0"), {{"userSort", "0"}})});
        PublicListController *list = openList("2");
        // Starts counting before the click, so the broadcast sent after the change can't be
        // missed.
        BroadcastCounter broadcasts(BroadcastNames::kPublicAttention);
        PublicAccountCell *cell = nullptr;
        QTRY_VERIFY(cell = cellOf(list, "新"));
        QPushButton *button = cell->addOpneMyApp();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(sent("updateSingleAppHomeStatus"), 1);
        QCOMPARE(lastSent("updateSingleAppHomeStatus"), (QVariantMap{{"appId", "PUB_x"}, {"sort", "1004"}, {"isHome", "1"}}));
        QTRY_COMPARE(ScreenFixture::notices(list), QStringList{"加入首页成功！"});
        // The text set right after the change is longer than the 取消首页 a newly built row shows for
        // a home app; both forms are expected.
        QCOMPARE(button->text(), QStringLiteral("取消首页展示"));
        const PublicAccount app = stored("PUB_x");
        QCOMPARE(app.isHome(), std::optional<QString>("1"));
        QCOMPARE(app.userSort(), std::optional<QString>("1004"));
        QCOMPARE(app.getValue("userSort").toString(), QStringLiteral("1004"));
        QTRY_VERIFY(broadcasts.hits >= 1);
        QVERIFY(ProgressHUD::allHUDsForView(list).isEmpty());
    }

    void homeFlagSortCases_data()
    {
        QTest::addColumn<QVariantList>("apps");
        QTest::addColumn<QVariantMap>("sent");
        // Taking an app off sends sort "0", whatever place it had; the 1002 is dropped.
        QTest::newRow("taking an app off")
            << QVariantList{with(account("PUB_x", "新", "1", "1"), {{"userSort", "1002"}})}
            << QVariantMap{{"appId", "PUB_x"}, {"sort", "0"}, {"isHome", "0"}};
        QTest::newRow("first home app")
            << QVariantList{account("PUB_x", "新", "1", "0")} << QVariantMap{{"appId", "PUB_x"}, {"sort", "1001"}, {"isHome", "1"}};
        QTest::newRow("absent flag counts as off")
            << QVariantList{account("PUB_x", "新", "1", QVariant()),
                            with(account("PUB_1", "甲", "1", "1"), {{"userSort", "1001"}})}
            << QVariantMap{{"appId", "PUB_x"}, {"sort", "1002"}, {"isHome", "1"}};
        // Neither 3 nor the unreadable "abc" lifts or lowers the result: it is 1001, the same as
        // for the first home app. Numbering therefore starts at 1001 even when older entries hold
        // smaller sorts.
        QTest::newRow("old small sorts")
            << QVariantList{account("PUB_x", "新", "1", "0"), with(account("PUB_1", "甲", "1", "1"), {{"userSort", "3"}}),
                            with(account("PUB_2", "乙", "1", "1"), {{"userSort", "abc"}})}
            << QVariantMap{{"appId", "PUB_x"}, {"sort", "1001"}, {"isHome", "1"}};
    }
    void homeFlagSortCases()
    {
        QFETCH(QVariantList, apps);
        QFETCH(QVariantMap, sent);
        storeApps(apps);
        PublicListController *list = openList("2");
        PublicAccountCell *cell = nullptr;
        QTRY_VERIFY(cell = cellOf(list, "新"));
        QTest::mouseClick(cell->addOpneMyApp(), Qt::LeftButton);
        // The fetched column is also called sent and hides the member function, hence this->.
        QTRY_COMPARE(this->sent("updateSingleAppHomeStatus"), 1);
        QCOMPARE(lastSent("updateSingleAppHomeStatus"), sent);
        const bool on = sent.value("isHome") == "1";
        QTRY_COMPARE(ScreenFixture::notices(list), QStringList{on ? "加入首页成功！" : "取消首页展示成功！"});
        QCOMPARE(stored("PUB_x").isHome(), std::optional<QString>(on ? "1" : "0"));
        QCOMPARE(stored("PUB_x").userSort(), std::optional<QString>(sent.value("sort").toString()));
    }

    void refusedHomeFlagChangesNothing()
    {
        // The sort "7" is a value the client would not hand out itself, so finding it again after
        // the refusal proves that nothing was written.
        storeApps({with(account("PUB_x", "新", "1", "0"), {{"userSort", "7"}})});
        m_server.setReply("updateSingleAppHomeStatus", Reply::failure(2, "不行"));
        PublicListController *list = openList("2");
        PublicAccountCell *cell = nullptr;
        QTRY_VERIFY(cell = cellOf(list, "新"));
        QTest::mouseClick(cell->addOpneMyApp(), Qt::LeftButton);
        QTRY_COMPARE(ScreenFixture::notices(list), QStringList{"加入首页失败！不行"});
        QCOMPARE(cell->addOpneMyApp()->text(), QStringLiteral("加入首页"));
        QCOMPARE(stored("PUB_x").isHome(), std::optional<QString>("0"));
        QCOMPARE(stored("PUB_x").userSort(), std::optional<QString>("7"));
        // The list's own account keeps its sort too, so a later write stores no refused one.
        QCOMPARE(list->appType().first().otherArray().first().userSort(), std::optional<QString>("7"));
    }

    void followingNeedsAResult_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("alert");
        // A successful reply without "result" still counts as not followed. A lost reply has its
        // own text, because the client can't tell whether the server carried the command out.
        QTest::newRow("no result") << Reply::success(QVariantMap{{"other", "1"}}) << "添加失败！";
        QTest::newRow("refused") << Reply::failure(2, "不行") << "添加失败！不行";
        QTest::newRow("lost") << Reply::drop() << "网络超时，请稍后查看结果";
    }
    void followingNeedsAResult()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, alert);
        storeApps({account("PUB_x", "新", "0", "1")});
        m_server.setReply("subscribe", reply);
        PublicListController *list = openList("2");
        PublicAccountCell *cell = nullptr;
        QTRY_VERIFY(cell = cellOf(list, "新"));
        QTest::mouseClick(cell->addOpneMyApp(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::alertWith(alert));
        QCOMPARE(lastSent("subscribe"), (QVariantMap{{"publicId", "PUB_x"}, {"userId", me()}}));
        QCOMPARE(stored("PUB_x").subscribeStatus(), std::optional<QString>("0"));
        // Following from the user's apps clears the home flag, but only after success; here it
        // must still be "1".
        QCOMPARE(stored("PUB_x").isHome(), std::optional<QString>("1"));
    }

    void followingFromTheUsersApps()
    {
        // Starts with the opposite of what is expected afterwards, so each of the three fields has
        // to change: status 0 to 1, isReceive 0 to 1, isHome 1 to 0.
        storeApps({with(account("PUB_x", "新", "0", "1"), {{"isReceive", "0"}})});
        m_server.setReply("subscribe", Reply::success(QVariantMap{{"result", "true"}}));
        PublicListController *list = openList("2");
        PublicAccountCell *cell = nullptr;
        QTRY_VERIFY(cell = cellOf(list, "新"));
        QTest::mouseClick(cell->addOpneMyApp(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("添加成功！")));
        const PublicAccount app = stored("PUB_x");
        QCOMPARE(app.subscribeStatus(), std::optional<QString>("1"));
        QCOMPARE(app.isReceive(), std::optional<QString>("1"));
        QCOMPARE(app.isHome(), std::optional<QString>("0")); // the user's apps clear the flag
    }

    void followingFromTheSearchMovesTheAccount()
    {
        storeApps({account("PUB_1", "甲a", "1"), account("PUB_x", "新a", "0", "1")});
        m_server.setReply("subscribe", Reply::success(QVariantMap{{"result", "true"}}));
        PublicListController *list = openList("3");
        ScreenFixture::typeInto(list->searchField(), QStringLiteral("a"));
        QCOMPARE(names(list->appType(), 1), QStringList{"新a"});
        PublicAccountCell *cell = nullptr;
        QTRY_VERIFY(cell = cellOf(list, "新a"));
        QTest::mouseClick(cell->addOpneMyApp(), Qt::LeftButton);
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("添加成功！")));
        // The account moves up from the second section to the first, and the section left empty
        // disappears instead of staying with no rows.
        QCOMPARE(sectionTitles(list->appType()), QStringList{"我的应用"});
        QCOMPARE(names(list->appType(), 0), (QStringList{"甲a", "新a"}));
        QCOMPARE(stored("PUB_x").isHome(), std::optional<QString>("1")); // other lists keep the flag
        // Looked up again, since the list was rebuilt and the earlier pointer may no longer belong
        // to this row.
        QTRY_VERIFY(cellOf(list, "新a"));
        QCOMPARE(cellOf(list, "新a")->addOpneMyApp()->text(), QStringLiteral("已关注"));
        // A followed account's button opens it, as its row does.
        QTest::mouseClick(cellOf(list, "新a")->addOpneMyApp(), Qt::LeftButton);
        QCOMPARE(m_stack->topClass(), QStringLiteral("MessageViewController"));
    }

    void testAccountsOnlyForTheirTestUsers_data()
    {
        QTest::addColumn<QString>("realId");
        QTest::addColumn<QString>("title");
        QTest::newRow("not a test user") << "2021010003" << "应用调试中，不能关注";
        QTest::newRow("a test user") << "2021010002" << "关注";
    }
    void testAccountsOnlyForTheirTestUsers()
    {
        QFETCH(QString, realId);
        QFETCH(QString, title);
        // Replaces the id from init(), which is itself on the list of test users. It is set before
        // the list opens, because the button's title and state depend on it.
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_REALID"), realId);
        // debugUser is a list separated by commas. 2021010002 is its second entry, so matching
        // only the first would fail, and 2021010003 is not in it.
        storeApps({with(account("PUB_t", "测试号", "0"), {{"debugMode", "1"}, {"debugUser", "2021010001,2021010002"}})});
        m_server.setReply("subscribe", Reply::success(QVariantMap{{"result", "true"}}));
        PublicListController *list = openList("3");
        list->searchBarTextDidChange(QString());
        PublicAccountCell *cell = nullptr;
        QTRY_VERIFY(cell = cellOf(list, "测试号"));
        QPushButton *button = cell->addOpneMyApp();
        QCOMPARE(button->text(), title);
        QCOMPARE(button->isEnabled(), title == "关注");
        QVERIFY(cell->debugMark());
        QTest::mouseClick(button, Qt::LeftButton);
        // Calls the handler directly, past the button, which ignores a click while disabled. So
        // the handler has to check the test user itself, and for a real test user it has to drop a
        // second tap while the first is unanswered.
        list->publicAccountCell(cell, button); // even a tap that gets through
        ScreenFixture::settle(m_server);
        // Two taps while the first is out: one command.
        QCOMPARE(sent("subscribe"), title == "关注" ? 1 : 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output is included after it,
// where the full definition is known.
WEB_TEST_MAIN(TestPublicLists)
#include "tst_publiclists.moc"
