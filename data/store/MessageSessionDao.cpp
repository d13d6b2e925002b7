#include "data/store/MessageSessionDao.h"

#include "base/NotificationCenter.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/StoreLog.h"
#include "base/BroadcastNames.h"

namespace {
const QString kCreate = QStringLiteral(
    "CREATE  TABLE  IF NOT EXISTS 'messagesession' ('sess_id' text PRIMARY KEY  NOT NULL  UNIQUE ,'sessionPic' "
    "text,'text' text, 'title' text,'badgeNumber' int,'sessionType' text,'oppositeId' text,'isremind' "
    "text,'OTHER_INFO' text,'UPDATE_TIME' date)");
const QString kInsert = QStringLiteral(
    "INSERT INTO messagesession  "
    "(sess_id,sessionPic,text,title,badgeNumber,sessionType,oppositeId,isremind,OTHER_INFO,UPDATE_TIME) VALUES "
    "(?,?,?,?,?,?,?,?,?,?)");
// The row of the same key, if any, is rewritten in place by the same statement: a
// replace would delete it and insert it anew under another rowid, which dirties two
// more pages of the table and its key index in every commit of the intake.
const QString kReplace = QStringLiteral(
    "INSERT INTO messagesession  "
    "(sess_id,sessionPic,text,title,badgeNumber,sessionType,oppositeId,isremind,OTHER_INFO,UPDATE_TIME) VALUES "
    "(?,?,?,?,?,?,?,?,?,?) ON CONFLICT(sess_id) DO UPDATE SET sessionPic=excluded.sessionPic, text=excluded.text, "
    "title=excluded.title, badgeNumber=excluded.badgeNumber, sessionType=excluded.sessionType, "
    "oppositeId=excluded.oppositeId, isremind=excluded.isremind, OTHER_INFO=excluded.OTHER_INFO, "
    "UPDATE_TIME=excluded.UPDATE_TIME");
// The key is bound, so a session id holding a quote removes only its own row.
const QString kDeleteByKey = QStringLiteral("DELETE from messagesession where sess_id=?");
const QString kSelectById = QStringLiteral("SELECT * from messagesession where sess_id=?");
}

bool MessageSessionDao::checkTableCreatedInDb(SqliteDatabase *db)
{
    return createTable(db, kCreate, __LINE__);
}

// ---- rows ----

MessageSession MessageSessionDao::sessionFromRow(const SqliteResultSet &rs)
{
    MessageSession s;
    s.setSess_id(rs.stringForColumn(QStringLiteral("sess_id")));
    s.setSessionPic(rs.stringForColumn(QStringLiteral("sessionPic")));
    s.setText(rs.stringForColumn(QStringLiteral("text")));
    s.setTitle(rs.stringForColumn(QStringLiteral("title")));
    s.setBadgeNumber(rs.intForColumn(QStringLiteral("badgeNumber")));
    s.setSessionType(rs.stringForColumn(QStringLiteral("sessionType")));
    s.setOppositeId(rs.stringForColumn(QStringLiteral("oppositeId")));
    s.setIsremind(rs.stringForColumn(QStringLiteral("isremind")));
    s.setOtherInfo(rs.stringForColumn(QStringLiteral("OTHER_INFO")));
    s.setUpdate_time(rs.dateForColumn(QStringLiteral("UPDATE_TIME")));
    return s;
}

QVariantList MessageSessionDao::rowValues(const MessageSession &s)
{
    return {bindText(s.sess_id()),     bindText(s.sessionPic()), bindText(s.text()),     bindText(s.title()),
            s.badgeNumber(),           bindText(s.sessionType()), bindText(s.oppositeId()), bindText(s.isremind()),
            bindText(s.otherInfo()),   bindDate(s.update_time())};
}

bool MessageSessionDao::writeSessionRow(SqliteDatabase *db, const MessageSession &session)
{
    qCDebug(lcStore).noquote() << "写入数据库isremind:" + session.isremind().value_or(QStringLiteral("(null)"));
    return db->executeUpdate(kReplace, rowValues(session));
}

// ---- sessions ----

QList<MessageSession> MessageSessionDao::readSessions(const QString &sql, const QVariantList &args,
                                                      const QList<MessageSession> &earlier)
{
    if (!MessageIntake::writePendingSessions())
        return {};
    return readStoredSessions(sql, args, earlier);
}

