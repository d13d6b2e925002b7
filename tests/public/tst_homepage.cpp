// The home page against the campus-server double: the work state with its list, the
// quick menu, the notice of a broadcast from another thread, and the weather band with
// its timers.

#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/store/DataDictDao.h"
#include "base/BroadcastNames.h"
#include "platform/ImageView.h"
#include "platform/NoticeOverlay.h"
#include "platform/PictureButton.h"
#include "platform/PopoverListView.h"
#include "platform/TableView.h"
#include "platform/ViewTags.h"
#include "public/HomePageController.h"
#include "public/WeatherData.h"
#include "public/WeatherView.h"
#include "widgets/controls/TabbarView.h"
#include "server-double/CampusServerDouble.h"
#include "store/StoreFixture.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"

#include <QLabel>
#include <QThread>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

class TestHomePage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    CampusServerDouble m_server;
    std::unique_ptr<ScreenFixture::Stack> m_stack;

    HomePageController *openHome()
    {
        return m_stack->push(new HomePageController);
    }

    // Opens the work-state list and picks the row.
    static void chooseWorkState(HomePageController *home, int row)
    {
        QTest::mouseClick(home->workStatusBtn(), Qt::LeftButton);
        QVERIFY(home->popover() && home->popover()->isShown());
        QCOMPARE(ViewTags::tag(home->popover()), HomePageController::kWorkStateListTag);
        home->popover()->tableView()->tapRowAtIndexPath({0, row});
    }

    // The rows of a freshly opened work-state list that carry the check mark.
    static QList<int> checkedRows(HomePageController *home)
    {
        QTest::mouseClick(home->workStatusBtn(), Qt::LeftButton);
        QList<int> rows;
        TableView *table = home->popover()->tableView();
        for (int row = 0; row < home->titles().size(); ++row) {
            TableViewCell *cell = table->cellForRowAtIndexPath({0, row});
            auto *mark = cell ? cell->findChild<ImageView *>(QStringLiteral("checkMark")) : nullptr;
            if (mark && !mark->isHidden())
                rows.append(row);
        }
        home->popover()->dismiss();
        return rows;
    }

    // Whether the notice draws its text inside its box: nothing light in the padding
    // round the text, where a line cut off at the box's edge would show.
    static bool textInsideBox(NoticeOverlay *notice)
    {
        const QImage image = notice->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        constexpr int band = 10; // of the 14 points of padding, antialiasing aside
        const auto light = [&image](int x, int y) {
            const QRgb p = image.pixel(x, y);
            return qAlpha(p) > 100 && qGray(p) > 150;
        };
        const int w = image.width();
        const int h = image.height();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool inBand = y < band || y >= h - band || x < band || x >= w - band;
                // The rounded corners show what is behind the box.
                const bool corner = (x < band || x >= w - band) && (y < band || y >= h - band);
                if (inBand && !corner && light(x, y))
                    return false;
            }
        }
        return true;
    }

    static QString storedWeatherCity()
    {
        return UserDefaults::standard().value(QStringLiteral("WeatherData")).toMap().value(QStringLiteral("city")).toString();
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
        ScreenFixture::signIn(StoreFixture::useFreshUser());
        QVariantList states;
        int order = 0;
        for (const char *state : {"在岗", "出差", "会议中"})
            states.append(QVariantMap{{"dictdataId", QString::number(700 + ++order)}, {"dictdataName", state},
                                      {"dictdataOrder", QString::number(order)}, {"dictdataValue", state},
                                      {"dicttypeId", "7"}});
        QVERIFY(DataDictDao::updateDataDictWithType(states, QStringLiteral("7")));
        ScreenFixture::setGlobal(QStringLiteral("USER_NAME"), QStringLiteral("张老师"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_WORKSTATUS"), QStringLiteral("在岗"));
        UserDefaults::standard().remove(QStringLiteral("WeatherData"));
        HomePageController::setWeatherTimerIntervals(3600 * 1000, 10 * 1000);
        m_server.clearRequests();
        m_server.clearPageRequests();
        m_server.clearReply(QStringLiteral("updateUserInfo"));
        m_server.clearReply(QStringLiteral("queryWeather"));
        m_stack = std::make_unique<ScreenFixture::Stack>();
    }

    void cleanup()
    {
        m_stack.reset();
        m_server.clearReply(QStringLiteral("updateUserInfo"));
    }

    void titleBarCarriesHeadNameAndButtons()
    {
        BroadcastCounter posted(BroadcastNames::kPublicAttention);
        HomePageController *home = openHome();
        // Loading tells every observer, without a text to show.
        QCOMPARE(posted.hits.load(), 1);
        QVERIFY(ScreenFixture::notices(home).isEmpty());
        QCOMPARE(shownText(home->labelName()), QStringLiteral("张老师"));
        QVERIFY(home->btnHeadImageBtn());
        QCOMPARE(home->workStatusBtn()->geometry(), QRect(136, 30, 48, 24));
        QCOMPARE(home->plusButton()->geometry(), QRect(260, 20, 60, 40));
        QCOMPARE(home->we()->geometry(), QRect(0, 64, 320, 484));
        QCOMPARE(home->we()->Billboard()->tableHeaderView(), home->we()->headview());
    }

    void workStateShown_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<int>>("checked");
        QTest::newRow("a state of the list") << QVariant(QStringLiteral("出差")) << "出差" << QList<int>{1};
        QTest::newRow("nothing stored") << QVariant() << "空闲" << QList<int>{};
        QTest::newRow("empty") << QVariant(QString()) << "空闲" << QList<int>{};
        QTest::newRow("a state the list lacks") << QVariant(QStringLiteral("外出")) << "外出" << QList<int>{};
    }
    void workStateShown()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, title);
        QFETCH(QList<int>, checked);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_WORKSTATUS"), stored);
        HomePageController *home = openHome();
        QCOMPARE(home->workStatusBtn()->text(), title);
        QCOMPARE(home->titles().size(), 3);
        QCOMPARE(checkedRows(home), checked);
    }

    void chosenStateIsSentAndKept_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("an answer with a result") << Reply::success(QVariantMap{{"result", "1"}});
        // The work state counts the success flag alone.
        QTest::newRow("an answer without a result") << Reply::success(QVariantMap());
    }
    void chosenStateIsSentAndKept()
    {
        QFETCH(Reply, reply);
        m_server.setReply(QStringLiteral("updateUserInfo"), reply);
        HomePageController *home = openHome();
        chooseWorkState(home, 1);
        QCOMPARE(home->workStatusBtn()->text(), QStringLiteral("出差"));
        QTRY_COMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_WORKSTATUS")), QStringLiteral("出差"));
        QCOMPARE(m_server.requests(QStringLiteral("updateUserInfo")).last().data,
                 (QVariantMap{{QStringLiteral("workStatus"), QStringLiteral("出差")}}));
        QCOMPARE(checkedRows(home), QList<int>{1});

        // The state already held is sent all the same.
        chooseWorkState(home, 1);
        QTRY_COMPARE(m_server.count(QStringLiteral("updateUserInfo")), 2);
        QVERIFY(!home->popover());
    }

    void refusedStateGoesBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("notice");
        const Reply refused = Reply::failure(2, QStringLiteral("工作状态不正确"));
        QTest::newRow("a state of the list") << "在岗" << QList<int>{0} << refused << "提交失败！工作状态不正确";
        QTest::newRow("a state the list lacks") << "外出" << QList<int>{} << refused << "提交失败！工作状态不正确";
        // Sent, and no answer came: not known; the state asked is kept.
        QTest::newRow("lost") << "在岗" << QList<int>{0} << Reply::drop() << "网络超时，请稍后查看结果";
    }
    void refusedStateGoesBack()
    {
        QFETCH(QString, stored);
        QFETCH(QList<int>, checked);
        QFETCH(Reply, reply);
        QFETCH(QString, notice);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_WORKSTATUS"), stored);
        m_server.setReply(QStringLiteral("updateUserInfo"), reply.delayed(200));
        HomePageController *home = openHome();
        chooseWorkState(home, 2);
        QCOMPARE(home->workStatusBtn()->text(), QStringLiteral("会议中")); // at once, before the reply
        QTRY_COMPARE(ScreenFixture::notices(home), QStringList{notice});
        // Refused, the stored state shows again; not known, the state asked is kept (no
        // read tells it), and shows.
        const bool unknown = notice == QStringLiteral("网络超时，请稍后查看结果");
        QCOMPARE(home->workStatusBtn()->text(), unknown ? QStringLiteral("会议中") : stored);
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_WORKSTATUS")), unknown ? QStringLiteral("会议中") : stored);
        if (!unknown)
            QCOMPARE(checkedRows(home), checked);
        // The notice's box holds the whole of its text, and all of it is above the tab
        // bar, which covers the bottom of the page.
        NoticeOverlay *shown = NoticeOverlay::noticesInView(home).first();
        QVERIFY(textInsideBox(shown));
        QVERIFY(shown->geometry().bottom() < home->height() - TabbarView::kHeight);
    }

    // A state whose answer never came is kept as asked, stored and shown, and never set
    // again by the application: the server answering again receives nothing more.
    void workStateNotKnownIsKeptAsAsked()
    {
        m_server.queueReply(QStringLiteral("updateUserInfo"), Reply::drop());
        HomePageController *home = openHome();
        chooseWorkState(home, 2);
        QTRY_COMPARE(ScreenFixture::notices(home), QStringList{QStringLiteral("网络超时，请稍后查看结果")});
        QCOMPARE(home->workStatusBtn()->text(), QStringLiteral("会议中"));
        ScreenFixture::settle(m_server);
        ScreenFixture::settle(m_server);
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_WORKSTATUS")), QStringLiteral("会议中"));
        QCOMPARE(home->workStatusBtn()->text(), QStringLiteral("会议中"));
        QCOMPARE(checkedRows(home), QList<int>{2});
        QCOMPARE(m_server.count(QStringLiteral("updateUserInfo")), 1);
    }

    // A notice shows the whole of its text in its box, whatever width its screen gives
    // it: a narrow box grows as many lines as the text takes, and widens where a run of
    // the text breaks nowhere within it.
    void noticesReadWhole_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("text");
        for (const qreal width : {70.0, 90.0, 120.0, 150.0, 180.0, -1.0}) {
            QTest::addRow("%d, not known", int(width)) << width << QStringLiteral("网络超时，请稍后查看结果");
            QTest::addRow("%d, store lags", int(width)) << width << QStringLiteral("设置取消接收成功:本地更新失败！");
            QTest::addRow("%d, a long word", int(width)) << width << QStringLiteral("HTTPClientError:Unreachable");
        }
    }
    void noticesReadWhole()
    {
        QFETCH(qreal, width);
        QFETCH(QString, text);
        HomePageController *home = openHome();
        NoticeOverlay::Options options;
        options.width = width;
        NoticeOverlay *notice = NoticeOverlay::show(home, text, QPointF(home->width() / 2.0, 300), options);
        QVERIFY(notice->width() >= width);
        QVERIFY(notice->width() <= home->width());
        QVERIFY(textInsideBox(notice));
    }

    void broadcastFromAnotherThreadShowsItsNotice()
    {
        HomePageController *home = openHome();
        QThread *worker = QThread::create([] {
            NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention,
                                                     QStringLiteral("操作成功！"));
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE(ScreenFixture::notices(home), QStringList{QStringLiteral("操作成功！")});
        NoticeOverlay *notice = NoticeOverlay::noticesInView(home).first();
        QCOMPARE(notice->thread(), QThread::currentThread());
        QCOMPARE(notice->geometry().center().x(), home->width() / 2);
        // 200 points below the middle, or as far up as keeps the whole box above the
        // tab bar.
        const int lowest = home->height() - TabbarView::kHeight - 4;
        QVERIFY(notice->geometry().bottom() <= lowest);
        QVERIFY(qAbs(notice->geometry().center().y() - std::min(home->height() / 2 + 200, lowest - notice->height() / 2))
                <= 1);
    }

    void broadcastAfterTheScreenIsGone()
    {
        QPointer<HomePageController> home = openHome();
        m_stack->nav()->popViewControllerAnimated(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!home);
        QThread *worker = QThread::create([] {
            NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention,
                                                     QStringLiteral("操作成功！"));
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention, QStringLiteral("再来"));
        QCoreApplication::processEvents();
        QVERIFY(NoticeOverlay::noticesInView(m_stack->top()).isEmpty());
    }

    void quickMenuOpensItsScreens_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("screen");
        QTest::newRow("add friend") << 0 << "AddFriendViewController";
        QTest::newRow("scan") << 1 << "ZbarReaderViewController";
        QTest::newRow("feedback") << 2 << "FeedbackViewController";
    }
    void quickMenuOpensItsScreens()
    {
        QFETCH(int, row);
        QFETCH(QString, screen);
        HomePageController *home = openHome();
        QTest::mouseClick(home->plusButton(), Qt::LeftButton);
        QCOMPARE(ViewTags::tag(home->popover()), HomePageController::kQuickMenuTag);
        QCOMPARE(home->popover()->listFrame(), QRect(161, 70, 158, 120));
        QCOMPARE(home->popover()->tableView()->cellForRowAtIndexPath({0, row})->textLabel()->text(),
                 home->poptitles().at(row));
        home->popover()->tableView()->tapRowAtIndexPath({0, row});
        QCOMPARE(m_stack->topClass(), screen); // pushed without animation
        const QList<ViewController *> stack = m_stack->nav()->viewControllers();
        QCOMPARE(stack.at(stack.size() - 2), home);
    }

    void temperatureGlyphs_data()
    {
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QStringList>("glyphs"); // tmp1, tmp2, tmp3
        QTest::newRow("8") << "8" << QStringList{"n8.png", "", ""};
        QTest::newRow("12") << "12" << QStringList{"n2.png", "n1.png", ""};
        QTest::newRow("-12") << "-12" << QStringList{"n2.png", "n1.png", "minus.png"};
        QTest::newRow("-5") << "-5" << QStringList{"n5.png", "minus.png", ""};
        QTest::newRow("105: two characters") << "105" << QStringList{"n0.png", "n1.png", ""};
        QTest::newRow("missing") << "--" << QStringList{"n-.png", "n-.png", ""};
        QTest::newRow("5.5 rounds") << "5.5" << QStringList{"n6.png", "", ""};
        QTest::newRow("-12.5 rounds") << "-12.5" << QStringList{"n3.png", "n1.png", "minus.png"};
        QTest::newRow("-0.4 is 0") << "-0.4" << QStringList{"n0.png", "", ""};
        QTest::newRow("signed") << "+7" << QStringList{"n7.png", "", ""};
        QTest::newRow("not a number") << "晴" << QStringList{"", "", ""};
    }
    void temperatureGlyphs()
    {
        QFETCH(QString, temp);
        QFETCH(QStringList, glyphs);
        const WeatherView::Glyphs shown = WeatherView::temperatureGlyphs(temp);
        QCOMPARE((QStringList{shown.tmp1, shown.tmp2, shown.tmp3}), glyphs);
    }

    void emptyWeatherShowsDashes()
    {
        const WeatherData empty{QVariantMap()};
        for (const QString &field : {empty.publishDate(), empty.lTemp(), empty.hTemp(), empty.temp(), empty.city(),
                                     empty.weatherPic(), empty.windd(), empty.wind()})
            QCOMPARE(field, QStringLiteral("--"));
        QCOMPARE(WeatherData(QVariantMap{{"temp", ""}, {"city", QVariant()}, {"lTemp", 3}}).lTemp(), QStringLiteral("3"));

        HomePageController *home = openHome();
        QCOMPARE(home->we()->labTPRange()->text(), QStringLiteral("-----°C"));
        QCOMPARE(home->we()->labcity()->text(), QStringLiteral("--"));
        QVERIFY(home->we()->tmp1Image()->isVisibleTo(home) && home->we()->tmp2Image()->isVisibleTo(home));
        QVERIFY(!home->we()->tmp3Image()->isVisibleTo(home));
    }

    void storedWeatherIsDrawnAtLoadAndOnChange()
    {
        m_server.setFile(QStringLiteral("/weather/yu.png"), QByteArray(), "image/png");
        UserDefaults::standard().setValue(QStringLiteral("WeatherData"),
            QVariantMap{{"temp", "-12"}, {"lTemp", "-15"}, {"hTemp", "-3"}, {"city", "哈尔滨"}, {"weatherPic", "/weather/yu.png"}});
        HomePageController *home = openHome();
        WeatherView *band = home->we();
        QCOMPARE(band->labcity()->text(), QStringLiteral("哈尔滨"));
        QCOMPARE(band->labTPRange()->text(), QStringLiteral("-15--3°C"));
        QVERIFY(band->tmp3Image()->isVisibleTo(home));
        // A relative picture path is fetched behind the file engine.
        QTRY_VERIFY(std::any_of(m_server.pageRequests().cbegin(), m_server.pageRequests().cend(),
                                [](const auto &r) { return r.url.path() == QLatin1String("/fe/weather/yu.png"); }));

        UserDefaults::standard().setValue(QStringLiteral("WeatherData"), QVariantMap{{"temp", "8"}, {"city", "长沙"}});
        NotificationCenter::defaultCenter().post(BroadcastNames::kWeatherChange);
        QCOMPARE(band->labcity()->text(), QStringLiteral("长沙"));
        QVERIFY(band->tmp1Image()->isVisibleTo(home));
        QVERIFY(!band->tmp2Image()->isVisibleTo(home));
        QVERIFY(!band->tmp3Image()->isVisibleTo(home));
    }

    void defaultCityWhenNothingIsStored()
    {
        // The reply holds no "weather": only the city is stored, and the band redrawn.
        m_server.setReply(QStringLiteral("queryWeather"), Reply::success(QVariantMap{{"result", "1"}}));
        HomePageController::setWeatherTimerIntervals(3600 * 1000, 20);
        HomePageController *home = openHome();
        QTRY_COMPARE(m_server.count(QStringLiteral("queryWeather")), 1);
        QCOMPARE(m_server.requests(QStringLiteral("queryWeather")).first().data.value("cityName").toString(),
                 QStringLiteral("长沙"));
        QVERIFY(!home->defaultWeatherTimer()->isActive());
        QTRY_COMPARE(home->we()->labcity()->text(), QStringLiteral("长沙"));
        QCOMPARE(UserDefaults::standard().value(QStringLiteral("WeatherData")).toMap(),
                 (QVariantMap{{QStringLiteral("city"), QStringLiteral("长沙")}}));
        QCOMPARE(home->weatherTimer()->interval(), 3600 * 1000);
    }

    void storedWeatherAsksForNothing()
    {
        UserDefaults::standard().setValue(QStringLiteral("WeatherData"), QVariantMap{{"city", "株洲"}});
        HomePageController::setWeatherTimerIntervals(30, 20);
        BroadcastCounter refresh(BroadcastNames::kWeatherRefresh);
        HomePageController *home = openHome();
        QTRY_VERIFY(!home->defaultWeatherTimer()->isActive());
        // The hourly refresh asks the data layer for a new fix instead.
        QTRY_VERIFY(refresh.hits.load() >= 1);
        QCOMPARE(m_server.count(QStringLiteral("queryWeather")), 0);
        QCOMPARE(storedWeatherCity(), QStringLiteral("株洲"));
    }
};

QTEST_MAIN(TestHomePage)
#include "tst_homepage.moc"
