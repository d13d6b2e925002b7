// Sign-in benchmark, offscreen: the "loginCheck" reply of a 20,000-person campus (200
// units), made here and served by the campus-server double on a thread of its own, taken
// through the real objects (decode, reply hook, directory load, apps and dictionary, the
// main drawer shown with its five tabs and the directory pane) until the first "checkIn"
// request reaches the server. The time counts from the reply's last byte arriving.
//
// Each sign-in runs in a fresh process (`bench_signin --run HOST PORT FILES`) against the
// server double of this process, so that its resident memory is the application's alone
// (the double's making and sending of a reply of megabytes stays here); five runs with
// 20,000 people and five with three, medians printed. The double tells the child of the
// check-in through its standard input, and the child notes its CPU time then.
// Beside them, in this process, the baseline: decoding the same reply with the same
// JSON library (Base64, decipher, parse into the library's buffers) and inserting its
// rows from the parsed document with one bare prepared statement in one transaction.
// The split (decode, store, screens) puts the baseline's decode against the moment the
// reply hook was done.
// While the sign-in runs, the window is asked for a frame every 16 ms, and the longest
// gap between its paint events is the longest a frame waited.

#include "base/ParsedJson.h"
#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/EnvelopeCipher.h"
#include "data/ServerEngine.h"
#include "platform/NavigationController.h"
#include "public/TouristViewController.h"
#include "server-double/CampusServerDouble.h"
#include "shell/LoginMainViewController.h"
#include "shell/OrvaneAppDelegate.h"
#include "shell/StartupOptions.h"
#include "support/TestDataFolder.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>
#include <cstdio>

namespace {
constexpr int kPeople = 20000;
constexpr int kFewPeople = 3;
constexpr int kUnits = 200;
constexpr int kApps = 30;
constexpr int kDictEntries = 60;
constexpr int kRuns = 5;
constexpr int kFrameMs = 16;

using Reply = CampusServerDouble::Reply;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

const QStringList kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴"};
const QStringList kGiven = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛"};

QString unitId(int u)
{
    return QStringLiteral("unit%1").arg(u, 3, 10, QLatin1Char('0'));
}

// The reply's "data": the user's profile, the whole directory, the apps and the dictionary.
QVariantMap signInData(int people)
{
    const int units = people >= kUnits ? kUnits : 1;
    QVariantList rows;
    rows.reserve(units + people);
    const QString time = QStringLiteral("20240301080000000");
    for (int u = 0; u < units; ++u)
        rows.append(QVariantMap{{"PK_ID", unitId(u)}, {"ID", unitId(u)}, {"NAME", QStringLiteral("学院%1").arg(u)},
                                {"QP", QStringLiteral("xueyuan%1").arg(u)}, {"REF_ID", "root"}, {"TYPE", "O"},
                                {"OPERATE", "U"}, {"IS_ACTIVATED", "1"}, {"HAS_CHILD", "1"}, {"UPDATE_TIME", time}});
    for (int i = 0; i < people; ++i) {
        const QString id = QStringLiteral("u%1").arg(20100000 + i);
        const QString unit = unitId(i % units);
        const QString name = kSurnames.at(i % kSurnames.size()) + kGiven.at((i / 7) % kGiven.size())
            + kGiven.at((i / 13) % kGiven.size());
        rows.append(QVariantMap{{"PK_ID", unit + "_" + id},
                                {"ID", id},
                                {"NAME", name},
                                {"PROF_NAME", "计算机科学与技术"},
                                {"CLASS_NAME", QStringLiteral("计科%1班").arg(i % 12)},
                                {"NJ", QString::number(2018 + i % 6)},
                                {"HEAD_IMG", "/fe/head/" + id + ".png"},
                                {"SEX", i % 2 ? "男" : "女"},
                                {"QP", "pinyin" + id},
                                {"REF_ID", unit},
                                {"TYPE", i % 5 ? "S" : "T"},
                                {"DEPT", QStringLiteral("学院%1").arg(i % units)},
                                {"OPERATE", "U"},
                                {"IS_ACTIVATED", "1"},
                                {"CREATE_USER", ""},
                                {"ORG_TYPE", ""},
                                {"HAS_CHILD", "0"},
                                {"UPDATE_TIME", time},
                                {"number", QString::number(20100000 + i)}});
    }
    QVariantList apps;
    for (int a = 0; a < kApps; ++a)
        apps.append(QVariantMap{{"appId", QStringLiteral("app%1").arg(a)},
                                {"appName", QStringLiteral("应用%1").arg(a)},
                                {"appType", "1"},
                                {"subscribeStatus", a < 12 ? "1" : "0"},
                                {"isHome", a < 6 ? "1" : "0"},
                                {"sort", QString::number(a)},
                                {"headImg", QStringLiteral("/fe/app/%1.png").arg(a)}});
    QVariantList dict;
    for (int d = 0; d < kDictEntries; ++d)
        dict.append(QVariantMap{{"dictdataId", QStringLiteral("d%1").arg(d)},
                                {"dicttypeId", QString::number(6 + d % 3)},
                                {"dictdataName", QStringLiteral("词条%1").arg(d)},
                                {"dictdataValue", QString::number(d)}});
    const QVariantMap userinfo{{"userId", "u20100000"}, {"pwd", "xingyuan"}, {"userName", "王伟伟"},
                               {"type", "S"},           {"refId", unitId(0)}, {"realUserId", "20100000"}};
    return QVariantMap{{"userinfo", userinfo},
                       {"txl", QVariantMap{{"version", "7"}, {"updates", rows}}},
                       {"apps", apps},
                       {"dict", dict}};
}

// ---- one sign-in, in a process of its own -------------------------------------------

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

qint64 residentBytes()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

// Notes when the first reply after it is armed (the sign-in's) has its last byte at
// the application's network manager, on the manager's own thread, where the reply is read.
class ArrivalWatch : public QObject
{
public:
    std::atomic<bool> armed{false};
    std::atomic<qint64> lastByteNs{0};
    std::atomic<double> lastByteCpuMs{0}; // the process's CPU time then

