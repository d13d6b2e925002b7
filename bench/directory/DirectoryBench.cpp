/*
 * Keeps the benchmark sections in one table sorted by their order number, runs them in turn, and
 * supplies the timing, raw-query and printing helpers they share. Sections enter the table during
 * static initialisation, so runAll() has to be called after that. rawQuery keeps its own clock, so
 * it can be used alone for a single figure or inside medianOfRuns.
 */
#include "DirectoryBench.h"

#include "data/store/DateBaseHelper.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace DirectoryBench {
namespace {
// A function-local static is created on the first call, so the table exists whichever file's
// initialiser registers first. The multimap keeps sections with an equal order number, in the
// sequence they were added.
std::multimap<int, std::pair<const char *, Section>> &sections()
{
    static std::multimap<int, std::pair<const char *, Section>> all;
    return all;
}
}

bool add(int order, const char *name, Section run)
{
    sections().emplace(order, std::make_pair(name, std::move(run)));
    return true;
}

void runAll()
{
    for (const auto &entry : sections()) {
        std::printf("-- %s\n", entry.second.first);
        // Shows the heading before a long section starts, even when the output is buffered.
        std::fflush(stdout);
        entry.second.second();
    }
}

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

double medianOfRuns(const std::function<void()> &work, const std::function<void()> &prepare)
{
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        // Calling an empty std::function throws, and the default argument is an empty one.
        if (prepare)
            prepare();
        times.append(millisecondsOf(work));
    }
    return median(times);
}

// The caller owns the connection and closes it with sqlite3_close.
sqlite3 *openRaw()
{
    sqlite3 *db = nullptr;
    sqlite3_open(DateBaseHelper::databasePath().toUtf8().constData(), &db);
    return db;
}

double rawQuery(sqlite3 *db, const char *sql, const QList<QByteArray> &args, int *rows)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    // SQLite numbers its parameters from 1, while the list starts at 0.
    for (int i = 0; i < args.size(); ++i)
        sqlite3_bind_text(stmt, i + 1, args[i].constData(), int(args[i].size()), SQLITE_TRANSIENT);
    int found = 0;
    size_t bytes = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // The text is requested before its length, so that sqlite3_column_bytes reports the
            // size of the converted UTF-8 text.
            sqlite3_column_text(stmt, c);
            bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
        ++found;
    }
    sqlite3_finalize(stmt);
    // The count is optional, for callers that want just the time. The masked byte sum adds zero;
    // it merely gives the sum a use.
    if (rows)
        *rows = found + int(bytes & 0);
    return timer.nsecsElapsed() / 1e6;
}

void print(const char *label, double ours, const char *baselineName, double baseline, const char *goal)
{
    std::printf("%s: %.2f ms; %s %.2f ms, ratio %.2f (%s)\n", label, ours, baselineName, baseline,
                baseline > 0 ? ours / baseline : 0.0, goal);
    std::fflush(stdout);
}
}
