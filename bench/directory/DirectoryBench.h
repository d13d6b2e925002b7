#pragma once

#include "bench/Measure.h"

#include <QByteArray>
#include <QList>

#include <functional>

struct sqlite3;

// The parts of the directory benchmark. Each screen's measurements live in a file of
// their own that registers a section; main() loads the shared fixture once and runs
// the sections in their order. Every figure is the median of five runs, printed
// beside a baseline measured in the same run.
namespace DirectoryBench {
using Section = std::function<void()>;
// Registers a section; `order` decides where it runs (lower first). Use it as
// `static const bool registered = DirectoryBench::add(20, "name", &run);`.
bool add(int order, const char *name, Section run);
void runAll();

constexpr int kRuns = 5;
// Milliseconds the work takes, once.
double millisecondsOf(const std::function<void()> &work);
// The median of kRuns timings of the work (`prepare`, untimed, runs before each).
double medianOfRuns(const std::function<void()> &work, const std::function<void()> &prepare = {});

// A bare connection to the store's database file, for baselines.
sqlite3 *openRaw();
// Runs a prepared statement with text arguments to its end, reading every column as
// the store's readers do; milliseconds, and the rows found.
double rawQuery(sqlite3 *db, const char *sql, const QList<QByteArray> &args, int *rows = nullptr);

// One line: "<label>: <ours> ms, <baseline name> <baseline> ms, ratio r (goal ...)".
void print(const char *label, double ours, const char *baselineName, double baseline, const char *goal);
}
