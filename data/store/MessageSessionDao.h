#pragma once

#include "data/store/DateBaseHelper.h"
#include "data/store/MessageSession.h"
#include "data/store/SqlClause.h"

#include <QList>

// Table "messagesession": one row per conversation, with its title, picture, last text,
// time and unread count. A row's text and time are those of the newest message of its
// conversation as the server dates them, whatever order the messages are stored in (the
// intake and setSessionText take them only from a message the server dated no stored
// message of the conversation after; the device's clock, which gave the row its time at a
// rename or a new chat, is no bar). The intake
// (MessageIntake) keeps the rows of the conversations it takes in and writes them before
// its commit; every read and change here writes them first, so it sees and changes the
// rows as the intake left them.
class MessageSessionDao : public DateBaseHelper
{
public:
    static bool checkTableCreatedInDb(SqliteDatabase *db);

    static std::optional<MessageSession> queryForId(const QString &sessionId);
    static std::optional<MessageSession> queryMsgSessionById(const QString &sessionId);
    // Sessions with a text, newest first.
    static QList<MessageSession> getAllMessageSession();
    // The same, given an earlier reading: a row stored exactly as one of the earlier
    // reading's sessions is handed back as that session, and only the rows that differ
    // are decoded (the session list reads every session at each refresh).
    static QList<MessageSession> getAllMessageSession(const QList<MessageSession> &earlier);
    // A clause (e.g. "where sessionType=? order by UPDATE_TIME desc") with "?" markers.
    static QList<MessageSession> getMessageSession(const SqlClause &condition, const QVariantList &args = {});
    // The stored sessions of the given ids (bound as one list), in store order.
    static QList<MessageSession> sessionsWithIds(const QStringList &ids);
    // A plain insert: false when the session id is already stored.
    static bool insertMessageSession2DB(const MessageSession &session);
    // Replaces the session's row.
    static bool updateMessageSession(const MessageSession &session);
    // The screens' changes of one session write only the columns they change, so a
    // message taken in meanwhile keeps its count and text. A session that is not stored
    // stays absent; false only when the write failed.
    // A renamed group's chat entry takes the new title (and, when given, the time).
    static bool retitleSession(const QString &sessionId, const QString &title,
                               const std::optional<QDateTime> &time = std::nullopt);
    // The session's mute flag ("0": its messages are not announced).
    static bool setSessionRemind(const QString &sessionId, const QString &isremind);
    // The last text the session list shows (a message the user sent) and, when given,
    // its time, by which the list orders the sessions; with a time, only when the server
    // dated no stored message of the session later (the row shows the newest message,
    // whatever order sends are settled in, whatever time the row showed before).
    static bool setSessionText(const QString &sessionId, const QString &text,
                               const std::optional<QDateTime> &time = std::nullopt);
    // Nothing unread any more (the user left the chat).
    static bool clearSessionBadge(const QString &sessionId);
    // The other party of a chat found on the server: its title and picture, and no
    // longer marked a stranger (its extra field "stranger" becomes "0", the others stay).
    static bool setSessionPeer(const QString &sessionId, const QString &title, const QString &picture);
    // What a command session (an inbox of requests) shows of the requests it still holds:
    // their number, the oldest one's text and, when given, its picture and title.
    static bool setSessionSummary(const QString &sessionId, int count, const QString &text,
                                  const std::optional<QString> &picture, const std::optional<QString> &title);
    // Deletes the session's row and posts "MessageDeleteBroadcast"; its messages stay.
    static bool deleteMessageSession(const QString &sessionId);
    static bool deleteMessageSessionAll();
    static int queryMsgCountNoread();

    static MessageSession sessionFromRow(const SqliteResultSet &rs);
    // The row of one session written whole, over the stored row of its key (one
    // statement, the row rewritten in place), on an open connection, inside a
    // transaction of the caller's.
    static bool writeSessionRow(SqliteDatabase *db, const MessageSession &session);

private:
    // The intake reads a session's row as stored, without writing its kept rows first.
    friend class MessageIntake;

    static QVariantList rowValues(const MessageSession &session);
    // One UPDATE of the session's row: "column=?" assignments and their values; with a
    // condition (with its own "?" values), only where the row also meets it.
    static bool changeSession(const QString &sessionId, const SqlClause &assignments, QVariantList values,
                              const SqlClause &condition = {}, const QVariantList &conditionValues = {});
    // The rows as the table holds them once the intake's pending rows are written.
    static QList<MessageSession> readSessions(const QString &sql, const QVariantList &args,
                                              const QList<MessageSession> &earlier = {});
    // The rows as the table holds them now.
    static QList<MessageSession> readStoredSessions(const QString &sql, const QVariantList &args,
                                                    const QList<MessageSession> &earlier = {});
    static std::optional<MessageSession> storedSession(const QString &sessionId);
};
