/*
 * Wraps one SQLite connection: opening it, running statements with bound values, reading rows and
 * nesting transactions. A call gets its statement from prepare(), which keeps a cache by text,
 * binds a BoundValues to it, steps it and hands it back through release(). Rows come either copied
 * into a SqliteResultSet or, through SqliteRow, straight from the current step. Transactions count
 * their depth and use savepoints for the inner levels. Failures are logged and passed to
 * StoreHealth with the system error number of the failing step, which must be captured before any
 * other call changes it.
 */
#include "data/store/SqliteDatabase.h"

#include "base/DatePlugins.h"
#include "data/store/StoreHealth.h"
#include "data/store/StoreLog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QSet>
#include <QStringEncoder>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace {
// A writer waits this long for the other thread's transaction before it gives up,
// so two threads can never spin forever on a locked file.
constexpr int kBusyTimeoutMs = 5000;
// Prepared statements kept per connection; the store uses a few dozen distinct texts,
// and statements assembled by callers beyond that are simply prepared again.
constexpr int kStatementCacheLimit = 96;

// One step of a statement, with the system's error number of that step alone: the
// number is cleared before it, so a number left by an earlier failure (of the thread, or
// kept by SQLite's files or connection) is never read as this step's.
int stepNoting(sqlite3_stmt *stmt, int &stepErrno)
{
    errno = 0;
    const int rc = sqlite3_step(stmt);
    stepErrno = errno;
    return rc;
}

// Tells whether anything but spaces, line ends and semicolons follows a statement. "SELECT 1; "
// passes; "SELECT 1; SELECT 2" does not, and neither does a trailing SQL comment.
bool isBlank(const char *tail)
{
    for (; tail && *tail; ++tail)
        if (!(*tail == ' ' || *tail == '\t' || *tail == '\n' || *tail == '\r' || *tail == ';'))
            return false;
    return true;
}
}

SqliteDatabase::SqliteDatabase(const QString &path)
    : m_path(path)
{
}

SqliteDatabase::~SqliteDatabase()
{
    close();
}

