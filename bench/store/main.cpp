// Store benchmarks: directory load, message intake and directory search, each beside
// the same work done with raw sqlite3. Medians of five runs, each
// into fresh files, with every run's figure beside them. Prints figures only.

#include "base/AppPaths.h"
#include "base/DatePlugins.h"
#include "base/SecretStore.h"
#include "base/StringPlugins.h"
#include "bench/Measure.h"
#include "data/DataEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageIntake.h"
#include "support/RawIntake.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
// Builds one synthetic directory and, per run, a list of messages, then feeds the same input to
// the store's classes and to hand-written SQL, timing both with the same stopwatch. Within a run
// the order matters: setUserId picks the user, the directory load fills that user's database,
// intake adds messages from people in it, and the searches read it through both the store and a
// raw connection. Each run leaves its times and ratios in lists, and the medians of those lists
// are printed at the end. Input is generated from row indices, without randomness, so repeated
// runs do equal work.
constexpr int kRows = 20000;
// Equals kSearches, so the search loop visits each unit once, and divides kRows evenly.
constexpr int kUnits = 100; // 200 people per unit
constexpr int kRecords = 2000;
constexpr int kSessions = 200;
constexpr int kSearches = 100;
constexpr int kRuns = 5;

// Used for the raw load's own file. PK_ID must be unique, which directoryRows ensures by building
// it from a distinct ID.
const char *kCreate =
    "CREATE  TABLE  IF NOT EXISTS 'contacts' ('PK_ID' text PRIMARY KEY  NOT NULL  UNIQUE ,'ID' text,'NAME' text, "
    "'PROF_NAME' text,'CLASS_NAME' text,'NJ' text,'HEAD_IMG' text,'SEX' text,'QP' text,'REF_ID' text,'TYPE' "
    "text,'DEPT' text,'OPERATE' text,'IS_ACTIVATED' text,'CREATE_USER' text ,'ORG_TYPE' text,'HAS_CHILD' "
    "text,'OTHER_INFO' text,'UPDATE_TIME' date)";
// The 19 placeholders are bound by position in rawLoad: 1 to 17 from its columns array, 18 for
// OTHER_INFO, 19 for UPDATE_TIME. Changing the column order here means changing that array too.
const char *kInsert = "INSERT INTO contacts "
                      "(PK_ID,ID,NAME,PROF_NAME,CLASS_NAME,NJ,HEAD_IMG,SEX,QP,REF_ID,TYPE,DEPT,OPERATE,IS_ACTIVATED,"
                      "CREATE_USER,ORG_TYPE,HAS_CHILD,OTHER_INFO,UPDATE_TIME) VALUES "
                      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

const QStringList kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴",
                               "徐", "孙", "马", "朱", "胡", "郭", "何", "林", "高", "罗"};
const QStringList kGiven = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛",
                            "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "萍", "红", "鹏", "辉", "宇"};

// Different strides for the three characters vary the names while keeping them reproducible. For i
// = 100: surname 100 % 20 = 0, given names 100 / 7 = 14 and 100 / 13 = 7, giving 王涛磊. Since 20
// divides kUnits, all people of one unit share a surname.
QString nameFor(int i)
{
    return kSurnames.at(i % kSurnames.size()) + kGiven.at((i / 7) % kGiven.size()) +
           kGiven.at((i / 13) % kGiven.size());
}

// Pads the unit number to three digits: i = 237 gives 37, so "unit037". The searches use the same
// function to form their REF_ID key.
QString unitFor(int i)
{
    return QStringLiteral("unit%1").arg(i % kUnits, 3, 10, QLatin1Char('0'));
}

// Row times spread over a month, as a directory delta's change times are.
QString wireTimeFor(int i)
{
    // With 127 seconds a row, row 1 falls at 08:02:07 and the last row, 19999, a little over 29
    // days after the base.
    const QDateTime base(QDate(2024, 3, 1), QTime(8, 0), Qt::LocalTime);
    return DatePlugins::stringFromDateDB(base.addSecs(qint64(i) * 127));
}

