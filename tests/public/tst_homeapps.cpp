// The home page's apps on a real store: their order, unread badges and marks, the
// "添加" icon, what a tap opens (a web application at its start address, any other
// account its chat), the long press that hands the order screen its list, the
// start address itself, and a reload that keeps the icons it would show again.

#include "data/DataEngine.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "messaging/MessageViewController.h"
#include "base/BroadcastNames.h"
#include "platform/Gestures.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "platform/ProgressHUD.h"
#include "platform/ViewTags.h"
#include "public/AppSortViewController.h"
#include "public/HomePageController.h"
#include "public/WeatherView.h"
#include "public/WebAppAddress.h"
#include "public/WebViewController.h"
#include "server-double/CampusServerDouble.h"
#include "store/StoreFixture.h"
#include "support/HeadlessWebEngine.h"
#include "support/PngBytes.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "widgets/screen/MainTabs.h"
#include "widgets/controls/SEMenuItem.h"
#include "widgets/controls/SESpringBoard.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <algorithm>

namespace {
const QString kReports = QStringLiteral("PUB_1463743319906032");

QVariantMap app(const QString &id, const QString &name, const QVariant &userSort, const QString &type = "1")
{
    QVariantMap a{{"appId", id}, {"appName", name}, {"type", type}, {"subscribeStatus", "1"}, {"isHome", "1"},
                  {"headImg", "/app/" + id + ".png"}};
    if (userSort.isValid())
        a.insert("userSort", userSort);
    return a;
}

QVariantMap webApp(const QString &id, const QString &name, const QString &userSort, const QString &indexUrl)
{
    QVariantMap a = app(id, name, userSort, "3");
    a.insert("indexUrl", indexUrl);
    return a;
}

void storeApps(const QVariantList &apps)
{
    QVERIFY(PublicAccountDao::updateDBWithSQLiteStatement(apps));
}

void storeUnread(const QString &appId, int unread)
{
    MessageSession session;
    session.initWithData("p2p_" + appId, QStringLiteral("p2p"), appId, appId, QStringLiteral("新消息"), QString(),
                         QStringLiteral("1"), QDateTime::currentDateTime(), QVariantMap());
    session.setBadgeNumber(unread);
    QVERIFY(MessageSessionDao::insertMessageSession2DB(session));
}

// A centre screen with the main bottom bar, recording the tab chosen.
class TabCentre : public BaseViewController, public SYTabBarDelegate, public MainTabs
{
public:
    TabCentre()
    {
        m_bar = new TabbarView(QRect(0, 519, 320, 49), this);
        m_bar->tabbar()->setTabBarDelegate(this);
    }
    TabbarView *tabbar() const override { return m_bar; }
    void tabBar(SYTabBar *, SYTabBarItem *item) override { chosen = ViewTags::tag(item); }
    int chosen = -1;

private:
    TabbarView *m_bar;
};
} // namespace

