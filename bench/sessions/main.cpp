// Session list benchmarks on 1,000 sessions with text, 10,000 messages and 50 sessions
// with unread messages: the list's refresh (re-read, rows and an offscreen paint) beside
// the same SELECT through a bare sqlite3 statement, medians of 100 runs; and a burst of
// 200 pushed records across 100 sessions taken in by the real intake on a thread of its
// own while the list and the tab badge observe, as the main thread's CPU time spent
// reacting, median of five runs. Prints figures only.

#include "base/AppPaths.h"
#include "base/DatePlugins.h"
#include "base/NotificationCenter.h"
#include "base/SecretStore.h"
#include "bench/Measure.h"
#include "data/DataEngine.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "messaging/MessageListViewController.h"
#include "base/BroadcastNames.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "server-double/CampusServerDouble.h"
#include "shell/ShellRoutes.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/controls/TabbarView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

namespace {
// buildFixture gives every session kMessages / kSessions messages, here 10. The division is
// whole-number, so kMessages has to stay a multiple of kSessions or the fixture falls short of the
// printed count.
constexpr int kSessions = 1000;
constexpr int kMessages = 10000;
constexpr int kUnread = 50;
constexpr int kRefreshRuns = 100;
constexpr int kBurstRuns = 5;
constexpr int kBurstRecords = 200;
constexpr int kBurstSessions = 100;
constexpr int kRecordsPerPayload = 10; // the push client reads a few payloads per tick
const QString kUser = QStringLiteral("bench01");

// Reads the CPU clock of whichever thread calls it, so work done on other threads doesn't show.
// Only the difference between two readings on the same thread means anything.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Pads the number to six digits, so peer(7) is "u3000007". The fixture and burstPayloads both name
// people through it, which is what makes pushed records land in existing sessions.
QString peer(int i)
{
    return QStringLiteral("u3%1").arg(i, 6, 10, QLatin1Char('0'));
}

void buildFixture()
{
    DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    MessageDao::checkTableCreatedInDb(db.get());
    MessageSessionDao::checkTableCreatedInDb(db.get());
    // One transaction holds all the rows of both tables, which spares a commit for each of the
    // 11,000 writes.
    db->beginTransaction();
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0), Qt::LocalTime);
    for (int s = 0; s < kSessions; ++s) {
        const QString id = QStringLiteral("p2p_") + peer(s);
        // Sessions start 600 s apart and their ten messages take 300 s, so sessions never overlap
        // in time and a higher number is always newer. Newest first, the list runs from session
        // 999 down to 0.
        QDateTime time = start.addSecs(qint64(s) * 600);
        for (int m = 0; m < kMessages / kSessions; ++m) {
            time = time.addSecs(30);
            Message message;
            message.setMID(QStringLiteral("m%1_%2").arg(s).arg(m));
            message.setSenderId(m % 2 ? kUser : peer(s));
            message.setReceiverId(m % 2 ? peer(s) : kUser);
            message.setMessageType(QStringLiteral("p2p"));
            message.setMediaType(QStringLiteral("text"));
            message.setText(QStringLiteral("第%1条消息，关于课程设计的讨论").arg(m));
            message.setMesSession_sess_id(id);
            message.setUpdate_time(time);
            MessageDao::writeMessageRow(db.get(), message);
        }
        // The message loop has moved `time` on to the last message, so the session carries the
        // same time as its newest message.
        MessageSession session;
        session.initWithData(id, QStringLiteral("p2p"), peer(s), QStringLiteral("同学%1").arg(s),
                             QStringLiteral("最后一条消息 %1").arg(s), QStringLiteral("/head/%1.png").arg(peer(s)),
                             QStringLiteral("1"), time, std::nullopt);
        // The first 50 sessions get badges cycling 1 to 5: session 0 gets 1, session 4 gets 5,
        // session 5 gets 1 again. That makes 150 unread in all; the rest get 0.
        session.setBadgeNumber(s < kUnread ? 1 + s % 5 : 0);
        MessageSessionDao::writeSessionRow(db.get(), session);
    }
    db->commit();
}

// Opening and closing the connection stay outside the timed part; preparing, stepping through and
// finalizing the statement are inside it.
double bareQuery()
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(DateBaseHelper::databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * from messagesession where text!='' order by UPDATE_TIME desc", -1, &stmt, nullptr);
    int rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
            // Asking for the text first makes SQLite produce each value as UTF-8, and the byte
            // count that follows is then the length of that text.
            sqlite3_column_text(stmt, c);
            bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    const double ms = timer.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    // A short or failed read is only reported; its time is still returned and enters the median.
    if (rows < kSessions || bytes == 0)
        std::printf("  [bare query found %d rows]\n", rows);
    return ms;
}