QList<MessageSession> MessageSessionDao::readStoredSessions(const QString &sql, const QVariantList &args,
                                                            const QList<MessageSession> &earlier)
{
    QList<MessageSession> list;
    Database db = openDateBase();
    if (!db)
        return list;
    checkTableCreatedInDb(db.get());
    // Row by row, the columns looked up once: the session list reads every session
    // at each refresh.
    static const QStringList names = {QStringLiteral("sess_id"),     QStringLiteral("sessionPic"),
                                      QStringLiteral("text"),        QStringLiteral("title"),
                                      QStringLiteral("badgeNumber"), QStringLiteral("sessionType"),
                                      QStringLiteral("oppositeId"),  QStringLiteral("isremind"),
                                      QStringLiteral("OTHER_INFO"),  QStringLiteral("UPDATE_TIME")};
    QHash<quint64, qsizetype> known;
    known.reserve(earlier.size());
    for (qsizetype i = 0; i < earlier.size(); ++i)
        if (earlier.at(i).rowDigest() != 0)
            known.insert(earlier.at(i).rowDigest(), i);
    QList<int> at;
    SqliteRow::TextCache typeCache, remindCache;
    const bool read = db->forEachRow(sql, args, [&](const SqliteRow &row) {
        const quint64 digest = earlier.isEmpty() ? 0 : row.digest();
        if (digest != 0) {
            const auto same = known.constFind(digest);
            if (same != known.cend()) {
                list.append(earlier.at(same.value()));
                return;
            }
        }
        if (at.isEmpty())
            for (const QString &name : names)
                at.append(row.columnIndex(name));
        MessageSession s;
        s.setSess_id(row.text(at[0]));
        s.setSessionPic(row.text(at[1]));
        s.setText(row.text(at[2]));
        s.setTitle(row.text(at[3]));
        const std::optional<QString> badge = row.text(at[4]);
        s.setBadgeNumber(badge ? SqliteResultSet::intOfValue(*badge) : 0);
        s.setSessionType(row.text(at[5], typeCache));
        s.setOppositeId(row.text(at[6]));
        s.setIsremind(row.text(at[7], remindCache));
        s.setOtherInfo(row.text(at[8]));
        s.setUpdate_time(row.date(at[9]));
        s.setRowDigest(digest != 0 ? digest : row.digest());
        list.append(s);
    });
    return read ? list : QList<MessageSession>();
}

std::optional<MessageSession> MessageSessionDao::storedSession(const QString &sessionId)
{
    const QList<MessageSession> rows = readStoredSessions(kSelectById, {sessionId});
    return rows.isEmpty() ? std::nullopt : std::optional<MessageSession>(rows.last());
}

std::optional<MessageSession> MessageSessionDao::queryForId(const QString &sessionId)
{
    const QList<MessageSession> rows = readSessions(kSelectById, {sessionId});
    return rows.isEmpty() ? std::nullopt : std::optional<MessageSession>(rows.last());
}

std::optional<MessageSession> MessageSessionDao::queryMsgSessionById(const QString &sessionId)
{
    return queryForId(sessionId);
}

QList<MessageSession> MessageSessionDao::getAllMessageSession()
{
    return getAllMessageSession({});
}

QList<MessageSession> MessageSessionDao::getAllMessageSession(const QList<MessageSession> &earlier)
{
    return readSessions(QStringLiteral("SELECT * from messagesession where text!='' order by UPDATE_TIME desc"), {},
                        earlier);
}

QList<MessageSession> MessageSessionDao::getMessageSession(const SqlClause &condition, const QVariantList &args)
{
    return readSessions(QStringLiteral("SELECT * from messagesession ") + condition.text(), args);
}

QList<MessageSession> MessageSessionDao::sessionsWithIds(const QStringList &ids)
{
    return getMessageSession("where sess_id in (select value from json_each(?))", {listValue(ids)});
}

bool MessageSessionDao::insertMessageSession2DB(const MessageSession &session)
{
    Database db = openDateBase();
    if (!db || !MessageIntake::writePendingSessions())
        return false;
    checkTableCreatedInDb(db.get());
    return db->executeUpdate(kInsert, rowValues(session));
}

// The screens change a session by one statement of the columns they change: the
// intake rewrites whole session rows under its lock, so a row read here and written
// back whole would take away the count and text of a message stored in between.
bool MessageSessionDao::changeSession(const QString &sessionId, const SqlClause &assignments, QVariantList values,
                                      const SqlClause &condition, const QVariantList &conditionValues)
{
    Database db = openDateBase();
    // A condition may read the session's messages.
    if (!db || !checkTableCreatedInDb(db.get())
        || (!condition.isEmpty() && !MessageDao::checkTableCreatedInDb(db.get()))
        || !MessageIntake::writePendingSessions())
        return false;
    QString sql =
        QStringLiteral("UPDATE messagesession SET ") + assignments.text() + QStringLiteral(" WHERE sess_id=?");
    values.append(sessionId);
    if (!condition.isEmpty()) {
        sql += QStringLiteral(" AND (") + condition.text() + QLatin1Char(')');
        values.append(conditionValues);
    }
    return db->executeUpdate(sql, values);
}