// Does nothing when already open. On failure m_db is null again, so a later call tries afresh.
bool SqliteDatabase::open()
{
    if (m_db)
        return true;
    sqlite3 *db = nullptr;
    const QByteArray path = m_path.toUtf8();
    errno = 0;
    // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use this
    // object at the same time.
    const int rc = sqlite3_open_v2(path.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    const int openErrno = errno;
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. It holds the error text, so it
        // is read before the handle is closed.
        noteOpenFailure("cannot open the database:", db ? sqlite3_extended_errcode(db) : rc, openErrno,
                        QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // WAL lets the push thread read while the main thread writes; NORMAL syncing is
    // safe in WAL mode (a power cut can lose the last commits, never corrupt the file),
    // and writes that must survive one end with syncLog(). A file that cannot take
    // WAL keeps its rollback journal and syncs every commit.
    m_wal = false;
    sqlite3_exec(
        m_db, "PRAGMA journal_mode=WAL",
        [](void *wal, int, char **values, char **) {
            *static_cast<bool *>(wal) = values[0] && qstricmp(values[0], "wal") == 0;
            return 0;
        },
        &m_wal, nullptr);
    sqlite3_exec(m_db, m_wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    // A file that is not a database shows here rather than in the first statement.
    errno = 0;
    if (sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int readErrno = errno;
        // Noted before close(), which gives up the connection that holds the message.
        noteOpenFailure("the database file cannot be read:", sqlite3_extended_errcode(m_db), readErrno,
                        QString::fromUtf8(sqlite3_errmsg(m_db)));
        close();
        return false;
    }
    return true;
}

// Logs each cause once per process, but reports every failure to StoreHealth. The same file
// failing with another error number is a new cause and is logged again.
void SqliteDatabase::noteOpenFailure(const char *what, int resultCode, int systemErrno, const QString &reason) const
{
    // Every call on the store tries the open again, each thread on its own: while the
    // cause lasts (a full disk) each would log the same.
    static QMutex mutex;
    static QSet<QString> logged; // of the file, the result code and the error number
    const QString cause = QStringLiteral("%1|%2|%3").arg(m_path).arg(resultCode).arg(systemErrno);
    bool first;
    {
        // The lock covers just the shared set; logging and reporting happen outside it.
        QMutexLocker lock(&mutex);
        first = !logged.contains(cause);
        logged.insert(cause);
    }
    if (first)
        qCWarning(lcStore).noquote() << "数据库打开失败:" << what << reason;
    StoreHealth::noteFailure(m_path, resultCode, systemErrno, reason);
}

// Reads the connection's latest error, so it must run before another SQLite call on this
// connection replaces it.
void SqliteDatabase::noteReadFailure(int readErrno) const
{
    if (m_db)
        StoreHealth::noteFailure(m_path, sqlite3_extended_errcode(m_db), readErrno,
                                 QString::fromUtf8(sqlite3_errmsg(m_db)));
}

// Cached statements go first, then a transaction left open is rolled back, and the depth and the
// once-only list are reset to match. Calling it on a closed database does nothing.
void SqliteDatabase::close()
{
    if (!m_db)
        return;
    clearStatementCache();
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_depth = 0;
    m_ranInTransaction.clear();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Finalizes busy statements as well, so no Use or RepeatedUpdate may still be working with a
// cached one.
void SqliteDatabase::clearStatementCache()
{
    // These slots point at the entries and key texts of m_statements, so they are emptied before
    // those go.
    m_recent = {};
    for (auto &entry : m_statements)
        sqlite3_finalize(entry.second.stmt);
    m_statements.clear();
}

// Looks for the text first in a few recent slots, then in the cache, and prepares it when neither
// has it free. The result is marked busy and must be given back through release(). An empty Use
// means the statement was refused, and a null entry means it is not cached.
SqliteDatabase::Use SqliteDatabase::prepare(const QString &sql)
{
    if (!m_db)
        return {};
    // Compares the address and length of the text, not its characters, which spares hashing a
    // literal used again and again. The cache's key shares that text and keeps it alive, so the
    // address cannot come to hold another text while the slot stands.
    for (const Recent &recent : m_recent) {
        if (recent.text == sql.constData() && recent.size == sql.size() && recent.entry && !recent.entry->busy) {
            recent.entry->busy = true;
            return {recent.entry->stmt, recent.entry};
        }
    }
    // The slots are filled in turn, the oldest being overwritten. An entry must keep its address
    // while the cache grows, since the slots and each Use point to it.
    const auto remember = [this](const QString &key, CachedStatement *entry) {
        m_recent[m_nextRecent++ % m_recent.size()] = {key.constData(), key.size(), entry};
    };
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && !it->second.busy) {
        it->second.busy = true;
        remember(it->first, &it->second);
        return {it->second.stmt, &it->second};
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    errno = 0;
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                      &tail);
    const int prepareErrno = errno;
    // A text that is empty or just a comment prepares without an error but yields no statement; it
    // is refused too.
    if (rc != SQLITE_OK || !stmt) {
        qCWarning(lcStore).noquote() << "statement refused:" << sqlite3_errmsg(m_db) << "in" << sql;
        noteReadFailure(prepareErrno); // preparing reads the file's schema
        sqlite3_finalize(stmt);
        return {};
    }
    // Only one statement per call: text after the first statement is never run.
    if (!isBlank(tail)) {
        qCWarning(lcStore).noquote() << "statement refused: more than one statement in" << sql;
        sqlite3_finalize(stmt);
        return {};
    }
    // A text already cached but in use (a nested call) gets a statement of its own.
    if (it == m_statements.end() && int(m_statements.size()) < kStatementCacheLimit) {
        // The entry starts out busy because it goes straight to the caller. Nothing is evicted:
        // once 96 texts are held, a new one is prepared for each use and finalized by release().
        const auto added = m_statements.emplace(sql, CachedStatement{stmt, true, nullptr}).first;
        remember(added->first, &added->second);
        return {stmt, &added->second};
    }
    return {stmt, nullptr};
}

// Must be called once for each Use that prepare() gave out. An empty Use is accepted and ignored.
void SqliteDatabase::release(const Use &use)
{
    if (!use.stmt)
        return;
    // Reset at once so no read transaction stays open between calls.
    sqlite3_reset(use.stmt);
    // The bindings point into the caller's BoundValues, which may be gone by the next use of the
    // statement.
    sqlite3_clear_bindings(use.stmt);
    if (use.entry)
        use.entry->busy = false;
    else
        sqlite3_finalize(use.stmt);
}

// Gives compact JSON for a map or a list, and an invalid variant for anything else.
QVariant SqliteDatabase::jsonTextOf(const QVariant &value)
{
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    return QVariant();
}

// Replaces all earlier values, so one object can serve many runs of a statement.
void BoundValues::assign(const QVariantList &values)
{
    clear();
    // Room for the texts' bytes taken at once.
    qsizetype room = 0;
    // Three bytes per UTF-16 unit is the most UTF-8 can need: a single unit takes up to three, and
    // a surrogate pair takes four for its two.
    for (const QVariant &value : values)
        if (value.typeId() == QMetaType::QString)
            room += 3 * static_cast<const QString *>(value.constData())->size();
    m_bytes.reserve(room);
    for (const QVariant &value : values)
        append(value);
}

// The bytes are resized rather than released, so their room can be used again for the next row.
void BoundValues::clear()
{
    m_values.clear();
    m_bytes.resize(0);
}

void BoundValues::appendNull()
{
    m_values.append(Value());
}

void BoundValues::appendText(QByteArrayView utf8)
{
    appendBytes(Kind::Text, utf8);
}

void BoundValues::appendText(QStringView text)
{
    // Encoded straight into the values' bytes, without a text of its own on the way.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    Value bound;
    bound.kind = Kind::Text;
    // An offset is kept rather than a pointer, because m_bytes may move when it grows.
    bound.offset = m_bytes.size();
    // Grows to the encoder's upper bound, then shrinks to what was written. "añb" placed at offset
    // 10 takes four bytes, so the buffer ends up 14 long.
    m_bytes.resize(bound.offset + utf8.requiredSpace(text.size()));
    char *const start = m_bytes.data() + bound.offset;
    bound.length = utf8.appendToBuffer(start, text) - start;
    if (utf8.hasError()) {
        // A lone surrogate: stored as QString::toUtf8 writes it, as texts always were.
        m_bytes.resize(bound.offset);
        appendBytes(Kind::Text, text.toUtf8());
        return;
    }
    m_bytes.resize(bound.offset + bound.length);
    m_values.append(bound);
}

void BoundValues::appendBytes(Kind kind, QByteArrayView bytes)
{
    Value bound;
    bound.kind = kind;
    bound.offset = m_bytes.size();
    bound.length = bytes.size();
    m_bytes.append(bytes);
    m_values.append(bound);
}

// Chooses the SQLite type from the variant's type. An invalid or null variant becomes NULL, a bool
// 1 or 0, and a map or list its JSON text; a type not listed is stored as whatever text QVariant
// makes of it.
void BoundValues::append(const QVariant &v)
{
    Value bound;
    if (!v.isValid() || v.isNull()) {
        m_values.append(bound);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        appendText(QStringView(*static_cast<const QString *>(v.constData())));
        return;
    case QMetaType::QDateTime:
        bound.kind = Kind::Real;
        // Dates are stored as seconds with a fraction: 1500 ms becomes 1.5.
        bound.real = double(DatePlugins::msecsSinceEpoch(v.toDateTime())) / 1000.0;
        break;
    case QMetaType::Bool:
        bound.kind = Kind::Integer;
        bound.integer = v.toBool() ? 1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        bound.kind = Kind::Integer;
        bound.integer = v.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bound.kind = Kind::Real;
        bound.real = v.toDouble();
        break;
    case QMetaType::QByteArray:
        appendBytes(Kind::Blob, v.toByteArray());
        return;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        appendBytes(Kind::Text, SqliteDatabase::jsonTextOf(v).toString().toUtf8());
        return;
    default:
        appendBytes(Kind::Text, v.toString().toUtf8());
        return;
    }
    m_values.append(bound);
}

// Binds all values by position, with SQLite's positions starting at 1. It stops at the first
// failure, and the statement must then not be stepped.
bool SqliteDatabase::bindArguments(sqlite3_stmt *stmt, const BoundValues &values)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    // SQLite would treat a marker left unbound as NULL without an error, so a wrong count is
    // refused here.
    if (expected != values.size()) {
        qCWarning(lcStore).noquote() << "statement expects" << expected << "values, got" << values.size() << "in"
                                     << sqlite3_sql(stmt);
        return false;
    }
    // SQLite binds NULL for a text without a pointer: an empty text points here.
    static const char kEmpty[] = "";
    // The pointers are passed as SQLITE_STATIC, so SQLite makes no copy: the BoundValues must live
    // unchanged until the statement is reset or bound again.
    const char *bytes = values.m_bytes.constData();
    for (int i = 0; i < values.m_values.size(); ++i) {
        const BoundValues::Value &v = values.m_values.at(i);
        const int pos = i + 1;
        const char *start = v.length ? bytes + v.offset : kEmpty;
        int rc = SQLITE_OK;
        switch (v.kind) {
        case BoundValues::Kind::Null:
            rc = sqlite3_bind_null(stmt, pos);
            break;
        case BoundValues::Kind::Text:
            rc = sqlite3_bind_text(stmt, pos, start, int(v.length), SQLITE_STATIC);
            break;
        case BoundValues::Kind::Blob:
            rc = sqlite3_bind_blob(stmt, pos, start, int(v.length), SQLITE_STATIC);
            break;
        case BoundValues::Kind::Integer:
            rc = sqlite3_bind_int64(stmt, pos, v.integer);
            break;
        case BoundValues::Kind::Real:
            rc = sqlite3_bind_double(stmt, pos, v.real);
            break;
        }
        if (rc != SQLITE_OK) {
            qCWarning(lcStore) << "cannot bind value" << pos << ":" << sqlite3_errmsg(m_db);
            return false;
        }
    }
    return true;
}

bool SqliteDatabase::executeUpdate(const QString &sql, const QVariantList &args)
{
    // The temporary lives until the end of this whole expression, so its bytes outlast the
    // statement's run.
    return executeUpdate(sql, BoundValues(args));
}

bool SqliteDatabase::executeUpdate(const QString &sql, const BoundValues &values)
{
    const Use use = prepare(sql);
    if (!use.stmt)
        return false;
    const bool ok = runUpdate(use.stmt, values, sql);
    release(use);
    return ok;
}

// Neither resets nor releases the statement; the caller does that on success and on failure alike.
bool SqliteDatabase::runUpdate(sqlite3_stmt *stmt, const BoundValues &values, const QString &sql)
{
    if (!bindArguments(stmt, values))
        return false;
    int rc;
    int stepErrno = 0;
    while ((rc = stepNoting(stmt, stepErrno)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE)
        return true;
    // Read before the caller's reset or release touches the connection again.
    const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    qCWarning(lcStore).noquote() << "statement failed:" << reason << "in" << sql;
    StoreHealth::noteWriteFailure(m_path, sqlite3_extended_errcode(m_db), stepErrno, reason);
    return false;
}

// Keeps one statement prepared over many runs. It stays marked busy meanwhile, so another call
// with the same text gets its own statement. The database must outlive this object.
SqliteDatabase::RepeatedUpdate::RepeatedUpdate(SqliteDatabase *db, const QString &sql) : m_db(db), m_sql(sql)
{
    const Use use = db->prepare(sql);
    m_stmt = use.stmt;
    m_entry = use.entry;
}

SqliteDatabase::RepeatedUpdate::~RepeatedUpdate()
{
    m_db->release({m_stmt, m_entry});
}

bool SqliteDatabase::RepeatedUpdate::run(const BoundValues &values)
{
    if (!m_stmt)
        return false;
    // Every marker is bound again for each run, so the values of the run before need
    // not be cleared.
    const bool ok = m_db->runUpdate(m_stmt, values, m_sql);
    // Also needed after a failed run, so that the next one can bind and start from the beginning.
    sqlite3_reset(m_stmt);
    return ok;
}

// Results of the same cached statement share one list of columns, so names are converted and
// lower-cased again just when they differ from the last time.
std::shared_ptr<const SqliteResultSet::Columns> SqliteDatabase::columnsOf(sqlite3_stmt *stmt,
                                                                          const CachedStatement *cached)
{
    const int count = sqlite3_column_count(stmt);
    // A statement prepared again after a change of the schema may deliver other columns.
    if (cached && cached->columns && cached->columns->utf8.size() == count) {
        bool same = true;
        for (int c = 0; c < count && same; ++c)
            same = cached->columns->utf8.at(c) == sqlite3_column_name(stmt, c);
        if (same)
            return cached->columns;
    }
    auto columns = std::make_shared<SqliteResultSet::Columns>();
    columns->utf8.reserve(count);
    columns->names.reserve(count);
    for (int c = 0; c < count; ++c) {
        const QByteArray utf8(sqlite3_column_name(stmt, c));
        const QString name = QString::fromUtf8(utf8);
        columns->utf8.append(utf8);
        columns->names.append(name);
        const QString key = name.toLower();
        // When two columns have the same name apart from case, the first keeps it: for "id" at 0
        // and "ID" at 3, a lookup finds 0.
        if (!columns->lower.contains(key))
            columns->lower.insert(key, c);
    }
    return columns;
}

// Copies the rows out before releasing the statement, so the result does not depend on later
// calls. Any failure gives a result without rows, and a query that breaks off midway drops those
// already read.
SqliteResultSet SqliteDatabase::executeQuery(const QString &sql, const QVariantList &args, int maxRows)
{
    SqliteResultSet result;
    const Use use = prepare(sql);
    sqlite3_stmt *stmt = use.stmt;
    if (!stmt)
        return result;
    const BoundValues bound(args);
    // A query never writes, whoever assembled its text.
    if (!sqlite3_stmt_readonly(stmt)) {
        qCWarning(lcStore).noquote() << "query refused: it would change the database:" << sql;
        release(use);
        return result;
    }
    if (!bindArguments(stmt, bound)) {
        release(use);
        return result;
    }
    const int columns = sqlite3_column_count(stmt);
    result.m_columns = columnsOf(stmt, use.entry);
    // Kept with the cached statement for the next query with this text.
    if (use.entry)
        use.entry->columns = result.m_columns;
    // With maxRows 0 the loop takes no step at all, and this starting value makes that a success.
    int rc = SQLITE_DONE;
    int stepErrno = 0;
    // The limit is tested before stepping, so with maxRows 1 no second row is fetched.
    while ((maxRows < 0 || result.m_rows.size() < maxRows) && (rc = stepNoting(stmt, stepErrno)) == SQLITE_ROW) {
        QList<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row.append(QVariant(qlonglong(sqlite3_column_int64(stmt, c))));
                break;
            case SQLITE_FLOAT:
                row.append(QVariant(sqlite3_column_double(stmt, c)));
                break;
            // The text is fetched before its length, because the length belongs to the form that
            // the fetch produced.
            case SQLITE_TEXT: {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                row.append(QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, c))));
                break;
            }
            case SQLITE_BLOB: {
                const char *blob = static_cast<const char *>(sqlite3_column_blob(stmt, c));
                row.append(QVariant(QByteArray(blob, sqlite3_column_bytes(stmt, c))));
                break;
            }
            default:
                row.append(QVariant());
                break;
            }
        }
        result.m_rows.append(std::move(row));
    }
    // Leaving the loop at the limit leaves rc at SQLITE_ROW, which the check below would take for
    // a failure.
    if (maxRows >= 0 && result.m_rows.size() >= maxRows)
        rc = SQLITE_DONE;
    if (rc != SQLITE_DONE) {
        qCWarning(lcStore).noquote() << "query failed:" << sqlite3_errmsg(m_db) << "in" << sql;
        noteReadFailure(stepErrno);
        result.m_rows.clear();
    }
    release(use);
    return result;
}

