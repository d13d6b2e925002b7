#pragma once

#include <QString>

// A file layer under SQLite that watches the write-ahead logs: how many writes to
// each log no sync has covered yet. A sync through any handle of a log covers every
// write to it that came before the sync. Installed as the default layer of the test
// program before the first database opens; it passes everything on unchanged, but while
// told to refuse writes.
namespace SyncWatchVfs {
bool install();
// From now on every write to any file fails as the system's own layer reports a write
// that failed with the error number given (ENOSPC: the disk is full; any other, EDQUOT
// say: an input/output error with that number); 0 lets them through again. For what no
// disk of a test can be made to answer (a quota).
void refuseWrites(int systemErrno);
// Writes to the log of the database file at databasePath that are not yet synced.
int unsyncedLogWrites(const QString &databasePath);
// Syncs of that log so far.
int logSyncs(const QString &databasePath);
}
