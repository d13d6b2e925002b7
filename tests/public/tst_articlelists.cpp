// The news and report lists against the campus-server double, on the home page and
// on the tourist screen: the cached page first, the shared page counter, failures,
// the two cell kinds and their summaries, a late reply of the kind no longer chosen,
// opening an article, and the tourist screen's banner and tabs.

#include "data/DataEngine.h"
#include "platform/ChoiceDialog.h"
#include "platform/ImageView.h"
#include "platform/LoadMoreFooter.h"
#include "platform/PlainLabel.h"
#include "platform/ProgressHUD.h"
#include "platform/TableView.h"
#include "public/ArticleFeed.h"
#include "public/BillboardTableViewCell.h"
#include "public/HomePageController.h"
#include "public/ReportTableCell.h"
#include "public/TouristViewController.h"
#include "public/WeatherView.h"
#include "public/WebViewController.h"
#include "server-double/CampusServerDouble.h"
#include "store/StoreFixture.h"
#include "support/HeadlessWebEngine.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "widgets/screen/Routes.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"
#include "widgets/controls/UTSegmentedControl.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// Needed for the Reply column of the failure table, which QtTest keeps in a QVariant.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
// A stand-in for the shell's sign-in screen, on the route the tourist screen opens.
class SignInScreen : public BaseViewController
{
    Q_OBJECT
};

// The address is built from the title, so a test can tell from the opened page which article was
// chosen.
QVariantMap article(const QString &title, const QString &description = QStringLiteral("摘要"))
{
    return {{"Title", title}, {"Description", description}, {"PicUrl", "http://127.0.0.1:1/none.png"},
            {"Url", "http://127.0.0.1:1/" + title + ".html"}};
}

// Builds a successful answer with one article per title. Without a delay it is sent as it is; with
// one it arrives late, which the tests use to look at the screen while the request is still open.
Reply page(const QStringList &titles, int delayMs = 0)
{
    QVariantList articles;
    for (const QString &title : titles)
        articles.append(article(title));
    Reply reply = Reply::success(QVariantMap{{"articles", articles}});
    return delayMs > 0 ? reply.delayed(delayMs) : reply;
}

// Reads the feed's own list and not the cells, so tests that care about the table compare its row
// count separately.
QStringList shownTitles(ArticleFeed *feed)
{
    QStringList titles;
    for (const QVariant &a : feed->dateList())
        titles.append(a.toMap().value("Title").toString());
    return titles;
}

// Despite its name, "pageSize" carries the page counter: successive loads send 1, 2, 3.
QString pageSizeOf(const CampusServerDouble::Request &request)
{
    return request.data.value("pageSize").toString();
}
} // namespace

class TestArticleLists : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    CampusServerDouble m_server;
    std::unique_ptr<ScreenFixture::Stack> m_stack;

    HomePageController *openHome()
    {
        auto *home = m_stack->push(new HomePageController);
        // QTRY_VERIFY leaves the function with a bare return when it fails, which does not compile
        // where a pointer is returned. The lambda takes that return; a timeout is still recorded
        // as a failure, and the screen is handed back all the same.
        [&] { QTRY_VERIFY(ProgressHUD::allHUDsForView(home).isEmpty()); }();
        return home;
    }

    TouristViewController *openTourist()
    {
        auto *tourist = m_stack->push(new TouristViewController);
        [&] { QTRY_VERIFY(ProgressHUD::allHUDsForView(tourist).isEmpty()); }();
        return tourist;
    }

    // Segment 0 is the news and segment 1 the reports. A real click is used, so the feed's own
    // handling of the buttons runs.
    static void chooseSegment(ArticleFeed *feed, int index)
    {
        QTest::mouseClick(feed->segmentedControl()->array4Btn().at(index), Qt::LeftButton);
    }

    // The progress display stays up while loads are open, so its absence marks the end of all of
    // them. Call it after the action that starts a load, or it returns at once.
    static void waitForLoads(QWidget *screen)
    {
        QTRY_VERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());
    }