// Hands each row to the callback without copying the whole result. The statement stays busy during
// the callback, so a nested call with the same text gets another one. When it returns false after
// an error midway, the callback has already seen the earlier rows.
bool SqliteDatabase::forEachRow(const QString &sql, const QVariantList &args,
                                const std::function<void(const SqliteRow &)> &onRow)
{
    const Use use = prepare(sql);
    sqlite3_stmt *stmt = use.stmt;
    if (!stmt)
        return false;
    const BoundValues bound(args);
    if (!sqlite3_stmt_readonly(stmt)) {
        qCWarning(lcStore).noquote() << "query refused: it would change the database:" << sql;
        release(use);
        return false;
    }
    if (!bindArguments(stmt, bound)) {
        release(use);
        return false;
    }
    // One view serves all rows: it reads whatever the statement now stands on, so a callback must
    // not keep it.
    const SqliteRow row(stmt);
    int rc;
    int stepErrno = 0;
    while ((rc = stepNoting(stmt, stepErrno)) == SQLITE_ROW)
        onRow(row);
    if (rc != SQLITE_DONE) {
        qCWarning(lcStore).noquote() << "query failed:" << sqlite3_errmsg(m_db) << "in" << sql;
        noteReadFailure(stepErrno);
    }
    release(use);
    return rc == SQLITE_DONE;
}

