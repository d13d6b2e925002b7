// The cost of finding out a chat message whose answer was lost, when 5,000 (and then
// 20,000) newer records came into the chat after it: the requests the application asks
// ("queryHisMessage", 20 records a page, at most 250 pages a try, a walk that stopped
// short going on at the next try) and the time from the send's outcome being not known
// to the row settled, for a message the server has (found delivered) and one it never
// got (found not delivered, which only a walk begun two transfer timeouts after the send
// may tell).
// Beside it, the baseline: the same number of history pages asked one after another
// with no finding around them. Transfer timeout 300 ms (so two timeouts are 600 ms), the
// application's own asking after 20 ms, doubling to 40 ms. Medians of five runs.

#include "base/AppPaths.h"
#include "base/SecretStore.h"
#include "bench/Measure.h"
#include "data/DataEngine.h"
#include "data/OwedFindings.h"
#include "data/ServerEngine.h"
#include "data/roads/ChatRoads.h"
#include "data/store/Message.h"
#include "data/store/MessageDao.h"
#include "server-double/CampusServerDouble.h"
#include "shell/ShellRoutes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
constexpr int kRuns = 5;
constexpr int kTimeoutMs = 300;
const QString kUser = QStringLiteral("bench01");
const QString kPeer = QStringLiteral("peer01");

QString stamp(int second)
{
    static const QDateTime base(QDate(2026, 12, 17), QTime(8, 0));
    return base.addSecs(second).toString(QStringLiteral("yyyyMMddhhmmsszzz"));
}

// The chat's history on the double, oldest first, paged as the server pages it: the
// newest twenty records before the time stamp asked.
struct History
{
    QVariantList records;
    QStringList times;

    void add(const QVariantMap &record)
    {
        records.append(record);
        times.append(record.value(QStringLiteral("update_time")).toString());
    }
    QVariantList page(const QString &before) const
    {
        const qsizetype end = before.isEmpty() ? times.size()
                                               : std::lower_bound(times.cbegin(), times.cend(), before) - times.cbegin();
        return records.mid(std::max<qsizetype>(0, end - 20), std::min<qsizetype>(20, end));
    }
};

struct Run
{
    double ms = 0;
    int requests = 0;
};

// One message sent with its answer lost, `newer` records arriving after it, and the
// application finding it out. Runs are numbered across the cases, so that each one's
// records come after those of the runs before.
Run findOne(CampusServerDouble &server, int newer, bool delivered, int run)
{
    auto history = std::make_shared<History>();
    const int first = run * (newer + 10);
    server.setHandler(QStringLiteral("sendMessage"), [history, newer, delivered, first,
                                                      run](const CampusServerDouble::Request &r) {
        QVariantMap content = r.data;
        content.insert(QStringLiteral("sendTime"), stamp(first));
        if (delivered)
            history->add(QVariantMap{{QStringLiteral("id"), r.data.value(QStringLiteral("waitSendId"))},
                                     {QStringLiteral("update_time"), stamp(first)},
                                     {QStringLiteral("content"), content}});
        for (int i = 1; i <= newer; ++i)
            history->add(QVariantMap{{QStringLiteral("id"), QStringLiteral("r%1_%2").arg(run).arg(i)},
                                     {QStringLiteral("update_time"), stamp(first + i)},
                                     {QStringLiteral("content"),
                                      QVariantMap{{QStringLiteral("senderId"), QVariant(kPeer)},
                                                  {QStringLiteral("text"), QVariant(QStringLiteral("嗯"))}}}});
        return CampusServerDouble::Reply::drop();
    });
    server.setHandler(QStringLiteral("queryHisMessage"), [history](const CampusServerDouble::Request &r) {
        return CampusServerDouble::Reply::success(
            QVariantMap{{QStringLiteral("msg"), history->page(r.data.value(QStringLiteral("timestamp")).toString())}});
    });
    const std::optional<QString> id = ChatRoads::send({QStringLiteral("p2p"), kPeer}, QStringLiteral("text"),
                                                      QStringLiteral("到了吗"), {});
    const auto state = [&id] { return ChatRoads::stateOf(*MessageDao::queryMsgByID(*id)); };
    if (!id || !waitFor([&] { return state() == QLatin1String("unknown"); }, 10000, 5)) {
        std::fprintf(stderr, "bench_finding: the send did not become not known\n");
        return {};
    }
    const int before = server.count(QStringLiteral("queryHisMessage"));
    QElapsedTimer timer;
    timer.start();
    const QString wanted = delivered ? QStringLiteral("true") : QStringLiteral("false");
    if (!waitFor([&] { return state() == wanted; }, 120000, 5)) {
        std::fprintf(stderr, "bench_finding: the message was not found out (%s)\n", qPrintable(state()));
        return {};
    }
    return {timer.nsecsElapsed() / 1e6, server.count(QStringLiteral("queryHisMessage")) - before};
}

// The same pages asked one after another, with nothing else around them.
double baseline(int newer, int pages)
{
    DataEngine *hub = DataEngine::getInstance();
    QElapsedTimer timer;
    timer.start();
    int answered = 0;
    std::function<void(int)> ask = [&](int left) {
        hub->serverCall(QStringLiteral("queryHisMessage"),
                        {{QStringLiteral("receiverId"), kPeer}, {QStringLiteral("senderId"), kUser},
                         {QStringLiteral("timestamp"), stamp(newer - (pages - left) * 20)}},
                        [&, left](bool, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {
                            ++answered;
                            if (left > 1)
                                ask(left - 1);
                        });
    };
    ask(pages);
    waitFor([&] { return answered == pages; }, 120000, 5);
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false\nxingyuan.*.info=false\nxingyuan.*.warning=false"));
    QTemporaryDir dir;
    AppPaths::setDataFolder(dir.path());
    SecretStore::instance().setKeychainEnabled(false);
    ShellRoutes::install();
    DataEngine *hub = DataEngine::getInstance();
    hub->setUserId(kUser);
    hub->setUserPassword(QStringLiteral("xingyuan"));
    CampusServerDouble server;
    server.setRecordHistory(true);
    if (!server.listen()) {
        std::fprintf(stderr, "bench_finding: the campus-server double cannot listen\n");
        return 1;
    }
    server.configureHub();
    hub->serverEngine()->setTransferTimeout(kTimeoutMs);
    hub->owedFindings()->setDelays(20, 40);

    int run = 0;
    for (const int newer : {5000, 20000}) {
        std::printf("finding a message whose answer was lost, %d records after it (medians of %d runs)\n", newer,
                    kRuns);
        for (const bool delivered : {true, false}) {
            QList<double> times;
            QList<double> requests;
            for (int i = 0; i < kRuns; ++i) {
                const Run r = findOne(server, newer, delivered, run++);
                times.append(r.ms);
                requests.append(r.requests);
            }
            const int pages = int(median(requests));
            QList<double> base;
            for (int i = 0; i < kRuns; ++i)
                base.append(baseline(newer, pages));
            std::printf("  %-14s %5d requests  %8.0f ms   baseline (the same pages, back to back) %8.0f ms  "
                        "ratio %.2f\n",
                        delivered ? "delivered:" : "not delivered:", pages, median(times), median(base),
                        median(times) / median(base));
        }
    }
    return 0;
}
