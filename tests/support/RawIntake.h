#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

struct sqlite3;
struct sqlite3_stmt;

// The floor under the store's message intake, for benchmarks: the rows the intake
// writes for chat records (each message inserted, its session row inserted or, when
// stored, updated in place) by bare prepared sqlite3 statements on a file of the
// store's own tables and connection settings (write-ahead log, synchronous=NORMAL),
// one transaction per payload, synced when asked as the intake syncs before a receipt.
class RawIntake
{
public:
    // A fresh or existing file; the tables are made as the store makes them.
    RawIntake(const QString &path, const QString &userId);
    ~RawIntake();
    RawIntake(const RawIntake &) = delete;
    RawIntake &operator=(const RawIntake &) = delete;

    // One payload of records {"id", "update_time", "content"}: one BEGIN IMMEDIATE ...
    // COMMIT, then, when durable, the log synced. Answers the messages written.
    int takeIn(const QVariantList &records, bool durable);
    int takeIn(const QVariantMap &record, bool durable);

private:
    bool writeRecord(const QVariantMap &record);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_message = nullptr;
    sqlite3_stmt *m_session = nullptr;
    QString m_userId;
};
