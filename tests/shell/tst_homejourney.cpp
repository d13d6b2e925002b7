// End to end through the real application objects against the local campus server
// (build/campus-sim) and a real broker: the tourist screen's news with its banner,
// sign-in, the home tab's sample apps in their order with the unread counts of the
// first check-in, an account's chat opened and read, a web application opened at its
// start address, and a new order set on the order screen, which the campus server
// keeps. Leaves a picture of the home
// tab in /tmp/home-tab.png.

#include "AppFixture.h"

#include "base/UserDefaults.h"
#include "messaging/MessageViewController.h"
#include "platform/AlertFeedback.h"
#include "platform/LoadMoreFooter.h"
#include "platform/ProgressHUD.h"
#include "platform/SideDrawerController.h"
#include "public/AppSortViewController.h"
#include "public/ArticleFeed.h"
#include "public/HomePageController.h"
#include "public/TouristViewController.h"
#include "public/WeatherView.h"
#include "public/WebViewController.h"
#include "shell/LoginMainViewController.h"
#include "shell/TabbarViewController.h"
#include "support/HeadlessWebEngine.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/SEMenuItem.h"
#include "widgets/controls/SESpringBoard.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestHomeJourney : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    LocalCampus campus;
    OrvaneAppDelegate *app = nullptr;

    static QStringList titles(HomePageController *home)
    {
        QStringList out;
        for (SEMenuItem *item : home->we()->board()->items())
            out.append(item->titleText());
        return out;
    }

    static QString badge(HomePageController *home, const QString &title)
    {
        SEMenuItem *item = home->we()->board()->menuItemForTitle(title);
        return item && item->badge()->isVisibleTo(home) ? shownText(item->badge()) : QString();
    }