int SqliteRow::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

// Finds the first column of that name, ignoring case, or gives -1, which the value readers here
// answer with nothing.
int SqliteRow::columnIndex(const QString &name) const
{
    const int columns = sqlite3_column_count(m_stmt);
    bool ascii = true;
    for (QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        // Compared as delivered, without a text made of each name: a reader of one row
        // looks up every column it reads.
        const QByteArray latin1 = name.toLatin1();
        for (int c = 0; c < columns; ++c) {
            const char *column = sqlite3_column_name(m_stmt, c);
            if (column && qstricmp(column, latin1.constData()) == 0)
                return c;
        }
        return -1;
    }
    // qstricmp folds just ASCII letters, so other names are compared as Unicode text.
    for (int c = 0; c < columns; ++c) {
        if (QString::fromUtf8(sqlite3_column_name(m_stmt, c)).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

// NULL and a column out of range both give nothing, while an empty text gives an empty string.
std::optional<QString> SqliteRow::text(int column) const
{
    if (column < 0 || column >= sqlite3_column_count(m_stmt))
        return std::nullopt;
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_FLOAT:
        // Seventeen significant digits let any double be read back exactly; 0.1 is written as
        // "0.10000000000000001".
        return QString::number(sqlite3_column_double(m_stmt, column), 'g', 17);
    default: {
        // Integers read as their decimal text, blobs as UTF-8, as the whole-result reader does.
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
    }
    }
}

// For a column that repeats its value from row to row: equal bytes return the cached QString,
// which shares its data, instead of decoding again. Values that are not text leave the cache
// alone.
std::optional<QString> SqliteRow::text(int column, TextCache &cache) const
{
    if (column < 0 || column >= sqlite3_column_count(m_stmt) || sqlite3_column_type(m_stmt, column) != SQLITE_TEXT)
        return text(column);
    const char *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    // Without the filled flag, an empty text would match a cache not yet used.
    if (!cache.filled || cache.bytes.size() != size || memcmp(cache.bytes.constData(), bytes, size_t(size)) != 0) {
        cache.bytes = QByteArray(bytes, size);
        cache.text = QString::fromUtf8(bytes, size);
        cache.filled = true;
    }
    return cache.text;
}

// Hashes the current row so that two readings can be compared without keeping the values. Unequal
// digests mean the rows differ; equal ones make a match very likely but do not prove it.
quint64 SqliteRow::digest() const
{
    // FNV-1a over each value's type and bytes.
    quint64 h = 14695981039346656037ULL;
    const auto mix = [&h](const void *data, size_t size) {
        const auto *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 1099511628211ULL;
        }
    };
    const int columns = sqlite3_column_count(m_stmt);
    for (int c = 0; c < columns; ++c) {
        const int type = sqlite3_column_type(m_stmt, c);
        // The type is mixed in so that the integer 1 and the text "1" hash differently, and so
        // that a NULL counts too.
        mix(&type, sizeof type);
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(m_stmt, c);
            mix(&v, sizeof v);
        } else if (type == SQLITE_FLOAT) {
            const double v = sqlite3_column_double(m_stmt, c);
            mix(&v, sizeof v);
        } else if (type != SQLITE_NULL) {
            const void *bytes = type == SQLITE_BLOB ? sqlite3_column_blob(m_stmt, c) : sqlite3_column_text(m_stmt, c);
            const int size = sqlite3_column_bytes(m_stmt, c);
            // The length separates neighbours: "ab","c" and "a","bc" have the same bytes in a row
            // but not the same lengths.
            mix(&size, sizeof size);
            mix(bytes, size_t(size));
        }
    }
    // Zero is never returned, which leaves it free to mean that there is no digest.
    return h ? h : 1;
}