// Row 237 has ID 20100237 and PK_ID 20100237_unit037. OPERATE is "U" throughout because the raw
// search filters on that value. MOBILE has no column of its own in the raw table, so rawLoad puts
// it into OTHER_INFO as JSON.
QVariantList directoryRows()
{
    QVariantList rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const QString id = QStringLiteral("%1").arg(20100000 + i);
        rows.append(QVariantMap{{"PK_ID", id + "_" + unitFor(i)},
                                {"ID", id},
                                {"NAME", nameFor(i)},
                                {"PROF_NAME", "计算机科学与技术"},
                                {"CLASS_NAME", QStringLiteral("计科%1班").arg(i % 12)},
                                {"NJ", QString::number(2018 + i % 6)},
                                {"HEAD_IMG", "/fe/head/" + id + ".png"},
                                {"SEX", i % 2 ? "男" : "女"},
                                {"QP", "pinyin" + id},
                                {"REF_ID", unitFor(i)},
                                {"TYPE", i % 5 ? "S" : "T"},
                                {"DEPT", "信息学院"},
                                {"OPERATE", "U"},
                                {"IS_ACTIVATED", "1"},
                                {"CREATE_USER", "admin"},
                                {"ORG_TYPE", ""},
                                {"HAS_CHILD", "0"},
                                {"UPDATE_TIME", wireTimeFor(i)},
                                {"MOBILE", "138" + id}});
    }
    return rows;
}

// Wall time and the process's CPU time (a load's helper thread included): on a machine
// shared with other work the CPU time says what the work itself cost.
struct Span
{
    // Both figures are in milliseconds.
    double wall = 0;
    double cpu = 0;
};

// The clock adds up the time of all threads in the process, so work moved to another thread still
// counts. The result is a running total; the difference of two readings is what has meaning.
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Starts on construction and can be restarted for the next step. Reading elapsed does not stop it,
// so a reading has to be taken before any work that should stay out of the figure.
class Stopwatch
{
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_timer.start();
        m_cpu = processCpuMs();
    }
    Span elapsed() const { return {m_timer.nsecsElapsed() / 1e6, processCpuMs() - m_cpu}; }

private:
    QElapsedTimer m_timer;
    double m_cpu = 0;
};

// The caller owns the connection and closes it with sqlite3_close.
sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // The same settings the store's connections use.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // Unlike WAL mode, which is kept in the database file, this setting belongs to the connection
    // and must be made at each open. With WAL it lets a commit return without syncing the log.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return db;
}

// Positions count from 1. SQLITE_TRANSIENT makes sqlite copy the bytes at once, which is needed
// because callers pass temporaries that are gone before sqlite3_step runs. An empty array still
// has a non-null pointer, so it is stored as empty text and not as NULL.
void bindText(sqlite3_stmt *stmt, int pos, const QByteArray &utf8)
{
    sqlite3_bind_text(stmt, pos, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Opening the file, creating the table and creating the index happen before the stopwatch starts,
// and closing happens after it is read. The span therefore covers preparing, binding, inserting,
// committing and finalizing.
Span rawLoad(const QString &path, const QVariantList &rows)
{
    static const char *columns[] = {"PK_ID", "ID", "NAME", "PROF_NAME", "CLASS_NAME", "NJ", "HEAD_IMG", "SEX", "QP",
                                    "REF_ID", "TYPE", "DEPT", "OPERATE", "IS_ACTIVATED", "CREATE_USER", "ORG_TYPE",
                                    "HAS_CHILD"};
    sqlite3 *db = openRaw(path);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    // The same index the store keeps on the table.
    sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS 'contacts_ID' ON 'contacts' ('ID')", nullptr, nullptr, nullptr);
    Stopwatch timer;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr);
    // One transaction holds all the rows; without it each insert would commit by itself and the
    // baseline would be far slower.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const QVariant &element : rows) {
        const QVariantMap row = element.toMap();
        for (int c = 0; c < 17; ++c)
            bindText(stmt, c + 1, row.value(QLatin1String(columns[c])).toString().toUtf8());
        // The value is pasted in without JSON escaping, which works because directoryRows makes it
        // of digits alone.
        bindText(stmt, 18, "{\"MOBILE\":\"" + row.value("MOBILE").toString().toUtf8() + "\"}");
        // Each row gets the same number, so the raw figure includes no conversion of the
        // UPDATE_TIME text.
        sqlite3_bind_double(stmt, 19, 1709259300.123);
        sqlite3_step(stmt);
        // A statement that has been stepped must be reset before it can be bound again. Reset
        // keeps the old bindings, but all 19 are overwritten for the next row.
        sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt);
    const Span span = timer.elapsed();
    sqlite3_close(db);
    return span;
}