private slots:
    void initTestCase()
    {
        AlertFeedback::setSoundOutputEnabled(false);
        UserDefaults::standard().setValue(QStringLiteral("isNoNeedInfo"), true);
        QVERIFY(campus.start());
    }

    void cleanupTestCase() { campus.stop(); }

    void fromTheNewsToANewOrder()
    {
        app = campus.launch();
        QVERIFY(app);

        // The tourist screen: the first news article as the banner, nine below it.
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("TouristViewController"));
        auto *tourist = qobject_cast<TouristViewController *>(campus.top());
        QTRY_COMPARE_WITH_TIMEOUT(shownText(tourist->firstNewLabel()), QStringLiteral("我校举行2024级新生开学典礼"), 10000);
        QCOMPARE(tourist->feed()->dateList().size(), 9);
        QVERIFY(tourist->fistWebUrl().startsWith(QStringLiteral("http://localhost:%1/").arg(campus.port())));
        // Pulling up brings the second page.
        tourist->feed()->refreshFooter()->beginRefreshing();
        QTRY_COMPARE_WITH_TIMEOUT(tourist->feed()->dateList().size(), 19, 10000);

        // Sign in.
        QTest::mouseClick(tourist->loginButton(), Qt::LeftButton);
        auto *login = qobject_cast<LoginMainViewController *>(campus.top());
        QVERIFY(login);
        for (auto [field, text] :
             {std::pair{login->LoginId(), "2021010002"}, std::pair{login->LoginPassword(), "xingyuan"}}) {
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClicks(QApplication::focusWidget(), QLatin1String(text));
        }
        QTest::mouseClick(login->btnLogin(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(campus.tabs() && campus.tabs()->isVisible(), 15000);

        // The home tab: the six home apps in their order and "添加"; the two accounts
        // that wrote before the first check-in show their unread counts.
        HomePageController *home = campus.tabs()->home();
        QTRY_COMPARE_WITH_TIMEOUT(titles(home), (QStringList{"学术报告", "教务通知", "图书馆", "校园卡", "校园服务",
                                                             "校园新闻", "添加"}), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(badge(home, QStringLiteral("教务通知")), QStringLiteral("4"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(badge(home, QStringLiteral("校园新闻")), QStringLiteral("3"), 15000);
        QCOMPARE(badge(home, QStringLiteral("图书馆")), QString());
        QTRY_COMPARE_WITH_TIMEOUT(home->feed()->dateList().size(), 10, 10000);
        QTRY_VERIFY(ProgressHUD::allHUDsForView(home).isEmpty());
        AppFixture::snapshot(app->window(), folder.path(), QStringLiteral("home-tab.png"),
                             QStringLiteral("/tmp/home-tab.png"));

        // An account opens its chat; read there, its badge goes.
        QTest::mouseClick(home->we()->board()->menuItemForTitle(QStringLiteral("教务通知"))->clickedButton(),
                          Qt::LeftButton);
        auto *chat = qobject_cast<MessageViewController *>(campus.top());
        QVERIFY(chat);
        QCOMPARE(chat->sessionId(), QStringLiteral("p2p_PUB_jwtz"));
        QTRY_VERIFY(!chat->msgList().isEmpty());
        QTest::mouseClick(chat->titlebar()->findChild<QPushButton *>(QStringLiteral("btnBack")), Qt::LeftButton);
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("SideDrawerController"));
        QTRY_COMPARE(badge(home, QStringLiteral("教务通知")), QString());
        QCOMPARE(badge(home, QStringLiteral("校园新闻")), QStringLiteral("3"));

        // A web application opens at its start address, the password put in encoded.
        QTest::mouseClick(home->we()->board()->menuItemForTitle(QStringLiteral("校园服务"))->clickedButton(),
                          Qt::LeftButton);
        auto *web = qobject_cast<WebViewController *>(campus.top());
        QVERIFY(web);
        QCOMPARE(web->webUrl(), QStringLiteral("http://127.0.0.1:%1/fe/apps/service.html?uid=2021010002&pwd=xingyuan")
                                    .arg(campus.port()));
        QCOMPARE(web->publicId(), std::optional<QString>(QStringLiteral("PUB_service")));
        app->rootNavigationController()->popViewControllerAnimated(false);

        // The order screen: "校园新闻" to the front, "图书馆" off the home page.
        home->longPressMenuItem(home->we()->board());
        auto *sort = qobject_cast<AppSortViewController *>(campus.top());
        QVERIFY(sort);
        QCOMPARE(sort->APPList().size(), 5); // without the academic reports
        const QPoint grip(28, 28);
        QWidget *news = sort->myRects().at(4);
        QTest::mousePress(news, Qt::LeftButton, {}, grip);
        // The pointer moves by what takes the icon's centre onto the first slot's.
        const QPointF shift = sort->frames().at(0).center() - QRectF(news->pos(), QSizeF(56, 56)).center();
        QTest::mouseMove(news, news->mapFrom(sort, news->mapTo(sort, grip) + shift.toPoint()));
        QTest::mouseRelease(news, Qt::LeftButton, {}, grip);
        QTest::mouseClick(sort->myRects().at(2), Qt::LeftButton);
        QTest::mouseClick(sort->finishButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(AppFixture::topClass(app), QStringLiteral("SideDrawerController"), 10000);
        QTRY_COMPARE(titles(home), (QStringList{"学术报告", "校园新闻", "教务通知", "校园卡", "校园服务", "添加"}));

        // The campus server kept it: the app list of the next refresh says the same.
        QVariantList apps;
        bool replied = false;
        DataEngine::getInstance()->serverCall(QStringLiteral("queryApps"), {},
            [&](bool success, int, const std::optional<QString> &, const QVariant &data, const QVariantMap &) {
                replied = success;
                apps = data.toMap().value(QStringLiteral("apps")).toList();
            });
        QTRY_VERIFY_WITH_TIMEOUT(replied, 10000);
        QHash<QString, QPair<QString, QString>> places;
        for (const QVariant &v : apps) {
            const QVariantMap a = v.toMap();
            places.insert(a.value("appId").toString(), {a.value("isHome").toString(), a.value("userSort").toString()});
        }
        QCOMPARE(places.value(QStringLiteral("PUB_news")), (QPair<QString, QString>{"1", "1001"}));
        QCOMPARE(places.value(QStringLiteral("PUB_jwtz")), (QPair<QString, QString>{"1", "1002"}));
        QCOMPARE(places.value(QStringLiteral("PUB_library")), (QPair<QString, QString>{"0", "0"}));
    }
};

WEB_TEST_MAIN(TestHomeJourney)
#include "tst_homejourney.moc"