bool MessageSessionDao::retitleSession(const QString &sessionId, const QString &title,
                                       const std::optional<QDateTime> &time)
{
    if (time)
        return changeSession(sessionId, "title=?, UPDATE_TIME=?", {bindText(title), bindDate(time)});
    return changeSession(sessionId, "title=?", {bindText(title)});
}

bool MessageSessionDao::setSessionRemind(const QString &sessionId, const QString &isremind)
{
    return changeSession(sessionId, "isremind=?", {bindText(isremind)});
}

bool MessageSessionDao::setSessionText(const QString &sessionId, const QString &text,
                                       const std::optional<QDateTime> &time)
{
    if (!time)
        return changeSession(sessionId, "text=?", {bindText(text)});
    // The row shows the newest message of its chat as the server dates them: the
    // message's text and time are taken unless the server dated a stored message of the
    // chat later. The row's own time is no bar: a rename, a new chat or a message still
    // waiting gave it one of the device. So a message found sent long after, under newer
    // ones, leaves the row.
    const QVariant when = bindDate(time);
    return changeSession(sessionId, "text=?, UPDATE_TIME=?", {bindText(text), when}, MessageDao::noServerDatedAfter(),
                         {sessionId, when});
}

bool MessageSessionDao::clearSessionBadge(const QString &sessionId)
{
    return changeSession(sessionId, "badgeNumber=0", {});
}

bool MessageSessionDao::setSessionPeer(const QString &sessionId, const QString &title, const QString &picture)
{
    // The extra fields are a JSON object: the mark is set inside it, so fields the intake
    // added meanwhile (a group's senders) stay; one that is not an object starts afresh.
    return changeSession(sessionId,
                         "title=?, sessionPic=?, OTHER_INFO=json_set(CASE WHEN json_valid(OTHER_INFO) AND "
                         "json_type(OTHER_INFO)='object' THEN OTHER_INFO ELSE '{}' END, '$.stranger', '0')",
                         {title, picture});
}

bool MessageSessionDao::setSessionSummary(const QString &sessionId, int count, const QString &text,
                                          const std::optional<QString> &picture, const std::optional<QString> &title)
{
    if (picture && title)
        return changeSession(sessionId, "badgeNumber=?, text=?, sessionPic=?, title=?",
                             {count, text, *picture, *title});
    return changeSession(sessionId, "badgeNumber=?, text=?", {count, text});
}

bool MessageSessionDao::updateMessageSession(const MessageSession &session)
{
    Database db = openDateBase();
    if (!db || !MessageIntake::writePendingSessions())
        return false;
    checkTableCreatedInDb(db.get());
    qCDebug(lcStore).noquote() << "写入数据库isremind:" + session.isremind().value_or(QStringLiteral("(null)"));
    return replaceRow(db.get(), kDeleteByKey, bindText(session.sess_id()), kInsert, rowValues(session));
}

bool MessageSessionDao::deleteMessageSession(const QString &sessionId)
{
    bool ok = false;
    if (Database db = openDateBase(); db && MessageIntake::writePendingSessions()) {
        checkTableCreatedInDb(db.get());
        ok = db->executeUpdate(kDeleteByKey, {sessionId});
    }
    IntakeTransaction::whenCommitted(
        [] { NotificationCenter::defaultCenter().post(BroadcastNames::kMessageDelete); });
    return ok;
}

bool MessageSessionDao::deleteMessageSessionAll()
{
    Database db = openDateBase();
    if (!db || !MessageIntake::writePendingSessions())
        return false;
    checkTableCreatedInDb(db.get());
    return db->executeUpdate(QStringLiteral("DELETE from messagesession"));
}

int MessageSessionDao::queryMsgCountNoread()
{
    Database db = openDateBase();
    if (!db || !MessageIntake::writePendingSessions())
        return 0;
    checkTableCreatedInDb(db.get());
    SqliteResultSet rs = db->executeQuery(QStringLiteral("select sum(badgeNumber) as cc  from messagesession"));
    int count = 0;
    while (rs.next())
        count = rs.intForColumn(QStringLiteral("cc"));
    return count;
}
