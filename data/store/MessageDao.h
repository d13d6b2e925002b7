#pragma once

#include "data/store/DateBaseHelper.h"
#include "data/store/Message.h"
#include "data/store/MessageRows.h"
#include "data/store/SqlClause.h"

#include <QList>

#include <optional>

// Table "message": one row per chat message.
class MessageDao : public DateBaseHelper
{
public:
    static bool checkTableCreatedInDb(SqliteDatabase *db);

    // Replaces the row of the message's id; false when the row could not be written.
    static bool insertMessage2DB(const Message &message);
    // The session's messages, oldest first (messages without a time first).
    static QList<Message> queryMessageBySessionId(const QString &sessionId);
    // The same, given an earlier reading: a row stored exactly as the earlier
    // reading's message at the same place is handed back as that message, shared, and
    // only the rows that differ are decoded (a long chat read again for one new row).
    static QList<Message> queryMessageBySessionId(const QString &sessionId, const QList<Message> &earlier);
    // The same rows kept as stored, each decoded only when asked (the chat screen).
    static MessageRows queryRowsBySessionId(const QString &sessionId);
    static std::optional<Message> queryMsgByID(const QString &messageId);
    static bool isExistMessageById(const QString &messageId);
    // The rows `userId` sent whose send state ("isSucceed") is `state`, oldest first.
    static QList<Message> ownRowsInState(const QString &userId, const QString &state);
    static int queryMsgCountBySession(const QString &sessionId);
    // The latest time of the session's rows; none when no row of it has a time.
    static std::optional<QDateTime> queryLastMessageTime(const QString &sessionId);
    // Merges the dictionary into the message's extra fields, sets its time (none
    // clears it) and rewrites its row; the message passed in keeps the new values.
    static bool updateMessageAddOtherInfo(Message &message, const std::optional<QVariantMap> &addInfo,
                                          const std::optional<QDateTime> &time);
    static bool deleteMessageById(const QString &messageId);
    static bool deleteMessageBysessionId(const QString &sessionId);
    static bool deleteMessageAll();
    // Deletes the messages dated (in local time) on a day before the "yyyy-MM-dd" day,
    // of every session or of one.
    static bool deleteMessageByTime(const QString &day);
    static bool deleteMessageByTime(const QString &day, const QString &sessionId);

    // The row of one message written whole, in place of the stored row of its key (one
    // INSERT OR REPLACE), on an open connection, inside a transaction of the caller's.
    static bool writeMessageRow(SqliteDatabase *db, const Message &message);
    // The same with the row made ready beforehand (boundRow), on any thread.
    static bool writeMessageRow(SqliteDatabase *db, const BoundValues &row);
    static BoundValues boundRow(const Message &message);
    // The row written only when its id is not stored yet: true when written, false when
    // the id was stored already, none when the write failed.
    static std::optional<bool> writeNewMessageRow(SqliteDatabase *db, const BoundValues &row);
    static Message messageFromRow(const SqliteResultSet &rs);

    // Whether a message of the session dated by the server later than `time` is stored,
    // on an open connection. The user's own rows the server has not dated (waiting to go,
    // not known, failed: "isSucceed" other than "true") carry times of the device, and
    // are passed over: a session's row follows the server's times alone.
    static bool hasServerDatedAfter(SqliteDatabase *db, const QString &sessionId, const QDateTime &time);
    // The same test as a condition of a statement on the session's row ("none is stored"),
    // binding the session id and the time, in that order.
    static SqlClause noServerDatedAfter();

private:
    static QVariantList rowValues(const Message &message);
    static bool deleteMessagesBefore(const QString &day, const std::optional<QString> &sessionId);
};