private slots:
    void initTestCase()
    {
        StoreFixture::setUp(m_dir);
        QVERIFY(m_server.listen());
        m_server.configureHub();
    }

    void init()
    {
        // A fresh user has no cached page, so what a test sees at first comes from its own replies
        // and not from an earlier test.
        ScreenFixture::signIn(StoreFixture::useFreshUser());
        m_server.clearRequests();
        for (const char *command : {"queryNews", "queryReports"})
            m_server.clearReply(QLatin1String(command));
        m_stack = std::make_unique<ScreenFixture::Stack>();
        // The tourist tabs open whatever this maker returns, so the tests can recognise the
        // sign-in screen by its class name.
        Routes::makers().signIn = []() -> ViewController * { return new SignInScreen; };
    }

    void cleanup() { m_stack.reset(); }

    void homeShowsTheCachedPageThenTheReply()
    {
        m_server.setReply(QStringLiteral("queryNews"), page({"旧一", "旧二"}));
        HomePageController *first = openHome();
        QCOMPARE(shownTitles(first->feed()), (QStringList{"旧一", "旧二"}));
        // Popped without animation, so the first home page is off the stack before the second one
        // is pushed.
        m_stack->nav()->popViewControllerAnimated(false);

        // The next home page starts from the cached page 1.
        m_server.setReply(QStringLiteral("queryNews"), page({"新一"}, 300));
        auto *home = m_stack->push(new HomePageController);
        // The new reply is 300 ms away, so these titles can come only from the cache. They are
        // checked at once, without waiting, because the cached page has to be there as soon as the
        // screen is pushed.
        QCOMPARE(shownTitles(home->feed()), (QStringList{"旧一", "旧二"}));
        QCOMPARE(home->we()->Billboard()->numberOfRowsInSection(0), 2);
        QCOMPARE(ProgressHUD::allHUDsForView(home).size(), 1);
        // The fresh page replaces the cached one: one row is left, not three.
        QTRY_COMPARE(shownTitles(home->feed()), QStringList{"新一"});
        QCOMPARE(home->we()->Billboard()->numberOfRowsInSection(0), 1);
        QVERIFY(ProgressHUD::allHUDsForView(home).isEmpty());
    }

    void theCounterRisesWithEverySuccess()
    {
        m_server.setReply(QStringLiteral("queryNews"), page({"新闻"}));
        m_server.setReply(QStringLiteral("queryReports"), page({"报告"}));
        HomePageController *home = openHome();
        ArticleFeed *feed = home->feed();
        for (int i = 0; i < 2; ++i) {
            // Starts the same load as a pull at the end of the list. The footer has to return to
            // Normal after a success, or the next round could not begin.
            feed->refreshFooter()->beginRefreshing();
            waitForLoads(home);
            QCOMPARE(feed->refreshFooter()->state(), LoadMoreFooter::Normal);
        }
        chooseSegment(feed, 1);
        waitForLoads(home);
        QStringList sent;
        // The home page may send other commands too, so the log is narrowed to the two article
        // queries before their order is compared.
        for (const auto &request : m_server.requests())
            if (request.command == QLatin1String("queryNews") || request.command == QLatin1String("queryReports"))
                sent.append(request.command + "=" + pageSizeOf(request));
        // Opening sends 1 and the two footer loads 2 and 3. The reports go on with 4 and do not
        // start again at 1, since both kinds share one counter; it stands at 5 after the fourth
        // success.
        QCOMPARE(sent, (QStringList{"queryNews=1", "queryNews=2", "queryNews=3", "queryReports=4"}));
        QCOMPARE(shownTitles(feed), QStringList{"报告"});
        QCOMPARE(feed->pageSize(), 5);
        QCOMPARE(home->heightForRowAtIndexPath(home->we()->Billboard(), {0, 0}), 100.0);
        QVERIFY(qobject_cast<ReportTableCell *>(home->we()->Billboard()->cellForRowAtIndexPath({0, 0})));
        // The underline follows the segment.
        QTRY_COMPARE(feed->moveLine()->x(), 160);
    }

    // Three ways to fail, each with its own message. The reply of the "no connection" row is never
    // used, because the server is closed before the load.
    void aFailureKeepsListCounterAndFooter_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("down"); // the server is down: nothing reaches it
        QTest::newRow("refused") << Reply::failure(3, QStringLiteral("服务暂不可用")) << "服务暂不可用" << false;
        QTest::newRow("no connection") << Reply::success() << "连接失败" << true;
        QTest::newRow("no answer") << Reply::drop() << "网络超时" << false;
    }
    void aFailureKeepsListCounterAndFooter()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        QFETCH(bool, down);
        m_server.setReply(QStringLiteral("queryNews"), page({"一", "二"}));
        HomePageController *home = openHome();
        ArticleFeed *feed = home->feed();
        m_server.setReply(QStringLiteral("queryNews"), reply);
        if (down)
            m_server.close();
        feed->refreshFooter()->beginRefreshing();
        QTRY_VERIFY(ScreenFixture::alertWith(message));
        // Opened again on the same port as soon as the alert is there, so the tests after this one
        // can reach it.
        if (down)
            QVERIFY(m_server.listen(m_server.port()));
        AlertView *alert = ScreenFixture::alertWith(message);
        QCOMPARE(alert->title(), QStringLiteral("提示"));
        QCOMPARE(alert->buttonTitles(), QStringList{QStringLiteral("确定")});
        QCOMPARE(shownTitles(feed), (QStringList{"一", "二"}));
        // The first page raised the counter from 1 to 2. The failed load leaves it there, so a
        // further try would ask for the same page.
        QCOMPARE(feed->pageSize(), 2);
        // Unlike after a success, the footer is not set back to Normal; code that relies on its
        // state has to allow for this.
        QCOMPARE(feed->refreshFooter()->state(), LoadMoreFooter::Refreshing);
        QVERIFY(ProgressHUD::allHUDsForView(home).isEmpty());
        alert->pressButtonAtIndex(0);
        QCOMPARE(shownTitles(feed), (QStringList{"一", "二"}));
    }

    // News lose spaces and line feeds, reports just the spaces, so "a b\nc" would become "abc" as
    // news and "ab\nc" as a report. The full-width space U+3000 is kept in both.
    void summariesLoseTheirSpaces_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        QTest::newRow("news: spaces and line feeds") << 0 << "主讲人： 李明\n时间 9月" << "主讲人：李明时间9月";
        QTest::newRow("news: full-width spaces stay") << 0 << "开学\u3000典礼 举行" << "开学\u3000典礼举行";
        QTest::newRow("reports: line feeds stay") << 1 << "主讲人： 李明\n时间 9月" << "主讲人：李明\n时间9月";
        QTest::newRow("reports: full-width spaces stay") << 1 << "地点\u3000报告厅 一" << "地点\u3000报告厅一";
        QTest::newRow("markup is text") << 0 << "<b>加粗</b>" << "<b>加粗</b>";
    }
    void summariesLoseTheirSpaces()
    {
        QFETCH(int, segment);
        QFETCH(QString, description);
        QFETCH(QString, shown);
        // Both commands give the same article, so a difference in the shown text can come only
        // from the segment. The title holds tags to show that the labels print them as characters
        // and do not render them.
        const Reply reply = Reply::success(QVariantMap{{"articles", QVariantList{article("<i>标题</i>", description)}}});
        m_server.setReply(QStringLiteral("queryNews"), reply);
        m_server.setReply(QStringLiteral("queryReports"), reply);
        HomePageController *home = openHome();
        if (segment == 1) {
            chooseSegment(home->feed(), 1);
            waitForLoads(home);
        }
        TableViewCell *cell = home->we()->Billboard()->cellForRowAtIndexPath({0, 0});
        QVERIFY(cell);
        if (segment == 0) {
            auto *news = qobject_cast<BillboardTableViewCell *>(cell);
            QVERIFY(news);
            QCOMPARE(shownText(news->labDigest()), shown);
            QCOMPARE(shownText(news->labContent()), QStringLiteral("<i>标题</i>"));
            QCOMPARE(PlainText::elidedLine(news->labContent()), QStringLiteral("<i>标题</i>"));
            // News rows are 90 high and report rows 100, so the height has to follow the segment
            // together with the cell class.
            QCOMPARE(home->heightForRowAtIndexPath(home->we()->Billboard(), {0, 0}), 90.0);
        } else {
            auto *report = qobject_cast<ReportTableCell *>(cell);
            QVERIFY(report);
            QCOMPARE(shownText(report->descrbLable()), shown);
            QCOMPARE(shownText(report->titleLable()), QStringLiteral("<i>标题</i>"));
            // The article carries no time, and the label must then stay empty instead of showing a
            // filler.
            QVERIFY(report->timeLable()->text().isEmpty());
        }
    }

    void aLongTitleEndsWithAnEllipsis()
    {
        const QString title = QStringLiteral("星园大学与星沙市签署战略合作协议，共建产学研一体化创新平台");
        m_server.setReply(QStringLiteral("queryNews"),
                          Reply::success(QVariantMap{{"articles", QVariantList{article(title, QStringLiteral("摘要"))}}}));
        HomePageController *home = openHome();
        auto *news = qobject_cast<BillboardTableViewCell *>(home->we()->Billboard()->cellForRowAtIndexPath({0, 0}));
        QVERIFY(news);
        // The label keeps the full title as its text; the shortening belongs to the painted line
        // alone, which elidedLine() returns.
        QCOMPARE(news->labContent()->text(), title);
        const QString line = PlainText::elidedLine(news->labContent());
        QVERIFY(line.endsWith(QChar(0x2026)));
        // chopped(1) takes off the ellipsis. What is left must be the beginning of the title, so
        // the cut is at the end and not in the middle.
        QVERIFY(title.startsWith(line.chopped(1)));
        QVERIFY(news->labContent()->fontMetrics().horizontalAdvance(line) <= news->labContent()->contentsRect().width());
    }

    void aLateReplyOfTheOtherKindIsNotShown()
    {
        m_server.setReply(QStringLiteral("queryNews"), page({"新闻一"}));
        HomePageController *home = openHome();
        ArticleFeed *feed = home->feed();
        m_server.setReply(QStringLiteral("queryNews"), page({"迟到的新闻"}, 400));
        m_server.setReply(QStringLiteral("queryReports"), page({"报告一", "报告二"}));
        // The news request goes out first and is answered after 400 ms. The segment changes while
        // it is open, so the reports arrive before it.
        feed->refreshFooter()->beginRefreshing();
        chooseSegment(feed, 1);
        QTRY_COMPARE(shownTitles(feed), (QStringList{"报告一", "报告二"}));
        // The reports are already shown here, but the news reply is still due. Without this wait
        // the test would end before the late reply could do any harm.
        waitForLoads(home);
        QCOMPARE(m_server.count(QStringLiteral("queryNews")), 2);
        // Both replies counted, the news one shown nowhere.
        QCOMPARE(feed->pageSize(), 4);
        QCOMPARE(shownTitles(feed), (QStringList{"报告一", "报告二"}));
        QVERIFY(qobject_cast<ReportTableCell *>(home->we()->Billboard()->cellForRowAtIndexPath({0, 1})));
    }

    void aRowOpensItsArticle()
    {
        m_server.setReply(QStringLiteral("queryNews"), page({"一", "二"}));
        HomePageController *home = openHome();
        home->we()->Billboard()->tapRowAtIndexPath({0, 1});
        auto *web = qobject_cast<WebViewController *>(m_stack->top());
        QVERIFY(web);
        // Row 1 is the second article, so the address ends in its title. The page is opened
        // without a public account id.
        QCOMPARE(web->webUrl(), QStringLiteral("http://127.0.0.1:1/二.html"));
        QCOMPARE(web->publicId(), std::nullopt);
        // The selection is cleared, so the row is not still marked when the user comes back.
        QVERIFY(!home->we()->Billboard()->indexPathForSelectedRow());
    }

    void aReplyWithoutArticlesEmptiesTheList()
    {
        m_server.setReply(QStringLiteral("queryNews"), page({"一"}));
        HomePageController *home = openHome();
        // An entry that is not a map is dropped and the valid one beside it kept, so one bad entry
        // does not cost the whole page.
        m_server.setReply(QStringLiteral("queryNews"),
                          Reply::success(QVariantMap{{"articles", QVariantList{"不是文章", article("有效")}}}));
        home->feed()->reloadDate();
        waitForLoads(home);
        QCOMPARE(shownTitles(home->feed()), QStringList{"有效"});
        // A success without an "articles" key counts as an empty page: the old row goes away,
        // unlike after a failure, which keeps the list.
        m_server.setReply(QStringLiteral("queryNews"), Reply::success(QVariantMap{{"result", "1"}}));
        home->feed()->reloadDate();
        waitForLoads(home);
        QVERIFY(home->feed()->dateList().isEmpty());
        QCOMPARE(home->we()->Billboard()->numberOfRowsInSection(0), 0);
    }

    void touristBannerTakesTheFirstArticle()
    {
        m_server.setReply(QStringLiteral("queryNews"), page({"头条"}));
        TouristViewController *tourist = openTourist();
        QCOMPARE(shownText(tourist->firstNewLabel()), QStringLiteral("头条"));
        QCOMPARE(tourist->fistWebUrl(), QStringLiteral("http://127.0.0.1:1/头条.html"));
        // The banner uses up the first article, so a page of one leaves no rows for the table.
        QVERIFY(tourist->feed()->dateList().isEmpty());
        QCOMPARE(tourist->tableView()->numberOfRowsInSection(0), 0);

        // A page without articles keeps the banner.
        m_server.setReply(QStringLiteral("queryNews"), page({}));
        tourist->reloadDate();
        waitForLoads(tourist);
        QCOMPARE(shownText(tourist->firstNewLabel()), QStringLiteral("头条"));

        // A banner tap opens its article, without animation.
        QTest::mouseClick(tourist->firstNewImageView(), Qt::LeftButton);
        auto *web = qobject_cast<WebViewController *>(m_stack->top());
        QVERIFY(web);
        QCOMPARE(web->webUrl(), QStringLiteral("http://127.0.0.1:1/头条.html"));
    }

    void touristBannerFollowsTheSegment()
    {
        m_server.setReply(QStringLiteral("queryNews"), page({"头条", "新闻二"}));
        m_server.setReply(QStringLiteral("queryReports"), page({"报告一", "报告二", "报告三"}));
        TouristViewController *tourist = openTourist();
        QCOMPARE(shownTitles(tourist->feed()), QStringList{"新闻二"});
        chooseSegment(tourist->feed(), 1);
        waitForLoads(tourist);
        QCOMPARE(shownText(tourist->firstNewLabel()), QStringLiteral("报告一"));
        // The banner changes with the segment and the rows start at the second article. Three
        // reports therefore give two rows.
        QCOMPARE(shownTitles(tourist->feed()), (QStringList{"报告二", "报告三"}));
        // The news load raised the shared counter to 2, so the first request for reports already
        // asks with "2", as on the home page.
        QCOMPARE(m_server.requests(QStringLiteral("queryReports")).last().data.value("pageSize").toString(),
                 QStringLiteral("2"));
        // Rows count from behind the banner article: row 1 is the third report, not the second.
        tourist->tableView()->tapRowAtIndexPath({0, 1});
        auto *web = qobject_cast<WebViewController *>(m_stack->top());
        QVERIFY(web);
        QCOMPARE(web->webUrl(), QStringLiteral("http://127.0.0.1:1/报告三.html"));
    }

    void touristBannerTapBeforeAnyArticle()
    {
        m_server.setReply(QStringLiteral("queryNews"), Reply::failure(3, QStringLiteral("暂无新闻")));
        TouristViewController *tourist = openTourist();
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("暂无新闻")));
        // The alert is closed first, so the click that follows tests the banner and not the alert
        // above it.
        ScreenFixture::alertWith(QStringLiteral("暂无新闻"))->pressButtonAtIndex(0);
        QTest::mouseClick(tourist->firstNewImageView(), Qt::LeftButton);
        // With no article loaded there is no address to open, so the tap must leave the tourist
        // screen on top.
        QCOMPARE(m_stack->top(), tourist);
    }

    // Tab 0 is the tourist screen itself and is tried in the test body; the other four each get a
    // row.
    void touristTabsLeadToSignIn_data()
    {
        QTest::addColumn<int>("tab");
        for (int tab = 1; tab <= 4; ++tab)
            QTest::addRow("tab %d", tab) << tab;
    }
    void touristTabsLeadToSignIn()
    {
        TouristViewController *tourist = openTourist();
        SYTabBar *bar = tourist->tabbar()->tabbar();
        QCOMPARE(bar->selectedIndex(), 0u);
        QTest::mouseClick(bar->itemAtIndex(0), Qt::LeftButton);
        QCOMPARE(m_stack->top(), tourist);

        QFETCH(int, tab);
        QTest::mouseClick(bar->itemAtIndex(unsigned(tab)), Qt::LeftButton);
        QTRY_COMPARE(m_stack->topClass(), QStringLiteral("SignInScreen"));
        m_stack->nav()->popViewControllerAnimated(false);
        QCOMPARE(m_stack->top(), tourist);
        // After the return the bar must mark tab 0 again, although another tab was tapped, since
        // the tourist screen is the one showing.
        QCOMPARE(bar->selectedIndex(), 0u);
    }

    void touristLayout()
    {
        TouristViewController *tourist = openTourist();
        // The height comes to 455, so the table ends at 64 + 455 = 519, exactly where the tab bar
        // begins; the bar's 49 then reach the screen's end at 568.
        QCOMPARE(tourist->tableView()->geometry(), QRect(0, 64, 320, 568 - 49 - 44 - 20));
        QCOMPARE(tourist->tableView()->separatorInset(), 0);
        QCOMPARE(tourist->headerView()->size(), QSize(320, 300));
        QCOMPARE(tourist->firstNewImageView()->geometry(), QRect(0, 0, 320, 210));
        QCOMPARE(tourist->firstNewLabel()->geometry(), QRect(0, 210, 320, 44));
        // The parts of the header stack up: the image ends at 210, the label at 254, and the
        // segments run from 255 to 299, one pixel short of the header's 300.
        QCOMPARE(tourist->feed()->segmentedControl()->geometry(), QRect(0, 255, 320, 44));
        QCOMPARE(tourist->tabbar()->geometry(), QRect(0, 519, 320, 49));
        QCOMPARE(tourist->loginButton()->geometry().size(), QSize(44, 34));
    }
};

WEB_TEST_MAIN(TestArticleLists)
#include "tst_articlelists.moc"
