#include "data/store/MessageDao.h"

#include "data/store/StoreLog.h"

#include <QDate>
#include <QDateTime>

#include <array>

namespace {
const QString kCreate = QStringLiteral(
    "CREATE  TABLE  IF NOT EXISTS 'message' ('id' text PRIMARY KEY  NOT NULL  UNIQUE ,'receiverId' text,'sequences' "
    "text, 'user_id' text,'senderId' text,'messageType' text,'mediaType' text,'state' text,'length' "
    "text,'mesSesion_sess_id' text ,'ut_id' text,'text' text,'OTHER_INFO' text,'UPDATE_TIME' date)");
const QString kInsert = QStringLiteral(
    "INSERT INTO 'message' "
    "('id','receiverId','sequences','user_id','senderId','messageType','mediaType','state','length','mesSesion_sess_"
    "id','ut_id','text','OTHER_INFO','UPDATE_TIME') VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
// The row of the same id, if any, goes in the same statement.
const QString kReplace = QStringLiteral(
    "INSERT OR REPLACE INTO 'message' "
    "('id','receiverId','sequences','user_id','senderId','messageType','mediaType','state','length','mesSesion_sess_"
    "id','ut_id','text','OTHER_INFO','UPDATE_TIME') VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
// A row whose id is stored already is left as it is.
const QString kInsertNew = QStringLiteral(
    "INSERT INTO 'message' "
    "('id','receiverId','sequences','user_id','senderId','messageType','mediaType','state','length','mesSesion_sess_"
    "id','ut_id','text','OTHER_INFO','UPDATE_TIME') VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(id) DO NOTHING");
// Keys are bound, so an id holding a quote removes only its own row.
const QString kDeleteById = QStringLiteral("DELETE from message where id=?");
const QString kSelectById = QStringLiteral("SELECT * from message where id=? ");
// Whether an id is stored: no column of the row is needed.
const QString kSelectStoredId = QStringLiteral("SELECT 1 from message where id=?");
// A chat reads its whole session in time order each time a message comes in; without
// this index every read scans and sorts the whole table.
const QString kCreateSessionIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS 'message_session' ON 'message' ('mesSesion_sess_id','UPDATE_TIME')");
// The rows of a session dated later than a time that the server dated (neither received
// rows nor the user's own settled ones carry a send state but "true"); served by the
// session index, and mostly empty.
const SqlClause kServerDatedAfter = "SELECT 1 FROM message WHERE mesSesion_sess_id=? AND UPDATE_TIME>? AND "
                                    "IFNULL(json_extract(CASE WHEN json_valid(OTHER_INFO) THEN OTHER_INFO END, "
                                    "'$.isSucceed'), 'true')='true'";
// The user's own rows in a send state: few rows among many, found by the state's text.
const QString kSelectOwnInState = QStringLiteral(
    "SELECT * from message where senderId=? and OTHER_INFO like ? ESCAPE '\\' order by UPDATE_TIME asc");
const QString kSelectBySession =
    QStringLiteral("SELECT * from message where mesSesion_sess_id=? order by UPDATE_TIME asc");

// The columns in the order messageFromRow reads them.
const QStringList &messageColumns()
{
    static const QStringList columns = {"id",   "receiverId",        "sequences", "user_id", "senderId",
                                        "messageType", "mediaType",  "state",     "length",  "mesSesion_sess_id",
                                        "ut_id", "text",             "OTHER_INFO", "UPDATE_TIME"};
    return columns;
}
}

bool MessageDao::checkTableCreatedInDb(SqliteDatabase *db)
{
    return createTable(db, kCreate, __LINE__) && createTable(db, kCreateSessionIndex, __LINE__);
}

QVariantList MessageDao::rowValues(const Message &m)
{
    return {bindText(m.mID()),       bindText(m.receiverId()),        bindText(m.sequences()),
            bindText(m.user_id()),   bindText(m.senderId()),          bindText(m.messageType()),
            bindText(m.mediaType()), bindText(m.state()),             bindText(m.length()),
            bindText(m.mesSession_sess_id()), bindText(m.ut_id()),     bindText(m.text()),
            bindText(m.otherInfo()), bindDate(m.update_time())};
}

Message MessageDao::messageFromRow(const SqliteResultSet &rs)
{
    Message m;
    m.setMID(rs.stringForColumn(QStringLiteral("id")));
    m.setReceiverId(rs.stringForColumn(QStringLiteral("receiverId")));
    m.setSequences(rs.stringForColumn(QStringLiteral("sequences")));
    m.setUser_id(rs.stringForColumn(QStringLiteral("user_id")));
    m.setSenderId(rs.stringForColumn(QStringLiteral("senderId")));
    m.setMessageType(rs.stringForColumn(QStringLiteral("messageType")));
    m.setMediaType(rs.stringForColumn(QStringLiteral("mediaType")));
    m.setState(rs.stringForColumn(QStringLiteral("state")));
    m.setLength(rs.stringForColumn(QStringLiteral("length")));
    m.setMesSession_sess_id(rs.stringForColumn(QStringLiteral("mesSesion_sess_id")));
    m.setUt_id(rs.stringForColumn(QStringLiteral("ut_id")));
    m.setText(rs.stringForColumn(QStringLiteral("text")));
    m.setOtherInfo(rs.stringForColumn(QStringLiteral("OTHER_INFO")));
    m.setUpdate_time(rs.dateForColumn(QStringLiteral("UPDATE_TIME")));
    return m;
}

bool MessageDao::writeMessageRow(SqliteDatabase *db, const Message &message)
{
    return db->executeUpdate(kReplace, rowValues(message));
}

bool MessageDao::writeMessageRow(SqliteDatabase *db, const BoundValues &row)
{
    return db->executeUpdate(kReplace, row);
}

std::optional<bool> MessageDao::writeNewMessageRow(SqliteDatabase *db, const BoundValues &row)
{
    const qint64 before = db->totalChanges();
    if (!db->executeUpdate(kInsertNew, row))
        return std::nullopt;
    return db->totalChanges() != before;
}

BoundValues MessageDao::boundRow(const Message &message)
{
    return BoundValues(rowValues(message));
}

bool MessageDao::insertMessage2DB(const Message &message)
{
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    return replaceRow(db.get(), kDeleteById, bindText(message.mID()), kInsert, rowValues(message));
}

QList<Message> MessageDao::queryMessageBySessionId(const QString &sessionId)
{
    return queryMessageBySessionId(sessionId, QList<Message>());
}

QList<Message> MessageDao::queryMessageBySessionId(const QString &sessionId, const QList<Message> &earlier)
{
    QList<Message> list;
    Database db = openDateBase();
    if (!db)
        return list;
    checkTableCreatedInDb(db.get());
    // Read row by row with the column positions looked up once: a long chat is read
    // again at every message that comes in.
    QList<int> at;
    // Most columns repeat the same few values down a chat's rows.
    SqliteRow::TextCache receiver, sequences, user, sender, type, media, state, length, session, utId;
    list.reserve(earlier.size() + 1);
    db->forEachRow(kSelectBySession, {sessionId}, [&](const SqliteRow &row) {
        const quint64 digest = row.digest();
        const qsizetype n = list.size();
        if (n < earlier.size() && earlier.at(n).rowDigest() == digest) {
            list.append(earlier.at(n));
            return;
        }
        if (at.isEmpty()) {
            for (const QString &name : messageColumns())
                at.append(row.columnIndex(name));
        }
        Message m;
        m.setMID(row.text(at[0]));
        m.setReceiverId(row.text(at[1], receiver));
        m.setSequences(row.text(at[2], sequences));
        m.setUser_id(row.text(at[3], user));
        m.setSenderId(row.text(at[4], sender));
        m.setMessageType(row.text(at[5], type));
        m.setMediaType(row.text(at[6], media));
        m.setState(row.text(at[7], state));
        m.setLength(row.text(at[8], length));
        m.setMesSession_sess_id(row.text(at[9], session));
        m.setUt_id(row.text(at[10], utId));
        m.setText(row.text(at[11]));
        m.setOtherInfo(row.text(at[12]));
        m.setUpdate_time(row.date(at[13]));
        m.setRowDigest(digest);
        list.append(std::move(m));
    });
    return list;
}

MessageRows MessageDao::queryRowsBySessionId(const QString &sessionId)
{
    MessageRows rows;
    Database db = openDateBase();
    if (!db)
        return rows;
    checkTableCreatedInDb(db.get());
    // Read row by row with the column positions looked up once: a long chat is read
    // again at every message that comes in.
    std::array<int, MessageRows::ColumnCount + 1> at{};
    bool placed = false;
    std::array<QByteArray, MessageRows::ColumnCount> numbers; // reused from row to row
    db->forEachRow(kSelectBySession, {sessionId}, [&](const SqliteRow &row) {
        if (!placed) {
            for (int c = 0; c <= MessageRows::ColumnCount; ++c)
                at[c] = row.columnIndex(messageColumns().at(c));
            placed = true;
        }
        std::array<std::optional<QByteArrayView>, MessageRows::ColumnCount> values;
        qsizetype size = 0;
        for (int c = 0; c < MessageRows::ColumnCount; ++c) {
            values[c] = row.utf8(at[c]);
            if (!values[c]) {
                // A number in a text column, written out as text() writes it.
                if (const std::optional<QString> number = row.text(at[c])) {
                    numbers[c] = number->toUtf8();
                    values[c] = QByteArrayView(numbers[c]);
                }
            }
            size += values[c] ? values[c]->size() : 0;
        }
        MessageRows::Builder builder(size);
        for (int c = 0; c < MessageRows::ColumnCount; ++c)
            builder.setValue(MessageRows::Column(c), values[c]);
        builder.setEpochMSecs(row.epochMSecs(at[MessageRows::ColumnCount]));
        builder.appendTo(rows);
    });
    return rows;
}

std::optional<Message> MessageDao::queryMsgByID(const QString &messageId)
{
    Database db = openDateBase();
    if (!db)
        return std::nullopt;
    checkTableCreatedInDb(db.get());
    SqliteResultSet rs = db->executeQuery(kSelectById, {messageId});
    std::optional<Message> found;
    while (rs.next())
        found = messageFromRow(rs);
    return found;
}

QList<Message> MessageDao::ownRowsInState(const QString &userId, const QString &state)
{
    QList<Message> rows;
    Database db = openDateBase();
    if (!db)
        return rows;
    checkTableCreatedInDb(db.get());
    // The state as the row's extra fields hold it; each row found is read again below.
    const QString pattern = QStringLiteral("\"isSucceed\":\"") + state + QLatin1Char('"');
    SqliteResultSet rs = db->executeQuery(kSelectOwnInState, {userId, likeContains(pattern)});
    while (rs.next()) {
        Message row = messageFromRow(rs);
        const QVariant value = row.getValue(QStringLiteral("isSucceed"));
        if (value.isValid() && value.toString() == state)
            rows.append(row);
    }
    return rows;
}

bool MessageDao::isExistMessageById(const QString &messageId)
{
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    return db->executeQuery(kSelectStoredId, {messageId}, 1).rowCount() > 0;
}

int MessageDao::queryMsgCountBySession(const QString &sessionId)
{
    Database db = openDateBase();
    if (!db)
        return 0;
    checkTableCreatedInDb(db.get());
    SqliteResultSet rs =
        db->executeQuery(QStringLiteral("SELECT count(*) as cc from message where mesSesion_sess_id=? "), {sessionId});
    int count = 0;
    while (rs.next())
        count = rs.intForColumn(QStringLiteral("cc"));
    return count;
}

std::optional<QDateTime> MessageDao::queryLastMessageTime(const QString &sessionId)
{
    Database db = openDateBase();
    if (!db)
        return std::nullopt;
    checkTableCreatedInDb(db.get());
    // Served by the session index: no row is read but the last one.
    SqliteResultSet rs = db->executeQuery(
        QStringLiteral("SELECT max(UPDATE_TIME) as last from message where mesSesion_sess_id=? "), {sessionId});
    std::optional<QDateTime> last;
    while (rs.next())
        last = rs.dateForColumn(QStringLiteral("last"));
    return last;
}

bool MessageDao::hasServerDatedAfter(SqliteDatabase *db, const QString &sessionId, const QDateTime &time)
{
    return db->executeQuery(kServerDatedAfter.text(), {sessionId, bindDate(time)}, 1).rowCount() > 0;
}

SqlClause MessageDao::noServerDatedAfter()
{
    return SqlClause("NOT EXISTS (") + kServerDatedAfter + ")";
}

bool MessageDao::updateMessageAddOtherInfo(Message &message, const std::optional<QVariantMap> &addInfo,
                                           const std::optional<QDateTime> &time)
{
    message.putValues(addInfo);
    message.setUpdate_time(time);
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    return replaceRow(db.get(), kDeleteById, bindText(message.mID()), kInsert, rowValues(message));
}

bool MessageDao::deleteMessageById(const QString &messageId)
{
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    return db->executeUpdate(kDeleteById, {messageId});
}

bool MessageDao::deleteMessageBysessionId(const QString &sessionId)
{
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    return db->executeUpdate(QStringLiteral("DELETE from message where mesSesion_sess_id=?"), {sessionId});
}

bool MessageDao::deleteMessageAll()
{
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    return db->executeUpdate(QStringLiteral("DELETE from message"));
}

bool MessageDao::deleteMessageByTime(const QString &day)
{
    return deleteMessagesBefore(day, std::nullopt);
}

bool MessageDao::deleteMessageByTime(const QString &day, const QString &sessionId)
{
    return deleteMessagesBefore(day, sessionId);
}

bool MessageDao::deleteMessagesBefore(const QString &day, const std::optional<QString> &sessionId)
{
    // Calendar days are the user's own: the start of the given day in local time.
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        qCWarning(lcStore) << "clean-up by date: not a yyyy-MM-dd day";
        return false;
    }
    const QDateTime dayStart = date.startOfDay(Qt::LocalTime);
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    // Rows without a time compare as NULL and stay.
    if (sessionId)
        return db->executeUpdate(QStringLiteral("DELETE from message where UPDATE_TIME < ? and mesSesion_sess_id=?"),
                                 {dayStart, *sessionId});
    return db->executeUpdate(QStringLiteral("DELETE from message where UPDATE_TIME < ?"), {dayStart});
}