// The view points into SQLite's own memory and is good until the next step or reset, so a caller
// that keeps the bytes must copy them. Numbers give nothing here, although text() would convert
// them.
std::optional<QByteArrayView> SqliteRow::utf8(int column) const
{
    if (column < 0 || column >= sqlite3_column_count(m_stmt))
        return std::nullopt;
    const int type = sqlite3_column_type(m_stmt, column);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return std::nullopt;
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(text, sqlite3_column_bytes(m_stmt, column));
}

// Numbers are taken as seconds since the epoch, and other values go through their text.
std::optional<qint64> SqliteRow::epochMSecs(int column) const
{
    if (column < 0 || column >= sqlite3_column_count(m_stmt))
        return std::nullopt;
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        // An integer is read as a double, as QVariant::toDouble reads it.
        return SqliteResultSet::epochMSecsOfSeconds(sqlite3_column_double(m_stmt, column));
    default:
        // The text exists here, because NULL and a column out of range have already returned.
        return SqliteResultSet::epochMSecsOfValue(QVariant(*text(column)));
    }
}

// The result is in local time, as QDateTime makes it from milliseconds.
std::optional<QDateTime> SqliteRow::date(int column) const
{
    const std::optional<qint64> msecs = epochMSecs(column);
    return msecs ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*msecs)) : std::nullopt;
}

