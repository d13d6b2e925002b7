// Home page benchmarks, offscreen: the first painted frame of a new home page with a
// cached first news page, one rebuild of the home apps (LoadApps), and a burst of
// "PUBLIC_ATTENTION_BROADCAST" posts from another thread. Each figure stands beside a
// baseline measured in the same run. Medians of five runs. Prints figures only.
//
// Fixture: 300 stored accounts, 40 of them followed and 12 on the home page; 1,000
// chat sessions; the first news page in the reply cache.

#include "base/AppPaths.h"
#include "base/NotificationCenter.h"
#include "base/SecretStore.h"
#include "bench/Measure.h"
#include "data/DataEngine.h"
#include "data/ServerEngine.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "base/BroadcastNames.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "public/HomePageController.h"
#include "server-double/CampusServerDouble.h"
#include "shell/ShellRoutes.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/MainDrawer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
constexpr int kAccounts = 300;
constexpr int kFollowed = 40;
constexpr int kHomeApps = 12;
constexpr int kSessions = 1000;
constexpr int kBurst = 200;
constexpr int kRuns = 5;
constexpr int kLoadAppsRuns = 21;

// CPU time of the calling thread, in milliseconds: what the main thread spends,
// without the time it waits.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

QVariantList accounts()
{
    QVariantList list;
    for (int i = 0; i < kAccounts; ++i) {
        const bool followed = i < kFollowed;
        list.append(QVariantMap{{"appId", i == 0 ? PublicAccountDao::academicReportAppId : QStringLiteral("PUB_%1").arg(i)},
                                {"appName", i == 0 ? QStringLiteral("学术报告") : QStringLiteral("应用%1").arg(i)},
                                {"type", i % 3 == 0 ? "3" : "1"},
                                {"headImg", QStringLiteral("/app/%1.png").arg(i)},
                                {"subscribeStatus", followed ? "1" : "0"},
                                {"isHome", followed && i < kHomeApps ? "1" : "0"},
                                {"userSort", QString::number(i + 1)},
                                {"isOfficial", i % 2 ? "1" : "0"},
                                {"indexUrl", "/apps/start.html?uid=REAL_USER_ID"}});
    }
    return list;
}

void storeSessions()
{
    for (int i = 0; i < kSessions; ++i) {
        // The home apps' chats among them, with unread messages.
        const QString opposite = i < kHomeApps ? QStringLiteral("PUB_%1").arg(i) : QStringLiteral("u%1").arg(20000 + i);
        MessageSession session;
        session.initWithData(QStringLiteral("p2p_") + opposite, QStringLiteral("p2p"), opposite,
                             QStringLiteral("会话%1").arg(i), QStringLiteral("最近一条消息"), QString(),
                             QStringLiteral("1"), QDateTime::currentDateTime(), QVariantMap());
        session.setBadgeNumber(i % 7 == 0 ? 120 : i % 5);
        MessageSessionDao::insertMessageSession2DB(session);
    }
}

QVariantMap newsPage()
{
    QVariantList articles;
    for (int i = 0; i < 10; ++i)
        articles.append(QVariantMap{{"Title", QStringLiteral("校园新闻第%1条").arg(i + 1)},
                                    {"Description", QStringLiteral("新闻摘要 第%1条\n内容").arg(i + 1)},
                                    {"PicUrl", QStringLiteral("http://127.0.0.1:1/pic%1.png").arg(i)},
                                    {"Url", QStringLiteral("http://127.0.0.1:1/news%1.html").arg(i)}});
    return QVariantMap{{"articles", articles}};
}