    // A watch of `manager`'s replies, made on its thread and let go with it.
    static ArrivalWatch *on(QNetworkAccessManager *manager)
    {
        ArrivalWatch *watch = nullptr;
        QMetaObject::invokeMethod(
            manager,
            [manager, &watch] {
                watch = new ArrivalWatch(manager);
                manager->installEventFilter(watch);
            },
            Qt::BlockingQueuedConnection);
        return watch;
    }

protected:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
            // The child is not yet whole while it is being added.
            QTimer::singleShot(0, this, [this, child] {
                if (auto *reply = qobject_cast<QNetworkReply *>(child.data()))
                    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
                        if (armed && !lastByteNs && total > 0 && received == total) {
                            lastByteCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
                            lastByteNs = nowNs();
                        }
                    });
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

// The longest wait between two paint events of the window while it is being measured.
class FrameWatch : public QObject
{
public:
    bool measuring = false;
    qint64 lastPaintNs = 0;
    qint64 longestNs = 0;

    void mark(qint64 at)
    {
        if (measuring && lastPaintNs)
            longestNs = std::max(longestNs, at - lastPaintNs);
        lastPaintNs = at;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            mark(nowNs());
        return false;
    }
};

int runOne(const QStringList &server)
{
    TestDataFolder folder;
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false\nxingyuan.*.info=false"));
    UserDefaults::standard().setValue(QStringLiteral("isNoNeedInfo"), true);

    // The server's word that the check-in came, read on a thread that allocates nothing,
    // so that the CPU time is taken the moment it comes.
    static std::atomic<bool> checkedIn{false};
    static std::atomic<double> checkInCpuMs{0};
    std::thread([] {
        char byte = 0;
        if (read(STDIN_FILENO, &byte, 1) == 1) {
            checkInCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
            checkedIn = true;
        }
    }).detach();

    StartupOptions options;
    options.serverHost = server.at(0);
    options.serverPort = server.at(1);
    options.pushHost = QStringLiteral("127.0.0.1");
    options.pushPort = QStringLiteral("1");
    options.filesUrl = server.at(2);

    DataEngine *hub = DataEngine::getInstance();
    qint64 hookNs = 0;
    QObject hookWatch;
    QObject::connect(hub, &DataEngine::replyHookRan, &hookWatch, [&hookNs](const QString &command, bool) {
        if (command == QLatin1String("loginCheck"))
            hookNs = nowNs();
    });

    auto app = std::make_unique<OrvaneAppDelegate>(options);
    app->didFinishLaunchingWithOptions();
    const auto top = [&app] {
        ViewController *screen = app->rootNavigationController()->topViewController();
        return screen ? QString::fromLatin1(screen->metaObject()->className()) : QString();
    };
    if (!waitFor([&] { return top() == QLatin1String("TouristViewController"); }, 10000))
        return 3;
    ArrivalWatch &arrival = *ArrivalWatch::on(hub->serverEngine()->networkManager());
    // The tourist screen's own requests settle first.
    waitFor([] { return false; }, 500);
    auto *tourist = qobject_cast<TouristViewController *>(app->rootNavigationController()->topViewController());
    tourist->loginButton()->click();
    auto *login = qobject_cast<LoginMainViewController *>(app->rootNavigationController()->topViewController());
    if (!login)
        return 4;
    login->LoginId()->setText(QStringLiteral("20100000"));
    login->LoginPassword()->setText(QStringLiteral("xingyuan"));

    FrameWatch frames;
    QWidget *window = app->window();
    window->installEventFilter(&frames);
    QTimer frameTimer;
    QObject::connect(&frameTimer, &QTimer::timeout, window, [window] { window->update(); });
    frameTimer.start(kFrameMs);
    frames.measuring = true;
    frames.lastPaintNs = nowNs();
    arrival.armed = true;
    login->btnLogin()->click();
    if (!waitFor([&] { return checkedIn.load(); }, 60000))
        return 5;
    frames.mark(nowNs());
    frames.measuring = false;
    frameTimer.stop();
    const qint64 arrived = arrival.lastByteNs;
    if (!arrived || !hookNs)
        return 6;

    // Resident memory once the event loop has settled.
    waitFor([] { return false; }, 1500);
    const qint64 rss = residentBytes();
    // The times as the monotonic clock gives them, which this process and the server's share.
    std::printf("arrived=%lld hook=%lld gap=%.2f rss=%.2f cpu=%.2f\n", (long long)arrived, (long long)hookNs, frames.longestNs / 1e6,
                rss / (1024.0 * 1024.0), checkInCpuMs.load() - arrival.lastByteCpuMs);
    std::fflush(stdout);
    app.reset();
    return 0;
}

// ---- the baseline, in this process -------------------------------------------------

// Base64, decipher and parse into the library's buffers, in a buffer of its own.
double decodeMs(const QByteArray &body, double *cpu, std::shared_ptr<const ParsedJson> *parsed)
{
    QByteArray buffer = body;
    buffer.detach();
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    if (!EnvelopeCipher::decodeBase64InPlace(buffer) || !EnvelopeCipher::decryptInPlace(buffer, "90461735"))
        return -1;
    *parsed = ParsedJson::parse(buffer);
    const double ms = timer.nsecsElapsed() / 1e6;
    *cpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    return *parsed ? ms : -1;
}

// The last value of `key` in an object of the document.
ParsedJson::Value member(const ParsedJson::Value &object, std::string_view key)
{
    QVarLengthArray<ParsedJson::Field, 24> fields;
    object.fields(fields);
    ParsedJson::Value found;
    for (const ParsedJson::Field &field : fields)
        if (field.key == key)
            found = field.value;
    return found;
}

// The rows from the parsed document with one bare prepared statement in one
// transaction, into the store's table, each text bound where it lies in the document.
double rawInsertMs(const QString &path, const ParsedJson &parsed, double *cpu)
{
    static const std::string_view columns[] = {"PK_ID", "ID", "NAME", "PROF_NAME", "CLASS_NAME", "NJ", "HEAD_IMG",
                                               "SEX", "QP", "REF_ID", "TYPE", "DEPT", "OPERATE", "IS_ACTIVATED",
                                               "CREATE_USER", "ORG_TYPE", "HAS_CHILD"};
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE  TABLE  IF NOT EXISTS 'contacts' ('PK_ID' text PRIMARY KEY  NOT NULL  UNIQUE ,'ID' "
                 "text,'NAME' text, 'PROF_NAME' text,'CLASS_NAME' text,'NJ' text,'HEAD_IMG' text,'SEX' text,'QP' "
                 "text,'REF_ID' text,'TYPE' text,'DEPT' text,'OPERATE' text,'IS_ACTIVATED' text,'CREATE_USER' text "
                 ",'ORG_TYPE' text,'HAS_CHILD' text,'OTHER_INFO' text,'UPDATE_TIME' date)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS 'contacts_ID' ON 'contacts' ('ID')", nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO contacts (PK_ID,ID,NAME,PROF_NAME,CLASS_NAME,NJ,HEAD_IMG,SEX,QP,REF_ID,TYPE,DEPT,"
                       "OPERATE,IS_ACTIVATED,CREATE_USER,ORG_TYPE,HAS_CHILD,OTHER_INFO,UPDATE_TIME) VALUES "
                       "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &stmt, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const ParsedJson::Value rows = member(member(member(parsed.root(), "data"), "txl"), "updates");
    QVarLengthArray<ParsedJson::Field, 24> fields;
    QByteArray otherInfo;
    for (const ParsedJson::Value &row : rows.elements()) {
        row.fields(fields);
        sqlite3_clear_bindings(stmt);
        for (const ParsedJson::Field &field : fields) {
            const std::string_view text = field.value.text();
            if (field.key == "number") {
                otherInfo = "{\"number\":\"";
                otherInfo.append(text.data(), qsizetype(text.size()));
                otherInfo += "\"}";
                sqlite3_bind_text(stmt, 18, otherInfo.constData(), int(otherInfo.size()), SQLITE_STATIC);
                continue;
            }
            for (int c = 0; c < 17; ++c) {
                if (field.key == columns[c]) {
                    sqlite3_bind_text(stmt, c + 1, text.empty() ? "" : text.data(), int(text.size()), SQLITE_STATIC);
                    break;
                }
            }
        }
        sqlite3_bind_double(stmt, 19, 1709251200.0);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt);
    const double ms = timer.nsecsElapsed() / 1e6;
    *cpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    sqlite3_close(db);
    return ms;
}

struct RunFigures
{
    QList<double> total, hook, gap, rss, cpu;
};

// The server double, answering from a thread of its own, so that making and sending its
// reply takes nothing from the thread that runs the children; it serves one sign-in.
class ServerThread
{
public:
    explicit ServerThread(int people)
    {
        m_thread.start();
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_server,
            [this, people] {
                m_listening = m_server->listen();
                m_server->setRecordHistory(false);
                // Made before the sign-in and let go once sent.
                auto body = std::make_shared<QByteArray>(
                    CampusServerDouble::replyBody(QByteArrayLiteral("90461735"), Reply::success(signInData(people))));
                m_server->setHandler(QStringLiteral("loginCheck"), [body](const CampusServerDouble::Request &) {
                    Reply reply;
                    reply.kind = Reply::RawBody;
                    reply.rawBody = std::exchange(*body, QByteArray());
                    return reply;
                });
                m_server->setReply(QStringLiteral("checkIn"), Reply::success(QVariantMap{{"result", "1"}}));
                QObject::connect(m_server, &CampusServerDouble::requestReceived, m_server,
                                 [this](const CampusServerDouble::Request &r) {
                                     if (r.command == QLatin1String("checkIn") && !checkInNs) {
                                         checkInNs = nowNs();
                                         if (m_checkedIn)
                                             m_checkedIn();
                                     }
                                 });
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool listening() const { return m_listening; }
    QStringList address() const
    {
        return {m_server->host(), QString::number(m_server->port()), m_server->fileEngineUrl()};
    }
    // Called on the server's thread when the first check-in comes.
    void onCheckIn(std::function<void()> checkedIn) { m_checkedIn = std::move(checkedIn); }

    std::atomic<qint64> checkInNs{0};

private:
    QThread m_thread;
    CampusServerDouble *m_server = new CampusServerDouble;
    bool m_listening = false;
    std::function<void()> m_checkedIn;
};

bool runChildren(const QString &program, int people, RunFigures *figures)
{
    static const QRegularExpression line(
        QStringLiteral("arrived=([0-9]+) hook=([0-9]+) gap=([0-9.]+) rss=([0-9.]+) cpu=([0-9.]+)"));
    for (int r = 0; r < kRuns; ++r) {
        ServerThread server(people);
        if (!server.listening())
            return false;
        QProcess child;
        // The child hears of the check-in at once, from the server's thread.
        server.onCheckIn([&child] {
            QMetaObject::invokeMethod(&child, [&child] { child.write("\n"); }, Qt::QueuedConnection);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, QStringList{QStringLiteral("--run")} + server.address());
        const bool finished = waitFor([&child] { return child.state() == QProcess::NotRunning; }, 120000);
        server.onCheckIn({});
        if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::printf("  sign-in of %d people failed (exit %d)\n", people, child.exitCode());
            child.kill();
            child.waitForFinished(5000);
            return false;
        }
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(child.readAllStandardOutput()));
        if (!m.hasMatch() || !server.checkInNs)
            return false;
        const double arrived = m.captured(1).toDouble();
        figures->total.append((server.checkInNs - arrived) / 1e6);
        figures->hook.append((m.captured(2).toDouble() - arrived) / 1e6);
        figures->gap.append(m.captured(3).toDouble());
        figures->rss.append(m.captured(4).toDouble());
        figures->cpu.append(m.captured(5).toDouble());
    }
    return true;
}

QString listed(const QList<double> &values)
{
    QStringList texts;
    for (double v : values)
        texts.append(QString::number(v, 'f', 1));
    return texts.join(QLatin1Char(' '));
}
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--run") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runOne({QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       QString::fromLocal8Bit(argv[4])});
    }
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false"));
    TestDataFolder folder;

    // Baseline: decode the reply with the same library and insert its rows bare.
    const QByteArray body
        = CampusServerDouble::replyBody(QByteArrayLiteral("90461735"), Reply::success(signInData(kPeople)));
    QList<double> decodes, inserts, baselineCpu;
    for (int r = 0; r < kRuns; ++r) {
        double decodeCpu = 0, insertCpu = 0;
        std::shared_ptr<const ParsedJson> parsed;
        decodes.append(decodeMs(body, &decodeCpu, &parsed));
        if (!parsed)
            return 1;
        inserts.append(rawInsertMs(folder.path() + QStringLiteral("/raw%1.sqlite").arg(r), *parsed, &insertCpu));
        baselineCpu.append(decodeCpu + insertCpu);
    }
    const double decode = median(decodes), insert = median(inserts), baseline = decode + insert;
    std::printf("sign-in reply: %d people in %d units, %.1f MB\n", kPeople, kUnits, body.size() / 1e6);
    std::printf("baseline: decode %.1f ms [%s], raw bulk insert %.1f ms [%s], sum %.1f ms; CPU time %.1f ms [%s]\n",
                decode, qPrintable(listed(decodes)), insert, qPrintable(listed(inserts)), baseline,
                median(baselineCpu), qPrintable(listed(baselineCpu)));

    RunFigures large, few;
    const QString program = QCoreApplication::applicationFilePath();
    if (!runChildren(program, kPeople, &large) || !runChildren(program, kFewPeople, &few))
        return 1;
    const double total = median(large.total), hook = median(large.hook);
    std::printf("1. sign-in of %d people, reply to first check-in: %.1f ms [%s] (goal <= 300), ratio to baseline "
                "%.2f (goal <= 1.2)\n",
                kPeople, total, qPrintable(listed(large.total)), total / baseline);
    std::printf("   split: decode %.1f ms, store %.1f ms (reply hook done at %.1f ms [%s]), screens %.1f ms\n", decode,
                hook - decode, hook, qPrintable(listed(large.hook)), total - hook);
    std::printf("   CPU time of the process from the reply to the check-in: %.1f ms [%s], ratio to the baseline's "
                "CPU time %.2f\n",
                median(large.cpu), qPrintable(listed(large.cpu)), median(large.cpu) / median(baselineCpu));
    std::printf("   sign-in of %d people: %.1f ms [%s]\n", kFewPeople, median(few.total),
                qPrintable(listed(few.total)));
    std::printf("2. longest wait of a frame during the sign-in of %d people: %.1f ms [%s] (goal <= 100); of %d: "
                "%.1f ms\n",
                kPeople, median(large.gap), qPrintable(listed(large.gap)), kFewPeople, median(few.gap));
    const double rssLarge = median(large.rss), rssFew = median(few.rss);
    std::printf("3. resident memory after the sign-in: %d people %.1f MB [%s], %d people %.1f MB [%s]; %.1f MB "
                "more (goal <= 10)\n",
                kPeople, rssLarge, qPrintable(listed(large.rss)), kFewPeople, rssFew, qPrintable(listed(few.rss)),
                rssLarge - rssFew);
    return 0;
}
