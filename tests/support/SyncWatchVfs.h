#pragma once

#include <QString>

// A file layer under SQLite that watches the write-ahead logs: how many writes to
// each log no sync has covered yet. A sync through any handle of a log covers every
// write to it that came before the sync. Installed as the default layer of the test
// program before the first database opens; it passes everything on unchanged.
namespace SyncWatchVfs {
bool install();
// Writes to the log of the database file at databasePath that are not yet synced.
int unsyncedLogWrites(const QString &databasePath);
// Syncs of that log so far.
int logSyncs(const QString &databasePath);
}