// Times the whole query, from preparing to finalizing, on a connection the caller keeps. The
// pattern starts with %, so an index on NAME could not narrow the match and each candidate name is
// compared.
Span rawSearch(sqlite3 *db, const QString &node, const QString &key, int *found)
{
    Stopwatch timer;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * from contacts where REF_ID=? and OPERATE='U' and NAME like ?", -1, &stmt,
                       nullptr);
    bindText(stmt, 1, node.toUtf8());
    bindText(stmt, 2, ("%" + key + "%").toUtf8());
    int rows = 0;
    const int columns = sqlite3_column_count(stmt);
    // Every column of each row is read as text, so fetching the values is part of the cost. The
    // sum is masked with 0 when the result is stored, which leaves found equal to the row count.
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            bytes += size_t(sqlite3_column_bytes(stmt, c)) + (sqlite3_column_text(stmt, c) ? 1 : 0);
        ++rows;
    }
    sqlite3_finalize(stmt);
    *found = rows + int(bytes & 0);
    return timer.elapsed();
}

// Joins one figure per run with spaces; callers pass 0 decimals for rates and 2 for ratios and
// search times.
QString listed(const QList<double> &values, int decimals = 1)
{
    QStringList texts;
    for (double v : values)
        texts.append(QString::number(v, 'f', decimals));
    return texts.join(QLatin1Char(' '));
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false"));
    // Holds the raw files as well as the data folder, and is removed with its contents when main
    // returns.
    QTemporaryDir dir;
    AppPaths::setDataFolder(dir.path());
    SecretStore::instance().setKeychainEnabled(false);

    // Built once, outside any timed span, and passed to both loads in each run.
    const QVariantList rows = directoryRows();
    // The step between peers is 20000 / 200 = 100. Record 201 has peer 1 * 100 + 37 = 137, so
    // sender 20100137, the same as record 1; each of the 200 senders gets 10 messages. The largest
    // peer is 19937, inside the directory.
    const auto recordsFor = [](const QString &user) {
        QList<QVariantMap> records;
        for (int i = 0; i < kRecords; ++i) {
            // Senders spread over the whole directory.
            const int peer = (i % kSessions) * (kRows / kSessions) + 37;
            const QVariantMap content{{"messageType", "p2p"},
                                      {"mediaType", "text"},
                                      {"senderId", QString::number(20100000 + peer)},
                                      {"receiverId", user},
                                      {"text", QStringLiteral("第%1条消息").arg(i)},
                                      {"sendTime", "20240301101500123"}};
            // Ids repeat from run to run but are distinct within a run, where each run has its own
            // user.
            records.append({{"id", QStringLiteral("msg-%1").arg(i)}, {"update_time", "20240301101500123"},
                            {"content", content}});
        }
        return records;
    };

    // Five runs, each into fresh files (a user of its own): the directory load beside the
    // raw load, the message intake, then 100 searches beside raw LIKE.
    QList<double> oursLoads, rawLoads, loadRatios, loadCpuRatios, intakeRates, intakeCpuRates;
    QList<double> rawIntakeRates, intakeRatios, intakeCpuRatios;
    QList<double> oursSearches, rawSearches, searchRatios, searchCpuRatios;
    // These counts start again in each run, so the printed values are those of the last one.
    int oursFound = 0, rawFound = 0, stored = 0;
    bool allLoaded = true;
    for (int run = 0; run < kRuns; ++run) {
        const QString user = QStringLiteral("bench%1").arg(run + 1, 2, 10, QLatin1Char('0'));
        DataEngine::getInstance()->setUserId(user);
        const QList<QVariantMap> records = recordsFor(user);

        // 1. Directory load.
        const Span raw = rawLoad(dir.filePath(QStringLiteral("raw%1.sqlite").arg(run)), rows);
        Stopwatch timer;
        // The call stands left of && so that the load still runs after an earlier run has failed;
        // the other way round it would be skipped and the timing would be meaningless.
        allLoaded = ContactDao::updateDBWithSQLiteStatement(rows, false) && allLoaded;
        const Span ours = timer.elapsed();
        oursLoads.append(ours.wall);
        rawLoads.append(raw.wall);
        // Ratios are taken within a run, between loads made one after the other, and the median is
        // taken of those. The printed ratio can thus differ from the quotient of the two printed
        // medians.
        loadRatios.append(ours.wall / raw.wall);
        loadCpuRatios.append(ours.cpu / raw.cpu);

        // 2. Message intake into the same database (the directory above holds the senders).
        timer.restart();
        stored = 0;
        for (const QVariantMap &record : std::as_const(records))
            stored += MessageIntake::updateDBWithSQLiteStatement(record, true) ? 1 : 0;
        const Span intake = timer.elapsed();
        // Milliseconds become seconds here: 2000 records in 160 ms give 12500 a second. The goal
        // of 10000 allows 200 ms.
        intakeRates.append(kRecords / (intake.wall / 1000.0));
        intakeCpuRates.append(kRecords / (intake.cpu / 1000.0));
        // The same rows by bare statements, one transaction a record as above (committed
        // to the log, not synced, as a record taken in alone is), into a file of their own.
        {
            RawIntake raw(dir.filePath(QStringLiteral("rawintake%1.sqlite").arg(run)), user);
            // Restarted after the raw file is set up, and read before the block ends, so neither
            // set-up nor clean-up of the RawIntake object is counted.
            timer.restart();
            for (const QVariantMap &record : std::as_const(records))
                raw.takeIn(record, false);
            const Span rawIntake = timer.elapsed();
            rawIntakeRates.append(kRecords / (rawIntake.wall / 1000.0));
            // A ratio of times, not of the rates beside it: 10000 records/s against a raw 20000
            // gives 2.00.
            intakeRatios.append(intake.wall / rawIntake.wall);
            intakeCpuRatios.append(intake.cpu / rawIntake.cpu);
        }

        // 3. Directory search, 100 keys.
        sqlite3 *db = openRaw(DateBaseHelper::databasePath());
        QList<double> oursTimes, rawTimes, oursCpu, rawCpu;
        oursFound = rawFound = 0;
        for (int i = 0; i < kSearches; ++i) {
            const QString node = unitFor(i);
            // Even keys are surnames and odd keys given names. For i = 0 the key 王 in unit000
            // matches all 200 people, as they share that surname; for i = 1 the key 芳 in unit001
            // matches just those with it in their given name.
            const QString key = i % 2 ? kGiven.at(i % kGiven.size()) : kSurnames.at(i % kSurnames.size());
            int n = 0;
            const Span rawSpan = rawSearch(db, node, key, &n);
            rawTimes.append(rawSpan.wall);
            rawCpu.append(rawSpan.cpu);
            rawFound += n;
            timer.restart();
            oursFound += int(ContactDao::searcherNodeContact(node, key).size());
            const Span oursSpan = timer.elapsed();
            oursTimes.append(oursSpan.wall);
            oursCpu.append(oursSpan.cpu);
        }
        sqlite3_close(db);
        // The median over the 100 keys becomes this run's figure, and the printed one is the
        // median of those over the runs.
        oursSearches.append(median(oursTimes));
        rawSearches.append(median(rawTimes));
        searchRatios.append(median(oursTimes) / median(rawTimes));
        searchCpuRatios.append(median(oursCpu) / median(rawCpu));
    }

    // The goals are printed for the reader; no figure is compared with them, and the exit status
    // does not depend on them.
    std::printf("1. directory load, %d rows: store %.1f ms [%s], raw sqlite3 %.1f ms [%s], ratio %.2f [%s] "
                "(goal <= 1.5); CPU-time ratio %.2f [%s]%s\n",
                kRows, median(oursLoads), qPrintable(listed(oursLoads)), median(rawLoads),
                qPrintable(listed(rawLoads)), median(loadRatios), qPrintable(listed(loadRatios, 2)),
                median(loadCpuRatios), qPrintable(listed(loadCpuRatios, 2)), allLoaded ? "" : "  [load failed]");
    std::printf("2. message intake, %d records in %d sessions: %.0f records/s [%s] (goal >= 10000); by CPU time "
                "%.0f records/s; %d stored; raw sqlite3 %.0f records/s [%s], ratio %.2f [%s] (goal <= 2); CPU-time ratio "
                "%.2f [%s]\n",
                kRecords, kSessions, median(intakeRates), qPrintable(listed(intakeRates, 0)),
                median(intakeCpuRates), stored, median(rawIntakeRates), qPrintable(listed(rawIntakeRates, 0)),
                median(intakeRatios), qPrintable(listed(intakeRatios, 2)), median(intakeCpuRatios),
                qPrintable(listed(intakeCpuRatios, 2)));
    // The two row totals at the end come from the same keys and the same database, so a difference
    // means the two searches did not select the same rows.
    std::printf("3. directory search, %d keys: store median %.2f ms [%s], raw LIKE median %.2f ms [%s], ratio %.2f "
                "[%s] (goal <= 1.3); CPU-time ratio %.2f [%s]; rows found %d / %d\n",
                kSearches, median(oursSearches), qPrintable(listed(oursSearches, 2)), median(rawSearches),
                qPrintable(listed(rawSearches, 2)), median(searchRatios), qPrintable(listed(searchRatios, 2)),
                median(searchCpuRatios), qPrintable(listed(searchCpuRatios, 2)), oursFound, rawFound);
    return 0;
}
