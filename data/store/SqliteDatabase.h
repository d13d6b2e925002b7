#pragma once

#include "data/store/SqliteResultSet.h"

#include <QByteArray>
#include <QHash>
#include <QVarLengthArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <array>
#include <functional>
#include <optional>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// The current row of a query read one row at a time (SqliteDatabase::forEachRow):
// values by position, straight from the statement, valid during the row's call only.
class SqliteRow
{
public:
    int columnCount() const;
    // The position of a column by its name (case-insensitive); -1 when not delivered.
    int columnIndex(const QString &name) const;
    // NULL and a position out of range read as none.
    std::optional<QString> text(int column) const;
    // The value read as seconds since 1970, as SqliteResultSet::dateOfValue reads it.
    std::optional<QDateTime> date(int column) const;
    // The same instant as milliseconds since 1970, without making a local date and time.
    std::optional<qint64> epochMSecs(int column) const;
    // A text or blob as its stored bytes, not decoded (valid during the row's call only);
    // none for NULL and for numbers, which text(column) writes out.
    std::optional<QByteArrayView> utf8(int column) const;

    // The last text read through it, for a column whose rows mostly repeat a value (a
    // session id, a sender): equal bytes give the same shared text, decoded once.
    struct TextCache
    {
        QByteArray bytes;
        std::optional<QString> text;
        bool filled = false;
    };
    std::optional<QString> text(int column, TextCache &cache) const;
    // A digest of every value of the row as stored (never 0).
    quint64 digest() const;

private:
    friend class SqliteDatabase;
    explicit SqliteRow(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    sqlite3_stmt *m_stmt;
};

// A statement's values made ready to bind, as SqliteDatabase binds them (texts already
// in UTF-8). Made on any thread: the rows of a bulk load are made ready beside the
// connection that writes them.
class BoundValues
{
public:
    BoundValues() = default;
    explicit BoundValues(const QVariantList &values) { assign(values); }
    // Replaces the values, keeping the room already taken.
    void assign(const QVariantList &values);
    qsizetype size() const { return m_values.size(); }
    // Built value by value, keeping the room already taken: clear(), then one append
    // for each marker in order.
    void clear();
    void append(const QVariant &value);
    void appendNull();
    void appendText(QByteArrayView utf8);
    void appendText(QStringView text);

private:
    friend class SqliteDatabase;
    enum class Kind : quint8 { Null, Text, Integer, Real, Blob };
    struct Value
    {
        Kind kind = Kind::Null;
        qint64 integer = 0;
        double real = 0;
        qsizetype offset = 0; // of a text or blob in m_bytes
        qsizetype length = 0;
    };
    void appendBytes(Kind kind, QByteArrayView bytes);
    QVarLengthArray<Value, 24> m_values;
    QByteArray m_bytes; // the texts and blobs, one after the other
};

// A thin wrapper of one SQLite connection. Every value is bound to a "?" marker:
// an invalid or null value binds NULL, a date binds as real seconds since 1970,
// a boolean or integer as an integer, a floating-point number as a real, bytes as
// a blob, a dictionary or list as its JSON text, anything else as its text.
// Nothing raises: failures are logged and answered as false or an empty result; a
// failure to open the file or to read it that is the file's own (the disk full, an
// input/output error, a damaged file), and a write that fails for want of room, are also
// noted in StoreHealth. A failed open is logged once in a run for each cause.
// A connection belongs to the thread that uses it.
class SqliteDatabase
{
    struct CachedStatement;

public:
    explicit SqliteDatabase(const QString &path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Opens the file, creating it when missing.
    bool open();
    // Closing a closed connection does nothing.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // One statement with its arguments; false on any failure.
    bool executeUpdate(const QString &sql, const QVariantList &args = {});
    bool executeUpdate(const QString &sql, const BoundValues &values);

    // One statement made ready once and run for each of many lists of values (the rows
    // of a bulk load), as executeUpdate runs it, while it lives on this connection.
    class RepeatedUpdate
    {
    public:
        RepeatedUpdate(const RepeatedUpdate &) = delete;
        RepeatedUpdate &operator=(const RepeatedUpdate &) = delete;
        ~RepeatedUpdate();
        // The statement with these values; false on any failure (logged), and each time
        // when the connection refused the statement.
        bool run(const BoundValues &values);

    private:
        friend class SqliteDatabase;
        RepeatedUpdate(SqliteDatabase *db, const QString &sql);
        SqliteDatabase *m_db;
        QString m_sql;
        sqlite3_stmt *m_stmt = nullptr;
        CachedStatement *m_entry = nullptr;
    };
    RepeatedUpdate repeatedUpdate(const QString &sql) { return RepeatedUpdate(this, sql); }
    // One read-only statement; the rows are read whole (at most maxRows when given).
    // A statement that fails, writes, or holds more than one statement gives no rows.
    SqliteResultSet executeQuery(const QString &sql, const QVariantList &args = {}, int maxRows = -1);
    // The same statement read row by row, for readers that turn many rows into models
    // without holding them twice; false (after any rows already handed out) on failure.
    bool forEachRow(const QString &sql, const QVariantList &args, const std::function<void(const SqliteRow &)> &row);

    // BEGIN IMMEDIATE: the write lock is taken at the start, so two writers wait for
    // each other (up to the busy timeout) instead of deadlocking half-way. Begun
    // inside a transaction it opens a savepoint of it instead: its commit releases
    // the savepoint and its rollback undoes only what was written since, so writes
    // that are atomic on their own can run inside a larger transaction.
    bool beginTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const;
    // Transactions and savepoints open on this connection.
    int transactionDepth() const { return m_depth; }
    // A statement whose effect lasts (CREATE TABLE IF NOT EXISTS): inside a
    // transaction it runs once, since the write lock keeps the schema as it is
    // until the end, unless the savepoint it ran in is undone.
    bool executeOncePerTransaction(const QString &sql);

    // Commits reach the write-ahead log without waiting for the disk (a power cut may
    // lose the last ones, never corrupt the file). This brings every transaction
    // committed on the file so far to the disk: the log is synced, as a commit under
    // synchronous=FULL ends. False when that could not be done.
    bool syncLog();

    int changes() const;
    // Rows inserted, changed or deleted on this connection since it opened.
    qint64 totalChanges() const;
    // Moves on whenever another connection (of this process or another) commits to the
    // file; this connection's own commits leave it. Read inside a transaction it is that
    // of the transaction's view of the file. None when it cannot be read.
    std::optional<qint64> dataVersion();
    QString lastErrorMessage() const;

    static QVariant jsonTextOf(const QVariant &value);

private:
    struct CachedStatement
    {
        sqlite3_stmt *stmt = nullptr;
        bool busy = false;
        // The columns of its last query, reused while the statement delivers the same.
        std::shared_ptr<const SqliteResultSet::Columns> columns;
    };
    // A prepared statement in use: from the cache (entry set) or prepared for this use only.
    struct Use
    {
        sqlite3_stmt *stmt = nullptr;
        CachedStatement *entry = nullptr;
    };
    Use prepare(const QString &sql);
    // A read of the file failed, with the system's error number of that read alone (0 when
    // no system call failed in it): a fault of the file itself is noted (StoreHealth).
    void noteReadFailure(int readErrno) const;
    // The open failed: logged the first time for its cause, and noted (StoreHealth).
    void noteOpenFailure(const char *what, int resultCode, int systemErrno, const QString &reason) const;
    // The values must stay as they are until the statement has run.
    bool bindArguments(sqlite3_stmt *stmt, const BoundValues &values);
    // Binds the values and runs a statement that returns no rows of use; logs a failure.
    bool runUpdate(sqlite3_stmt *stmt, const BoundValues &values, const QString &sql);
    void release(const Use &use);
    void clearStatementCache();
    void leaveLevel(bool undone);
    static std::shared_ptr<const SqliteResultSet::Columns> columnsOf(sqlite3_stmt *stmt,
                                                                     const CachedStatement *cached);

    QString m_path;
    sqlite3 *m_db = nullptr;
    int m_depth = 0;
    QHash<QString, int> m_ranInTransaction; // statement -> the level it ran at
    // False when the file could not be put in WAL mode: every commit is synced then.
    bool m_wal = false;
    std::unordered_map<QString, CachedStatement> m_statements;
    // The statements used last, found by their cached text's own characters: a caller
    // that passes the very text it passed before (a text constant, or a copy sharing it)
    // finds its statement without the text being hashed. The cache's keys share their
    // characters (or are constants of the program), so while an entry is cached no
    // other text can stand at its address.
    struct Recent
    {
        const QChar *text = nullptr;
        qsizetype size = 0;
        CachedStatement *entry = nullptr;
    };
    std::array<Recent, 8> m_recent;
    size_t m_nextRecent = 0;
};