namespace {
// The values index the verbs below, so both must keep the same order.
enum SavepointVerb { Open, Release, RollBackTo };

// Gives the statement for one savepoint, named after its level: Release with level 2 is "RELEASE
// sp2".
QString savepointStatement(SavepointVerb verb, int level)
{
    static const char *const verbs[] = {"SAVEPOINT", "RELEASE", "ROLLBACK TO"};
    // The texts of the first levels are made once: they key the statement cache.
    static const QList<QStringList> texts = [] {
        QList<QStringList> all;
        for (const char *text : verbs) {
            QStringList levels;
            for (int l = 1; l <= 4; ++l)
                levels.append(QStringLiteral("%1 sp%2").arg(QLatin1String(text)).arg(l));
            all.append(levels);
        }
        return all;
    }();
    if (level >= 1 && level <= 4)
        return texts.at(verb).at(level - 1);
    // Deeper levels build their text on each call, so the cache finds them by content rather than
    // by address.
    return QStringLiteral("%1 sp%2").arg(QLatin1String(verbs[verb])).arg(level);
}
}

// The first level opens a real transaction and the inner ones savepoints: three calls in a row run
// BEGIN IMMEDIATE, SAVEPOINT sp1 and SAVEPOINT sp2, leaving the depth at 3. The depth rises just
// when the statement succeeded, so after false there is no level to close.
bool SqliteDatabase::beginTransaction()
{
    if (m_depth > 0) {
        // A transaction that SQLite has already rolled back itself (a full disk, an
        // I/O error) takes no more work: its outermost commit fails.
        if (!inTransaction())
            return false;
        if (!executeUpdate(savepointStatement(Open, m_depth)))
            return false;
        ++m_depth;
        return true;
    }
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not at
    // the first write midway through the work.
    if (!executeUpdate(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    m_depth = 1;
    return true;
}

// Closes the innermost level. On false with a level open, the depth is unchanged and the caller
// still has to call rollback().
bool SqliteDatabase::commit()
{
    // With no level counted, this ends a transaction that was begun by a plain statement; if there
    // is none, SQLite refuses it.
    if (m_depth == 0)
        return executeUpdate(QStringLiteral("COMMIT"));
    if (!inTransaction())
        return false; // rolled back underneath; the caller's rollback closes the level
    // At depth 3 the innermost savepoint is sp2, hence the depth less one. Its work becomes final
    // when the outermost level commits.
    if (m_depth > 1) {
        if (!executeUpdate(savepointStatement(Release, m_depth - 1)))
            return false;
        leaveLevel(false);
        return true;
    }
    if (!executeUpdate(QStringLiteral("COMMIT")))
        return false;
    leaveLevel(false);
    return true;
}

bool SqliteDatabase::rollback()
{
    if (m_depth == 0)
        return inTransaction() && executeUpdate(QStringLiteral("ROLLBACK"));
    const int level = m_depth;
    // The level is left before any statement runs, so the depth falls even when the undoing fails.
    leaveLevel(true);
    if (level > 1) {
        // Nothing is left to undo when SQLite rolled the whole transaction back.
        if (!inTransaction())
            return false;
        const bool undone = executeUpdate(savepointStatement(RollBackTo, level - 1));
        // ROLLBACK TO undoes the work but leaves the savepoint in place, so it is released as
        // well. The release stands first in the expression so that it runs even if the undoing
        // failed.
        return executeUpdate(savepointStatement(Release, level - 1)) && undone;
    }
    return inTransaction() && executeUpdate(QStringLiteral("ROLLBACK"));
}

// Lowers the depth and brings the once-only list into line with it. For a statement that ran at
// depth 2, a commit to depth 1 moves its entry to 1, while a rollback drops it so that it can run
// again.
void SqliteDatabase::leaveLevel(bool undone)
{
    --m_depth;
    // What ran at the level left belongs to the level around it, or is undone with it.
    for (auto it = m_ranInTransaction.begin(); it != m_ranInTransaction.end();) {
        // At depth 0 the transaction is over, so the whole list goes, however it ended.
        if (m_depth == 0 || (undone && it.value() > m_depth)) {
            it = m_ranInTransaction.erase(it);
        } else {
            it.value() = std::min(it.value(), m_depth);
            ++it;
        }
    }
}

// Skips a text that already succeeded in this transaction and is not undone. Outside a counted
// transaction it runs on every call.
bool SqliteDatabase::executeOncePerTransaction(const QString &sql)
{
    if (m_depth == 0 || !inTransaction())
        return executeUpdate(sql);
    if (m_ranInTransaction.contains(sql))
        return true;
    if (!executeUpdate(sql))
        return false;
    // Recorded after success, with the depth, so that leaveLevel can tell whether a rollback
    // undoes it.
    m_ranInTransaction.insert(sql, m_depth);
    return true;
}

bool SqliteDatabase::syncLog()
{
    if (!m_db)
        return false;
    if (!m_wal)
        return true; // each commit was synced
    // The log of this connection, synced through SQLite's own file layer, as the
    // commit of a synchronous=FULL connection does.
    sqlite3_file *log = nullptr;
    // Without a log file open there is nothing to sync, and the call reports false.
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
        return false;
    const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    if (rc != SQLITE_OK)
        qCWarning(lcStore) << "the write-ahead log could not be synced:" << sqlite3_errstr(rc);
    return rc == SQLITE_OK;
}

// Asks SQLite rather than m_depth, since the two differ once SQLite has rolled back by itself.
bool SqliteDatabase::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

// Counts the rows of the latest INSERT, UPDATE or DELETE on this connection, so it must be read
// before the next one.
int SqliteDatabase::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

// Counts since the connection was opened, so the difference between two readings tells how much
// was written between them.
qint64 SqliteDatabase::totalChanges() const
{
    return m_db ? qint64(sqlite3_total_changes64(m_db)) : 0;
}

// The number changes when another connection commits to the file, but not for this connection's
// own commits. Just two readings from the same connection can be compared.
std::optional<qint64> SqliteDatabase::dataVersion()
{
    const Use use = prepare(QStringLiteral("PRAGMA data_version"));
    if (!use.stmt)
        return std::nullopt;
    std::optional<qint64> version;
    if (sqlite3_step(use.stmt) == SQLITE_ROW)
        version = sqlite3_column_int64(use.stmt, 0);
    release(use);
    return version;
}

QString SqliteDatabase::lastErrorMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not open");
}
