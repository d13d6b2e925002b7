/*
 * Writes chat records straight into a SQLite file through two statements prepared once and reused.
 * The constructor has the DAOs create the tables, then opens its own connection and prepares
 * against them. A payload becomes one transaction, in which a record yields a message row and an
 * inserted or updated session row. After the commit the write-ahead log is synced on request. The
 * connection and both statements are shared by all calls, so calls must not overlap.
 */
#include "support/RawIntake.h"

#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"

#include <QDateTime>

#include <sqlite3.h>

namespace {
// Positions 3, 4, 8, 9 and 11 (sequences, user_id, state, length, ut_id) are not bound by
// writeRecord, so those columns are stored as NULL.
const char *kInsertMessage =
    "INSERT INTO 'message' "
    "('id','receiverId','sequences','user_id','senderId','messageType','mediaType','state','length',"
    "'mesSesion_sess_id','ut_id','text','OTHER_INFO','UPDATE_TIME') VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// A session seen before keeps its row: its count grows, its text and time follow the message.
const char *kUpsertSession =
    "INSERT INTO messagesession "
    "(sess_id,sessionPic,text,title,badgeNumber,sessionType,oppositeId,isremind,OTHER_INFO,UPDATE_TIME) VALUES "
    "(?,'',?,?,1,?,?,'1','{}',?) ON CONFLICT(sess_id) DO UPDATE SET text=excluded.text, "
    "badgeNumber=badgeNumber+1, UPDATE_TIME=excluded.UPDATE_TIME";

void bindText(sqlite3_stmt *stmt, int pos, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which it must, since utf8 is gone when this
    // function returns and the statement runs later.
    sqlite3_bind_text(stmt, pos, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// "yyyyMMddHHmmssSSS" read as seconds since 1970, without the time zone.
double secondsOf(const QString &text)
{
    // Text of another length counts as time 0. "20240301101500000" is read as 2024-03-01
    // 10:15:00.000 and gives 1709288100.0.
    if (text.size() != 17)
        return 0;
    const auto number = [&text](int from, int width) {
        int n = 0;
        for (int i = from; i < from + width; ++i)
            n = n * 10 + (text.at(i).unicode() - u'0');
        return n;
    };
    const QDate day(number(0, 4), number(4, 2), number(6, 2));
    const QTime time(number(8, 2), number(10, 2), number(12, 2), number(14, 3));
    return double(QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch()) / 1000.0;
}
}

RawIntake::RawIntake(const QString &path, const QString &userId)
    : m_userId(userId)
{
    {
        // The inner scope ends this object's life before the bare connection is opened. The tables
        // have to exist by then, because preparing a statement on a missing table fails.
        SqliteDatabase schema(path);
        if (schema.open()) {
            MessageSessionDao::checkTableCreatedInDb(&schema);
            MessageDao::checkTableCreatedInDb(&schema);
        }
    }
    sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_prepare_v3(m_db, kInsertMessage, -1, SQLITE_PREPARE_PERSISTENT, &m_message, nullptr);
    sqlite3_prepare_v3(m_db, kUpsertSession, -1, SQLITE_PREPARE_PERSISTENT, &m_session, nullptr);
}

RawIntake::~RawIntake()
{
    // Statements go before their connection; finalizing a null one does nothing.
    sqlite3_finalize(m_message);
    sqlite3_finalize(m_session);
    sqlite3_close_v2(m_db);
}

bool RawIntake::writeRecord(const QVariantMap &record)
{
    const QVariantMap content = record.value(QStringLiteral("content")).toMap();
    const QString type = content.value(QStringLiteral("messageType")).toString();
    const QString sender = content.value(QStringLiteral("senderId")).toString();
    const QString receiver = content.value(QStringLiteral("receiverId")).toString();
    const QString text = content.value(QStringLiteral("text")).toString();
    // The session is named after the other side, so both directions of a chat share one row: a p2p
    // message from B to this user and the answer to B both give "p2p_B".
    const QString opposite = sender == m_userId ? receiver : sender;
    const QString sessionId = type + QLatin1Char('_') + opposite;
    const double time = secondsOf(record.value(QStringLiteral("update_time")).toString());

    bindText(m_message, 1, record.value(QStringLiteral("id")).toString());
    bindText(m_message, 2, receiver);
    bindText(m_message, 5, sender);
    bindText(m_message, 6, type);
    bindText(m_message, 7, content.value(QStringLiteral("mediaType")).toString());
    bindText(m_message, 10, sessionId);
    bindText(m_message, 12, text);
    sqlite3_bind_text(m_message, 13, "{\"isremind\":\"1\"}", -1, SQLITE_STATIC);
    sqlite3_bind_double(m_message, 14, time);
    const bool message = sqlite3_step(m_message) == SQLITE_DONE;
    // Reset makes the statement ready for the next record. It keeps the old bindings, so each
    // position used here is bound anew on every call.
    sqlite3_reset(m_message);

    bindText(m_session, 1, sessionId);
    bindText(m_session, 2, text);
    bindText(m_session, 3, opposite);
    bindText(m_session, 4, type);
    bindText(m_session, 5, opposite);
    sqlite3_bind_double(m_session, 6, time);
    const bool session = sqlite3_step(m_session) == SQLITE_DONE;
    sqlite3_reset(m_session);
    return message && session;
}

int RawIntake::takeIn(const QVariantList &records, bool durable)
{
    // IMMEDIATE takes the write lock at the start, so a file locked by another writer is noticed
    // before a row is written.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 0;
    int written = 0;
    for (const QVariant &record : records)
        written += writeRecord(record.toMap()) ? 1 : 0;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Ends a transaction that a failed commit may have left open, which would make the next
        // BEGIN fail.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
    // In WAL mode with synchronous=NORMAL a commit does not sync the log, so a power cut could
    // lose it. If this sync fails the answer is 0, although the rows are already committed.
    if (durable) {
        // As the store's syncLog: the log synced through SQLite's own file layer.
        sqlite3_file *log = nullptr;
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log
            || !log->pMethods || log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK)
            return 0;
    }
    return written;
}

int RawIntake::takeIn(const QVariantMap &record, bool durable)
{
    return takeIn(QVariantList{record}, durable);
}