class TestHomeApps : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    CampusServerDouble m_server;
    std::unique_ptr<ScreenFixture::Stack> m_stack;
    TabCentre *m_centre = nullptr;

    HomePageController *openHome()
    {
        auto *home = m_stack->push(new HomePageController);
        // The first page of news is asked for at once, under the loading overlay.
        [&] { QTRY_VERIFY(ProgressHUD::allHUDsForView(home).isEmpty()); }();
        return home;
    }

    static QStringList titles(HomePageController *home)
    {
        QStringList out;
        for (SEMenuItem *item : home->we()->board()->items())
            out.append(item->titleText());
        return out;
    }

    static SEMenuItem *icon(HomePageController *home, const QString &title)
    {
        return home->we()->board()->menuItemForTitle(title);
    }

    static void tap(SEMenuItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(item->clickedButton(), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        StoreFixture::setUp(m_dir);
        QVERIFY(m_server.listen());
        m_server.configureHub();
        m_server.setReply(QStringLiteral("queryNews"), CampusServerDouble::Reply::success(QVariantMap{{"articles", QVariantList()}}));
    }

    void init()
    {
        ScreenFixture::signIn(StoreFixture::useFreshUser());
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_REALUSERID"), QStringLiteral("2021010001"));
        ScreenFixture::setGlobal(QStringLiteral("USER_PASSWORD"), QStringLiteral("a&b/c"));
        m_centre = new TabCentre;
        m_stack = std::make_unique<ScreenFixture::Stack>(m_centre);
    }

    void cleanup()
    {
        m_stack.reset();
    }

    void appsFollowTheirOrderAsText_data()
    {
        QTest::addColumn<QVariantList>("sorts"); // one app per entry, named after it
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("text order") << QVariantList{"1", "2", "10"} << QStringList{"1", "10", "2", "添加"};
        QTest::newRow("none last") << QVariantList{QVariant(), "2", "1"} << QStringList{"1", "2", "(none)", "添加"};
        QTest::newRow("equal keep theirs") << QVariantList{"5", "3", "5"} << QStringList{"3", "5", "5", "添加"};
    }
    void appsFollowTheirOrderAsText()
    {
        QFETCH(QVariantList, sorts);
        QFETCH(QStringList, shown);
        QVariantList apps;
        for (int i = 0; i < sorts.size(); ++i)
            apps.append(app(QStringLiteral("PUB_%1").arg(i), sorts[i].isValid() ? sorts[i].toString() : "(none)", sorts[i]));
        storeApps(apps);
        HomePageController *home = openHome();
        QCOMPARE(titles(home), shown);
        for (int tag = 0; tag < shown.size(); ++tag)
            QCOMPARE(ViewTags::tag(home->we()->board()->menuItemForIndex(tag)), tag);
        // Equal places keep the store's order.
        if (QTest::currentDataTag() == QLatin1String("equal keep theirs")) {
            QCOMPARE(home->homeAPP().at(1).appId(), QStringLiteral("PUB_0"));
            QCOMPARE(home->homeAPP().at(2).appId(), QStringLiteral("PUB_2"));
        }
    }

    void badgesShowUnreadChats_data()
    {
        QTest::addColumn<int>("unread"); // -1: no chat session
        QTest::addColumn<QString>("badge");
        QTest::newRow("no session") << -1 << QString();
        QTest::newRow("read") << 0 << QString();
        QTest::newRow("5") << 5 << "5";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("150") << 150 << "99+";
    }
    void badgesShowUnreadChats()
    {
        QFETCH(int, unread);
        QFETCH(QString, badge);
        storeApps({app("PUB_jwtz", "教务通知", "1"), app("PUB_other", "其他", "2")});
        storeUnread(QStringLiteral("PUB_other"), 7);
        if (unread >= 0)
            storeUnread(QStringLiteral("PUB_jwtz"), unread);
        HomePageController *home = openHome();
        QLabel *shown = icon(home, QStringLiteral("教务通知"))->badge();
        QCOMPARE(shown->isVisibleTo(home), !badge.isEmpty());
        if (!badge.isEmpty()) {
            QCOMPARE(shownText(shown), badge);
            // The count reads whole.
            QVERIFY(shown->width() >= shown->fontMetrics().horizontalAdvance(badge));
        }
        // Each app shows its own chat's count.
        QCOMPARE(shownText(icon(home, QStringLiteral("其他"))->badge()), QStringLiteral("7"));
        QVERIFY(!icon(home, QStringLiteral("添加"))->badge()->isVisibleTo(home));
    }

    void aStoredMessageRaisesTheBadge()
    {
        storeApps({app("PUB_jwtz", "教务通知", "1")});
        HomePageController *home = openHome();
        QVERIFY(!icon(home, QStringLiteral("教务通知"))->badge()->isVisibleTo(home));
        // The intake stores it and tells everyone; the grid is rebuilt with the count.
        const QVariantMap record{{"id", "m1"}, {"update_time", "20240901080000000"},
            {"content", QVariantMap{{"messageType", "p2p"}, {"mediaType", "text"}, {"text", "选课通知"},
                                    {"senderId", "PUB_jwtz"}, {"receiverId", DataEngine::getInstance()->userId()}}}};
        QVERIFY(MessageIntake::updateDBWithSQLiteStatement(record));
        QTRY_COMPARE(shownText(icon(home, QStringLiteral("教务通知"))->badge()), QStringLiteral("1"));
        QVERIFY(icon(home, QStringLiteral("教务通知"))->badge()->isVisibleTo(home));
    }

    void iconsCarryMarksAndPictures()
    {
        QVariantMap official = app("PUB_a", "官方", "1");
        official.insert("isOfficial", "1");
        official.insert("isBasic", "1");
        QVariantMap absolute = app("PUB_b", "外部", "2");
        absolute.insert("headImg", "http://pictures.example/b.png");
        storeApps({official, absolute});
        HomePageController *home = openHome();
        SEMenuItem *a = icon(home, QStringLiteral("官方"));
        QVERIFY(a->isOfficial());
        QVERIFY(!a->isRemovable()); // a basic app
        QCOMPARE(a->imageUrl(), m_server.fileEngineUrl() + QStringLiteral("/app/PUB_a.png"));
        SEMenuItem *b = icon(home, QStringLiteral("外部"));
        QVERIFY(!b->isOfficial());
        QVERIFY(b->isRemovable());
        QCOMPARE(b->imageUrl(), QStringLiteral("http://pictures.example/b.png"));
        SEMenuItem *add = icon(home, QStringLiteral("添加"));
        QCOMPARE(add->image(), QStringLiteral("add.png"));
        QVERIFY(add->imageUrl().isEmpty());
        QVERIFY(!add->isRemovable() && !add->canCauseRemoveAction());
        QCOMPARE(a->size(), QSize(72, 72));
    }

    void withoutAppsOnlyAddOpensTheMarket()
    {
        HomePageController *home = openHome();
        QCOMPARE(titles(home), QStringList{QStringLiteral("添加")});
        SEMenuItem *add = icon(home, QStringLiteral("添加"));
        QCOMPARE(ViewTags::tag(add), 0);
        tap(add);
        QCOMPARE(m_centre->chosen, 3);
        QCOMPARE(m_stack->top(), home); // nothing pushed
    }

    void aWebApplicationOpensAtItsStartAddress()
    {
        storeApps({webApp("PUB_service", "校园服务", "1", "/apps/service.html?uid=REAL_USER_ID&pwd=LOGIN_PWD"),
                   app("PUB_plain", "无首页", "2", "3")});
        HomePageController *home = openHome();
        tap(icon(home, QStringLiteral("校园服务")));
        auto *web = qobject_cast<WebViewController *>(m_stack->top());
        QVERIFY(web);
        QCOMPARE(web->webUrl(), m_server.fileEngineUrl() + "/apps/service.html?uid=2021010001&pwd=a%26b%2Fc");
        QCOMPARE(web->publicId(), std::optional<QString>(QStringLiteral("PUB_service")));
        m_stack->nav()->popViewControllerAnimated(false);

        // A web application without a start address opens nothing.
        tap(icon(home, QStringLiteral("无首页")));
        QCOMPARE(m_stack->top(), home);
    }

    void anAccountOpensItsChat()
    {
        storeApps({app("PUB_jwtz", "教务通知", "1")});
        HomePageController *home = openHome();
        tap(icon(home, QStringLiteral("教务通知")));
        auto *chat = qobject_cast<MessageViewController *>(m_stack->top());
        QVERIFY(chat);
        QCOMPARE(chat->sessionId(), QStringLiteral("p2p_PUB_jwtz"));
        QCOMPARE(chat->dbrecordDBPKID(), QStringLiteral("PUB_jwtz"));
        QCOMPARE(chat->dbrecordID(), QStringLiteral("PUB_jwtz"));
    }

    void longPressHandsTheOrderScreenAllButTheReports()
    {
        storeApps({app(kReports, "学术报告", "1"),
                   webApp("PUB_a", "甲", "2", "http://apps.example/a"),
                   webApp("PUB_b", "乙", "3", "http://apps.example/b"),
                   webApp("PUB_c", "丙", "4", "http://apps.example/c")});
        HomePageController *home = openHome();
        const QList<PublicAccount> before = home->homeAPP();
        SEMenuItem *pressed = icon(home, QStringLiteral("乙"));
        QTest::mousePress(pressed->clickedButton(), Qt::LeftButton);
        QTRY_COMPARE(m_stack->topClass(), QStringLiteral("AppSortViewController"));
        QTest::mouseRelease(pressed->clickedButton(), Qt::LeftButton);
        auto *sort = qobject_cast<AppSortViewController *>(m_stack->top());
        QStringList handed;
        for (const PublicAccount &a : sort->APPList())
            handed.append(a.appId().value_or(QString()));
        QCOMPARE(handed, (QStringList{"PUB_a", "PUB_b", "PUB_c"}));
        QCOMPARE(home->homeAPP().size(), before.size());

        // Changes made there stay there: back on the grid every icon opens its own app.
        sort->onClickDeleteApp(sort->frames().at(0).center());
        m_stack->nav()->popViewControllerAnimated(false);
        QCOMPARE(titles(home), (QStringList{"学术报告", "甲", "乙", "丙", "添加"}));
        tap(icon(home, QStringLiteral("学术报告")));
        auto *chat = qobject_cast<MessageViewController *>(m_stack->top());
        QVERIFY(chat);
        QCOMPARE(chat->sessionId(), "p2p_" + kReports);
        m_stack->nav()->popViewControllerAnimated(false);
        for (const auto &[title, url] : {std::pair{"甲", "http://apps.example/a"}, std::pair{"乙", "http://apps.example/b"},
                                         std::pair{"丙", "http://apps.example/c"}}) {
            tap(icon(home, QString::fromUtf8(title)));
            auto *web = qobject_cast<WebViewController *>(m_stack->top());
            QVERIFY2(web, title);
            QCOMPARE(web->webUrl(), QString::fromUtf8(url));
            m_stack->nav()->popViewControllerAnimated(false);
        }
    }

    void broadcastsInOneTurnShareARebuild()
    {
        storeApps({app("PUB_a", "甲", "1")});
        HomePageController *home = openHome();
        QPointer<SEMenuItem> first = icon(home, QStringLiteral("甲"));
        for (int i = 0; i < 50; ++i)
            NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
        QCOMPARE(icon(home, QStringLiteral("甲")), first.data()); // not yet rebuilt
        storeApps({app("PUB_a", "甲", "1"), app("PUB_b", "乙", "2")});
        QTRY_COMPARE(titles(home), (QStringList{"甲", "乙", "添加"}));
    }

    // A reload that would show the icons already shown keeps them; one that would show
    // anything else builds the grid anew and shows it.
    void aReloadBuildsTheGridAgainOnlyForAChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rebuilt");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("badge");
        QTest::newRow("nothing") << "" << false << QStringList{"甲", "乙", "添加"} << "0";
        QTest::newRow("an unread chat") << "unread" << true << QStringList{"甲", "乙", "添加"} << "3";
        QTest::newRow("another app") << "app" << true << QStringList{"甲", "乙", "丙", "添加"} << "0";
        QTest::newRow("another name") << "name" << true << QStringList{"甲", "乙二", "添加"} << "0";
    }

    void aReloadBuildsTheGridAgainOnlyForAChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, rebuilt);
        QFETCH(QStringList, shown);
        QFETCH(QString, badge);
        storeApps({app("PUB_a", "甲", "1"), app("PUB_b", "乙", "2")});
        HomePageController *home = openHome();
        QList<QPointer<SEMenuItem>> before;
        for (SEMenuItem *item : home->we()->board()->items())
            before.append(item);
        if (change == QLatin1String("unread"))
            storeUnread(QStringLiteral("PUB_b"), 3);
        else if (change == QLatin1String("app"))
            storeApps({app("PUB_a", "甲", "1"), app("PUB_b", "乙", "2"), app("PUB_c", "丙", "3")});
        else if (change == QLatin1String("name"))
            storeApps({app("PUB_a", "甲", "1"), app("PUB_b", "乙二", "2")});
        home->LoadApps();
        QCOMPARE(titles(home), shown);
        const QList<SEMenuItem *> after = home->we()->board()->items();
        QCOMPARE(after.first() == before.first().data(), !rebuilt);
        SEMenuItem *second = after.at(1);
        QCOMPARE(second->badgeValue().value_or(QString()), badge);
        QCOMPARE(second->badge()->isVisibleTo(home), badge != QLatin1String("0"));
        QCOMPARE(ViewTags::tag(second), 1);
        QVERIFY(second->isVisibleTo(home));
    }

    // An icon kept by a reload asks again for a picture it could not show, as a new one would.
    void aKeptIconAsksAgainForItsPicture()
    {
        storeApps({app("PUB_late", "迟到", "1")});
        QSignalSpy loads(&ImageLoader::sharedManager(), &ImageLoader::imageLoaded);
        HomePageController *home = openHome();
        QPointer<SEMenuItem> late = icon(home, QStringLiteral("迟到"));
        const QString url = late->imageUrl();
        // The file server has no such picture yet: the placeholder stays.
        QTRY_VERIFY(std::any_of(loads.cbegin(), loads.cend(), [&](const QList<QVariant> &load) {
            return load.at(0).toString() == url && !load.at(1).toBool();
        }));
        m_server.setFile(QStringLiteral("/fe/app/PUB_late.png"), pngBytes(Qt::green, QSize(8, 8)), "image/png");
        QVERIFY(late->imageView()->image().pixelColor(0, 0) != QColor(Qt::green));
        home->LoadApps();
        QCOMPARE(icon(home, QStringLiteral("迟到")), late.data());
        QTRY_COMPARE(late->imageView()->image().pixelColor(0, 0), QColor(Qt::green));
    }

    void startAddress_data()
    {
        QTest::addColumn<QString>("indexUrl");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("address"); // "<fe>" stands for the file-engine URL
        QTest::newRow("relative is prefixed") << "/apps/a.html" << "x" << "<fe>/apps/a.html";
        QTest::newRow("http is not") << "http://apps.example/a" << "x" << "http://apps.example/a";
        QTest::newRow("https is not") << "https://apps.example/a" << "x" << "https://apps.example/a";
        QTest::newRow("both placeholders") << "http://a/?u=REAL_USER_ID&p=LOGIN_PWD&again=REAL_USER_ID" << "pw"
                                           << "http://a/?u=2021010001&p=pw&again=2021010001";
        QTest::newRow("reserved characters") << "http://a/?p=LOGIN_PWD" << "&/=% ~" << "http://a/?p=%26%2F%3D%25%20~";
        QTest::newRow("more reserved") << "http://a/?p=LOGIN_PWD" << "!*'();:@+$,?#[]"
                                       << "http://a/?p=%21%2A%27%28%29%3B%3A%40%2B%24%2C%3F%23%5B%5D";
        QTest::newRow("letters in UTF-8") << "http://a/?p=LOGIN_PWD" << "é密" << "http://a/?p=%C3%A9%E5%AF%86";
        QTest::newRow("unreserved stay") << "http://a/?p=LOGIN_PWD" << "aZ09-._~" << "http://a/?p=aZ09-._~";
    }
    void startAddress()
    {
        QFETCH(QString, indexUrl);
        QFETCH(QString, password);
        QFETCH(QString, address);
        address.replace(QStringLiteral("<fe>"), m_server.fileEngineUrl());
        ScreenFixture::setGlobal(QStringLiteral("USER_PASSWORD"), password);
        PublicAccount account;
        account.setType(QStringLiteral("3"));
        account.putValue(indexUrl, QStringLiteral("indexUrl"));
        QCOMPARE(WebAppAddress::startAddress(account), std::optional<QString>(address));
    }

    void startAddressWithoutItsParts()
    {
        PublicAccount account;
        QCOMPARE(WebAppAddress::startAddress(account), std::nullopt);
        account.putValue(QString(), QStringLiteral("indexUrl"));
        QCOMPARE(WebAppAddress::startAddress(account), std::nullopt);
        // A value not stored puts in the empty text.
        account.putValue(QStringLiteral("http://a/?u=REAL_USER_ID&p=LOGIN_PWD"), QStringLiteral("indexUrl"));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_REALUSERID"), QVariant());
        ScreenFixture::setGlobal(QStringLiteral("USER_PASSWORD"), QVariant());
        QCOMPARE(WebAppAddress::startAddress(account), std::optional<QString>(QStringLiteral("http://a/?u=&p=")));
    }
};

WEB_TEST_MAIN(TestHomeApps)
#include "tst_homeapps.moc"
