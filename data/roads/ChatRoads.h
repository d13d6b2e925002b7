#pragma once

#include "data/roads/CommandRoad.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class Message;
class MessageSession;

// The chat's commands whose answer changes the user's data, each written once: the
// user's own messages, sent and settled; who a stranger is; the sign-for receipt of a
// notice; and older messages fetched into a chat.
namespace ChatRoads {

// ---- the user's own messages ---------------------------------------------------------
//
// A message goes out on the road of "sendMessage". Its record is built here and stored
// as the sender's copy (state "wait"), the message broadcast tells the chat, and only
// then does the command go: a record the store refuses is never sent. The answer
// settles the row in the sign-in the road started in, whether or not a chat is still
// open: "true" with the server's time, the chat's session row taking the message's
// text and time, or "false"; the broadcast follows. A picture or a clip stands in the
// chat first as a placeholder, stored and never sent; the road uploads its file, and
// the file's address then goes out as a new record that replaces the placeholder. An
// answer (of the upload or of the command) that comes back in another sign-in stores
// nothing. No screen waits on these roads: they start themselves, and the chat learns
// of every change through the broadcast. Main thread only.

// Where a new record goes: the session's type ("p2p" or "p2g") and its peer, group or
// account.
struct Recipient
{
    QString sessionType;
    QString oppositeId;
    // The session the records of this peer are kept in.
    QString sessionId() const { return sessionType + QLatin1Char('_') + oppositeId; }
};

// The record id "%@_%@_%@_%d": own id, peer id, session type and r + 1 written as a
// signed 32-bit number (2^31 prints negative, 2^32 prints "0").
QString recordId(const QString &userId, const Recipient &to, quint32 r);
// The same with a fresh random r, for the signed-in user.
QString newRecordId(const Recipient &to);
// The time of a new row of the session: its last row's time plus one second, so a new
// row sorts after every row shown even when the device clock is behind; now when the
// session has no dated row.
QDateTime nextRowTime(const QString &sessionId);

// The outgoing record {"id", "update_time", "content"}. The content starts from the
// upload parameters (media) and carries the message fields, "waitSendId" (= id),
// "isSucceed" "wait" and, for "p2g", "groupId" (= the group). The time is both at the
// top, where the store reads the row's time, and in the content.
QVariantMap outgoingRecord(const Recipient &to, const QString &userId, const QString &id, const QDateTime &time,
                           const QString &mediaType, const QString &text, const QVariantMap &params);
// The placeholder of a picture or clip being uploaded: the same without "text".
QVariantMap placeholderRecord(const Recipient &to, const QString &userId, const QString &id, const QDateTime &time,
                              const QString &mediaType, const QVariantMap &params);
// The row state of an own message: "wait", "true", "false", "unknown" (sent, and no
// answer came: whether the server has it is being found out), or empty.
QString stateOf(const Message &message);

// Builds the record of a text (or of a file already uploaded, whose address is the
// text), stores it, announces it and sends it; the answer settles it. Answers the
// record's id; none, with nothing sent, when the store refused the record.
std::optional<QString> send(const Recipient &to, const QString &mediaType, const QString &text,
                            const QVariantMap &params);
// Stores the placeholder of a picture or clip (nothing is sent, nothing announced) and
// answers its id; none when the store refused it.
std::optional<QString> storePlaceholder(const Recipient &to, const QString &mediaType, const QVariantMap &params);
// Uploads the file for the placeholder that the parameters' "waitSendId" names, under
// `servicePath`. With the file's address, a new record (a new id, the address as text,
// the parameters as content) is stored in the placeholder's place and sent, as send()
// does; a failed upload, or an address whose record the store refuses, leaves the
// placeholder as "false", for the user to try again.
void upload(const QString &filePath, const QString &servicePath, const QVariantMap &params);

// Whether a send or an upload of the row is under way in this sign-in (its outcome being
// found out included).
bool isInFlight(const QString &messageId);
// Own rows "unknown" or still "wait" with nothing under way (their send went, or may have
// gone, in an earlier sign-in or run) are found out in the chat's history, as a send
// whose answer was lost; a row still "wait" shows as "unknown" meanwhile. Answers how
// many are newly looked for.
int settleStaleRows(const QList<Message> &rows);

// A send that went without an answer is found out from the chat's history
// ("queryHisMessage", from the newest page back past the row), in which the server gives
// the sender's own messages under the ids the sender made: found there, the row turns
// "true" with the server's time; not found, "false", for the user to send again, but only
// when what the walks read reaches back past the row from a newest page asked at least
// two transfer timeouts after the send went (a send the server was still taking shows by
// then; a row of an earlier run or sign-in counts from the send time it keeps). Every
// record is read once: each page holds the records of the time the page before ended at
// (those read already passed over), and what a chat's walks read is kept while its rows
// are looked for, so that a later walk reads only what came since and goes on below.
// A refused history, a walk too soon, or one that stopped short (a try reads 250 pages
// at most; the next goes on from there) tells nothing: the row stays "unknown" and is
// asked again after a while. A history that goes no further back (a page of nothing
// new, records of one time filling the pages, no readable time) can tell nothing: the
// row stays "unknown", looked for again when its chat opens; and so does a row not found
// out ten minutes after its finding was first owed. The history is asked once the
// server answers again (OwedFindings), one read for all of a chat's rows. A change of
// sign-in forgets what the rows of the older one waited for.
//
// A long press on an "unknown" row: its finding goes now, and nothing is sent (the user
// may still choose to send it again); false for any other row.
bool findOut(const Message &message);
// The own rows the store holds as "unknown" or "wait" with nothing of this sign-in waiting
// for them (sent, or perhaps sent, in an earlier run or sign-in) are found out, one
// history per chat, asked now.
// Once a sign-in, at its first check-in the server answered (later calls do nothing);
// answers how many chats are asked.
int findOutRowsNotKnown();
// Whether the history that finds out the chat's "unknown" rows is being asked now: the
// chat shows those rows under way.
bool isBeingChecked(const QString &sessionId);

// Tells when a send or an upload of the user's own came to its end in its sign-in and
// the store holds the outcome.
class SendWatch : public QObject
{
    Q_OBJECT
public:
    static SendWatch *shared();

signals:
    void settled(const QString &messageId);

private:
    using QObject::QObject;
};

// ---- the chat's other commands -------------------------------------------------------

enum class Peer { Person, PublicAccount };

// "queryUserInfo" ({"query_user_id"}) for a person, "getAppById" ({"appId"}) for a
// public account, counted only when the answer names the peer asked for (any other
// would retitle the chat and write another peer's row): the peer is stored (a
// directory row under the strangers' unit, or an account row), the chat `sessionId`
// takes its name and picture and is no longer a stranger's (a chat not stored yet is
// stored from `held`), the tabs redraw when next shown, and "ContactChangeMessage" or
// "PUBLIC_ATTENTION_BROADCAST" goes out.
CommandRoad lookUpStranger(Peer kind, const QString &peerId, const QString &sessionId, const MessageSession &held);

// "signMass" ({"massId": the notice's "insCode"}), counted only with "result": the
// notice is signed for ("signState" "1"), keeping its own date. A receipt whose answer
// was lost keeps the notice signed for, as asked, and goes once more two transfer
// timeouts after it went, never again (CommandRoad::sendingOnceMore).
CommandRoad signFor(const Message &notice);

// "queryHisMessage" ({"receiverId", "senderId", "timestamp"}): each message of the
// answer's "msg" list becomes a row of the chat `sessionId`; the session's text, time
// and unread count stay as they are, and no receipt goes back for them.
CommandRoad loadHistory(const QString &sessionId, const QString &oppositeId, const QString &timestamp);

// Whether a receipt of the notice is out in this sign-in (being sent, or being found
// out): its card shows it signed for, as asked.
bool signForOut(const QString &messageId);
// While a receipt of the notice is out, `ended` runs once it has ended, whatever its
// outcome (a refused one tells no screen of its own), while `context` lives: nothing is
// sent. False, and nothing runs, when none is out.
bool whenSignForEnds(const Message &notice, QObject *context, std::function<void()> ended);

} // namespace ChatRoads