QList<QVariantList> burstPayloads(int run)
{
    QList<QVariantList> payloads;
    QVariantList payload;
    // All records of a run share one time. Each run is stamped 10 s further ahead than the last,
    // so its records are newer than the previous run's even when runs follow within milliseconds.
    const QString time = DatePlugins::stringFromDateDB(QDateTime::currentDateTime().addSecs(run * 10));
    for (int i = 0; i < kBurstRecords; ++i) {
        // Counts down from the newest fixture session: records 0 and 100 both come from peer(999),
        // records 99 and 199 from peer(900). Each of the 100 sessions gets two records, the same
        // sessions in every run.
        const QString from = peer(kSessions - 1 - (i % kBurstSessions) - run * 0);
        const QVariantMap content{{"messageType", "p2p"}, {"mediaType", "text"}, {"senderId", from},
                                  {"receiverId", kUser}, {"text", QStringLiteral("新消息 %1-%2").arg(run).arg(i)},
                                  {"sendTime", time}};
        payload.append(QVariantMap{{"id", QStringLiteral("burst_%1_%2").arg(run).arg(i)}, {"update_time", time},
                                   {"content", content}});
        // Only full payloads are handed on, so kBurstRecords must be a multiple of
        // kRecordsPerPayload; 200 records make 20 payloads.
        if (payload.size() == kRecordsPerPayload) {
            payloads.append(payload);
            payload.clear();
        }
    }
    return payloads;
}
} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while being constructed. A
    // platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false\nxingyuan.*.info=false"));
    QTemporaryDir dir;
    AppPaths::setDataFolder(dir.path());
    SecretStore::instance().setKeychainEnabled(false);
    ShellRoutes::install(); // the hooks and the routes, as the application has them
    DataEngine *hub = DataEngine::getInstance();
    hub->setUserId(kUser);
    hub->setUserPassword(QStringLiteral("xingyuan"));
    CampusServerDouble server; // takes the receipts
    if (!server.listen()) {
        std::fprintf(stderr, "bench_sessions: the campus-server double cannot listen\n");
        return 1;
    }
    server.configureHub();

    QElapsedTimer timer;
    timer.start();
    buildFixture();
    std::printf("fixture: %d sessions, %d messages, %d with unread messages, built in %.0f ms\n", kSessions, kMessages,
                kUnread, timer.nsecsElapsed() / 1e6);

    auto *drawer = new SideDrawerController(new ViewController, new ViewController);
    auto *nav = new NavigationController(drawer);
    MainDrawer::setCurrent(drawer);
    nav->resize(DeviceMetrics::screenSize().toSize());
    nav->show();
    auto *list = new MessageListViewController;
    nav->pushViewController(list, false);
    list->loadViewIfNeeded();
    // The tab badge, observing as the tab controller does.
    auto *badge = new TabbarView(QRect(0, 519, 320, 49), list);
    badge->show();
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, BroadcastNames::kPublicAttention,
        [badge](const Notification &) {
            badge->SetMessageNumber(QString::number(MessageSessionDao::queryMsgCountNoread()), 1);
        });
    NotificationCenter::defaultCenter().addObserver(&observer, hub->msgBroadcastName(),
        [list](const Notification &) { list->setNeedsRefresh(); });
    // Delivers the events left from showing the screens, so that they aren't charged to the first
    // timed refresh.
    QCoreApplication::processEvents();

    // 1. Refresh beside the bare query.
    QList<double> refresh, bare;
    for (int run = 0; run < kRefreshRuns; ++run) {
        timer.restart();
        list->refreshTableView();
        // repaint() paints before it returns; update() would only queue the paint, past the end of
        // the timing.
        list->repaint();
        refresh.append(timer.nsecsElapsed() / 1e6);
        bare.append(bareQuery());
    }
    const double refreshMs = median(refresh);
    const double bareMs = median(bare);
    std::printf("refreshTableView (re-read, rows, paint): %.2f ms   bare SELECT: %.2f ms   ratio %.2f"
                "   [goals: <= 20 ms, <= 2x]\n",
                refreshMs, bareMs, bareMs > 0 ? refreshMs / bareMs : 0.0);

    // 2. The burst.
    QList<double> burst;
    bool right = true;
    for (int run = 0; run < kBurstRuns; ++run) {
        // Built before the clock is read, so making the records doesn't count as reacting to them.
        const QList<QVariantList> payloads = burstPayloads(run);
        QThread *push = QThread::create([hub, payloads] {
            for (const QVariantList &payload : payloads)
                hub->takeInRecordLists({payload}, "bench intake err=%1", false);
        });
        const double start = threadCpuMs();
        push->start();
        while (!push->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Events the push thread posted just before finishing may still be queued, and handling
        // them can post more. These rounds take them in before the closing clock reading.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        burst.append(threadCpuMs() - start);
        // The thread must have fully ended before its QThread is deleted.
        push->wait();
        delete push;
        // The list shows the burst's sessions on top, each with its newest text.
        const QList<MessageSession> rows = list->sessions();
        // The count must stay at 1,000: the burst updates sessions and adds none. One failed run
        // keeps `right` false for good.
        right = right && rows.size() == kSessions;
        // Checks the run number but not the record number, since a session's two records share one
        // time.
        for (int i = 0; right && i < kBurstSessions; ++i)
            right = rows.at(i).text().value_or(QString()).startsWith(QStringLiteral("新消息 %1-").arg(run));
    }
    std::printf("burst of %d records across %d sessions: %.1f ms of main-thread time (median of %d)"
                "   [goal: <= 300 ms]   list right at the end: %s\n",
                kBurstRecords, kBurstSessions, median(burst), kBurstRuns, right ? "yes" : "NO");
    delete nav;
    return 0;
}