// Notes the first paint a widget receives.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Pushes a new screen onto the shown stack and returns the milliseconds until its
// first frame has been painted.
template <class Screen>
double firstPaint(NavigationController *nav)
{
    QElapsedTimer timer;
    timer.start();
    auto *screen = new Screen;
    PaintWatch watch(screen);
    nav->pushViewController(screen, false);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = timer.nsecsElapsed() / 1e6;
    nav->popViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

// The screen the first-paint baseline shows: a title bar and nothing else.
class PlainScreen : public BaseViewController
{
public:
    void viewDidLoad() override
    {
        BaseViewController::viewDidLoad();
        setStyleSheet(QStringLiteral("PlainScreen { background: white; }"));
        addTitleBarWithBackBtn(QStringLiteral("基准"), false);
    }
};

// Posts the burst from a thread of its own, as the push thread does, and returns
// the main thread's CPU time until every post and the rebuilds they asked for are done.
double burst()
{
    QThread *poster = QThread::create([] {
        for (int i = 0; i < kBurst; ++i)
            NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
    });
    const double start = threadCpuMs();
    poster->start();
    while (!poster->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // What is still queued, and the rebuild that follows it.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const double ms = threadCpuMs() - start;
    poster->wait();
    delete poster;
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false\nxingyuan.*.info=false"));
    QTemporaryDir dir;
    AppPaths::setDataFolder(dir.path());
    SecretStore::instance().setKeychainEnabled(false);
    ShellRoutes::install(); // the hooks and the routes, as the application has them
    DataEngine *hub = DataEngine::getInstance();
    hub->setUserId(QStringLiteral("bench01"));
    hub->setUserPassword(QStringLiteral("xingyuan"));

    CampusServerDouble server;
    if (!server.listen()) {
        std::fprintf(stderr, "bench_home: the campus-server double cannot listen\n");
        return 1;
    }
    server.configureHub();
    server.setReply(QStringLiteral("queryNews"), CampusServerDouble::Reply::success(newsPage()));

    PublicAccountDao::updateDBWithSQLiteStatement(accounts());
    storeSessions();
    const QVariantMap firstPage{{QStringLiteral("pageSize"), QStringLiteral("1")}};
    const QVariantMap envelope{{"head", QVariantMap{{"success", "true"}, {"code", "0"}}}, {"data", newsPage()}};
    ServerEngine::writeDataToCache(QStringLiteral("queryNews"), firstPage,
                                   QString::fromLatin1(server.encodeEnvelope(envelope)));

    auto *drawer = new SideDrawerController(new ViewController, new BaseViewController);
    auto *nav = new NavigationController(drawer);
    MainDrawer::setCurrent(drawer);
    nav->resize(DeviceMetrics::screenSize().toSize());
    nav->show();
    QCoreApplication::processEvents();

    // 1. First paint.
    QList<double> homePaint, plainPaint;
    firstPaint<PlainScreen>(nav); // warm-up: fonts, styles, pictures
    firstPaint<HomePageController>(nav);
    for (int run = 0; run < kRuns; ++run) {
        plainPaint.append(firstPaint<PlainScreen>(nav));
        homePaint.append(firstPaint<HomePageController>(nav));
    }
    std::printf("1. first paint of the home page (cached news, %d home apps): median %.1f ms (goal <= 200); "
                "a title-bar screen %.1f ms\n",
                kHomeApps, median(homePaint), median(plainPaint));

    // 2. LoadApps.
    auto *home = new HomePageController;
    nav->pushViewController(home, false);
    QCoreApplication::processEvents();
    QList<double> rebuild, query;
    QElapsedTimer timer;
    for (int run = 0; run < kLoadAppsRuns; ++run) {
        timer.start();
        home->LoadApps();
        rebuild.append(timer.nsecsElapsed() / 1e6);
        // The store reads alone: the home apps and their chats' unread counts.
        timer.restart();
        const QList<PublicAccount> apps = PublicAccountDao::getHomePublicAccount();
        QStringList ids;
        for (const PublicAccount &a : apps)
            ids.append(QStringLiteral("p2p_") + a.appId().value_or(QString()));
        MessageSessionDao::sessionsWithIds(ids);
        query.append(timer.nsecsElapsed() / 1e6);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("2. LoadApps, %d apps and their unread counts: median %.2f ms (goal <= 10); the store reads alone "
                "%.2f ms\n",
                int(home->homeAPP().size()), median(rebuild), median(query));

    // 3. A burst of broadcasts from another thread.
    QList<double> homeBurst, baseBurst;
    for (int run = 0; run < kRuns; ++run)
        homeBurst.append(burst());
    // The baseline: the same burst delivered to an observer that does nothing.
    nav->popViewControllerAnimated(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QObject quiet;
    NotificationCenter::defaultCenter().addObserver(&quiet, BroadcastNames::kPublicAttention,
                                                    [](const Notification &) {});
    for (int run = 0; run < kRuns; ++run)
        baseBurst.append(burst());
    std::printf("3. %d \"PUBLIC_ATTENTION_BROADCAST\" posts from another thread: main-thread time median %.1f ms "
                "(goal <= 200); delivery to an observer that does nothing %.1f ms; one rebuild each would be "
                "about %.0f ms\n",
                kBurst, median(homeBurst), median(baseBurst), kBurst * median(rebuild));

    NotificationCenter::defaultCenter().removeObserver(&quiet);
    MainDrawer::setCurrent(nullptr);
    delete nav;
    return 0;
}
