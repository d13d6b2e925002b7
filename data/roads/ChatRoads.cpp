#include "data/roads/ChatRoads.h"

#include "base/BroadcastNames.h"
#include "base/Clock.h"
#include "base/DatePlugins.h"
#include "base/ObjectFormat.h"
#include "base/StringPlugins.h"
#include "base/JsonText.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/TabRefresh.h"
#include "data/roads/SettledChanges.h"
#include "data/store/ContactDao.h"
#include "data/store/Message.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSession.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {
using JsonText::textOf;

// The subject of the receipts of a sign-for notice: one out at a time, sent once more at
// most.
QString signForSubject(const QString &messageId)
{
    return QStringLiteral("signFor/") + messageId;
}

// What differs between a person and a public account: the command, the keys of the
// answer, how the peer is stored and who hears of it.
struct Lookup
{
    QString command;
    QString idParam;
    QString replyKey;
    QString idKey;
    QString nameKey;
    QString broadcast;
    void (*store)(const QVariantMap &peer);
};

void storePerson(const QVariantMap &user)
{
    const QString strangerUnit = QStringLiteral("stranger") + DataEngine::getInstance()->userId();
    if (!ContactDao::getContactByPKId(strangerUnit))
        ContactDao::insertStrangerOrg();
    ContactDao::insertStrangerContactFromNet(user);
}

void storeAccount(const QVariantMap &app)
{
    PublicAccountDao::insertPublicAccount(app);
}

Lookup lookupOf(ChatRoads::Peer kind)
{
    if (kind == ChatRoads::Peer::Person)
        return {QStringLiteral("queryUserInfo"), QStringLiteral("query_user_id"), QStringLiteral("user"),
                QStringLiteral("userId"),        QStringLiteral("userName"),      BroadcastNames::kContactChange,
                &storePerson};
    return {QStringLiteral("getAppById"), QStringLiteral("appId"),   QStringLiteral("app"),
            QStringLiteral("appId"),      QStringLiteral("appName"), BroadcastNames::kPublicAttention,
            &storeAccount};
}
} // namespace

CommandRoad ChatRoads::lookUpStranger(Peer kind, const QString &peerId, const QString &sessionId,
                                      const MessageSession &held)
{
    const Lookup lookup = lookupOf(kind);
    CommandRoad road(lookup.command, {{lookup.idParam, peerId}});
    road.succeedsWhen([lookup, peerId](const QVariant &data) {
            const QVariant peer = data.toMap().value(lookup.replyKey);
            return peer.typeId() == QMetaType::QVariantMap && textOf(peer.toMap(), lookup.idKey) == peerId;
        })
        .keeping([lookup, sessionId, held](const CommandRoad::Outcome &answer) {
            const QVariantMap peer = answer.data.toMap().value(lookup.replyKey).toMap();
            lookup.store(peer);
            const QString title = textOf(peer, lookup.nameKey);
            const QString picture = textOf(peer, QStringLiteral("headImg"));
            // Only the chat's title, picture and mark: a message taken in meanwhile keeps
            // its count and text.
            MessageSessionDao::setSessionPeer(sessionId, title, picture);
            if (!MessageSessionDao::queryMsgSessionById(sessionId)) {
                MessageSession session = held;
                session.setTitle(title);
                session.setSessionPic(picture);
                session.putValue(QStringLiteral("0"), QStringLiteral("stranger"));
                // Stored meanwhile by the intake: then the columns are set on its row.
                if (!MessageSessionDao::insertMessageSession2DB(session))
                    MessageSessionDao::setSessionPeer(sessionId, title, picture);
            }
            TabRefresh::setNeeded(true);
            NotificationCenter::defaultCenter().post(lookup.broadcast);
            return true;
        });
    return road;
}

CommandRoad ChatRoads::signFor(const Message &notice)
{
    const QString messageId = notice.mID().value_or(QString());
    CommandRoad road(QStringLiteral("signMass"), {{QStringLiteral("massId"), notice.getValue(QStringLiteral("insCode"))}});
    // One receipt at a time, whichever chat asks: a notice is signed for once.
    const QString sessionId = notice.mesSession_sess_id().value_or(QString());
    // Signing goes one way only: a receipt not known goes once more, and never again.
    road.oneAtATime()
        .settingUnread(signForSubject(messageId))
        .sendingOnceMore()
        .succeedsWhen(CommandRoad::hasResult)
        .keeping([messageId](const CommandRoad::Outcome &) {
            if (std::optional<Message> stored = MessageDao::queryMsgByID(messageId)) {
                // The receipt keeps the notice's own date, which its card shows.
                const std::optional<QDateTime> time = stored->update_time();
                MessageDao::updateMessageAddOtherInfo(
                    *stored, QVariantMap{{QStringLiteral("signState"), QStringLiteral("1")}}, time);
            }
            return true;
        })
        // Every chat of the account shows the card signed for, one opened again too.
        .announcing([sessionId, messageId] { emit SettledChanges::instance().messageChanged(sessionId, messageId); });
    return road;
}

CommandRoad ChatRoads::loadHistory(const QString &sessionId, const QString &oppositeId, const QString &timestamp)
{
    CommandRoad road(QStringLiteral("queryHisMessage"),
                     {{QStringLiteral("receiverId"), oppositeId},
                      {QStringLiteral("senderId"), DataEngine::getInstance()->userId()},
                      {QStringLiteral("timestamp"), timestamp}});
    road.keeping([sessionId](const CommandRoad::Outcome &answer) {
        // Older messages become rows only: no receipt goes back for them.
        for (const QVariant &record : answer.data.toMap().value(QStringLiteral("msg")).toList()) {
            if (record.typeId() == QMetaType::QVariantMap)
                MessageIntake::storeHistoryRecord(record.toMap(), sessionId);
        }
        return true;
    });
    return road;
}

// ---- the user's own messages ---------------------------------------------------------

namespace {
const QString kWait = QStringLiteral("wait");
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");
const QString kUnknown = QStringLiteral("unknown");
const QString kIsSucceed = QStringLiteral("isSucceed");
const QString kWaitSendId = QStringLiteral("waitSendId");
const QString kMultimediaText = QStringLiteral("{多媒体消息}");
const QString kSendMessage = QStringLiteral("sendMessage");

// The fields every record of the user's own carries, placeholder or sent.
QVariantMap contentFor(const ChatRoads::Recipient &to, const QString &userId, const QString &id,
                       const QDateTime &time, const QString &mediaType, const QVariantMap &params)
{
    QVariantMap content = params;
    content.insert(kIsSucceed, kWait);
    content.insert(QStringLiteral("senderId"), userId);
    content.insert(kWaitSendId, id);
    content.insert(QStringLiteral("receiverId"), to.oppositeId);
    content.insert(QStringLiteral("messageType"), to.sessionType);
    content.insert(QStringLiteral("mediaType"), mediaType);
    content.insert(QStringLiteral("update_time"), DatePlugins::stringFromDateDB(time));
    if (to.sessionType == QLatin1String("p2g"))
        content.insert(QStringLiteral("groupId"), to.oppositeId);
    return content;
}

// The rows under way, by the generation of the sign-in their road runs in: a road's
// steps run only in the sign-in it took, so the sign-in now is the road's.
QHash<QString, quint64> &underWay()
{
    static QHash<QString, quint64> rows;
    return rows;
}

void beginUnderWay(const QString &messageId)
{
    const quint64 generation = DataEngine::getInstance()->currentSignIn().generation;
    QHash<QString, quint64> &rows = underWay();
    // What an earlier sign-in left under way can no longer end here.
    for (auto it = rows.begin(); it != rows.end();)
        it = it.value() != generation ? rows.erase(it) : std::next(it);
    rows.insert(messageId, generation);
}

void endUnderWay(const QString &messageId)
{
    underWay().remove(messageId);
}

void tellSettled(const QString &messageId)
{
    emit ChatRoads::SendWatch::shared()->settled(messageId);
}

// What the walks back through a chat's history have read, kept while rows of the chat
// are looked for, so that no walk reads again what an earlier one read. Each walk
// begins at the newest page and reads down until it meets what an earlier walk read
// (the records that came since), then goes on below that walk's bottom: a stretch is
// what one walk read from its newest page down, the newest stretch first. Times are the
// server's wire stamps ("yyyyMMddHHmmssSSS"), compared as the text they are.
struct Stretch
{
    qint64 beganMs = 0;    // when its newest page was asked (Clock::steadyMs)
    qint64 answeredMs = 0; // when that page's answer came
    QString top;           // the time of its newest record; empty: nothing read
    // Its walk down: the time stamp of its next page, the oldest time read, and the
    // records read at the times that page may give again (by id, with their time).
    QString next;
    QString bottom;
    QHash<QString, QString> edge;
    bool beginning = false; // an empty page came: nothing is older
    bool stuck = false;     // the history goes no further back
};

struct HistoryRead
{
    QList<Stretch> stretches;
    // The rows looked for while what is kept was read.
    QSet<QString> covered;
    // What the server's pages are found to be: the most records a page holds (twenty,
    // or more where a page held more), and whether a page holds the records of the time
    // it was asked at (or only older ones).
    int fullest = 20;
    bool boundIncluded = false;
};

// The own rows whose send went without an answer, by chat, until it is found out what
// became of them, and when each send went (main thread). They belong to the sign-in they
// were sent in: a change of sign-in forgets them, and the next sign-in owes what the
// store still holds as not known (ChatRoads::findOutRowsNotKnown).
struct Awaiting
{
    quint64 generation = 0;
    QHash<QString, QSet<QString>> bySession;
    QHash<QString, qint64> sentAtMs; // of Clock::steadyMs
    QHash<QString, HistoryRead> reads; // by chat
    // The rows the store held as not known have been owed their findings.
    bool storedRowsOwed = false;
};

Awaiting &awaiting()
{
    static Awaiting rows;
    const quint64 now = DataEngine::getInstance()->currentSignIn().generation;
    if (rows.generation != now)
        rows = Awaiting{now, {}, {}, {}, false};
    return rows;
}

QHash<QString, QSet<QString>> &awaitingFinding()
{
    return awaiting().bySession;
}

// The device's own note in an own row of when its send went (milliseconds since 1970,
// of Clock::now), kept beside what the server is sent: the row's time is not it (a new
// row sorts after the chat's last one).
const QString kSentAt = QStringLiteral("sentAt");

// The send of the row went now.
void noteSent(const QString &id)
{
    awaiting().sentAtMs.insert(id, Clock::steadyMs());
}

// The send of a row of an earlier run or sign-in went when the row's note says, counted
// back from now (a row with no note: now).
void noteSentBefore(const Message &row)
{
    bool read = false;
    const qint64 at = row.getValue(kSentAt).toString().toLongLong(&read);
    const qint64 ago = read ? std::max<qint64>(0, Clock::now().toMSecsSinceEpoch() - at) : 0;
    awaiting().sentAtMs.insert(row.mID().value_or(QString()), Clock::steadyMs() - ago);
}

// The row's finding has ended, or can end no more.
void stopAwaiting(const QString &sessionId, const QString &id)
{
    if (auto it = awaitingFinding().find(sessionId); it != awaitingFinding().end()) {
        it->remove(id);
        if (it->isEmpty()) {
            awaitingFinding().erase(it);
            awaiting().reads.remove(sessionId);
        }
    }
    awaiting().sentAtMs.remove(id);
}

// The road of a sent row has settled, in its sign-in or after it: the row is under way no
// more, and, in the sign-in the road ran in, no longer looked for (found out, or never to
// be: no read tells, or its time ran out).
void endRoadOf(const QString &sessionId, const QString &id)
{
    if (ChatRoads::isInFlight(id))
        stopAwaiting(sessionId, id);
    endUnderWay(id);
}

QSet<QString> &chatsBeingChecked()
{
    static QSet<QString> chats;
    return chats;
}

// The chat redraws the rows whose finding starts or ends: they show the check under way.
void redrawAwaiting(const QString &sessionId)
{
    DataEngine *hub = DataEngine::getInstance();
    for (const QString &id : awaitingFinding().value(sessionId)) {
        if (const std::optional<Message> row = MessageDao::queryMsgByID(id))
            hub->sendMessageToUI(*row, row->mesSession_sess_id());
    }
}

QString historyFindingKey(const QString &sessionId)
{
    return QStringLiteral("queryHisMessage\n") + sessionId;
}

// The pages one try reads at the most (20 records each): a walk longer than that goes on
// at the next try, from where it stopped.
constexpr int kHistoryPagesPerTry = 250;

// The wire stamp `ms` milliseconds after the valid stamp `stamp`, counted on its fields
// alone (no time zone comes in).
QString shifted(const QString &stamp, int ms)
{
    QDate day;
    QTime time;
    if (!StringPlugins::wireTimeFields(stamp, &day, &time))
        return stamp;
    return QDateTime(day, time, Qt::UTC).addMSecs(ms).toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

// The chat's history read back, page by page, from the newest page down to what the
// chat's earlier walks read, then on below them (HistoryRead), until every row looked
// for is found, a record older than the newest row the server dated before them comes,
// or the beginning (an empty page). A page is asked at a time stamp that makes it hold
// the records of the time the page before ended at, those read already passed over: the
// server gives the records older than the stamp asked, so the stamp is a millisecond
// past that time (a server found to give the records at the stamp too is asked at the
// time itself). A full page that brings nothing new, or whose next page would be no
// older, goes no further (records of one time fill the pages: stuck); only after a page
// that held fewer records than a page holds, and so every record at or before its
// stamp, is the next one asked below its oldest time.
// What it found, and how far it came, are the answer's data: "msg", the records of the
// rows looked for; "reachedBack", whether what is read reaches from the newest page
// back past them (not so of a walk that stopped short); "walkBeganMs", when the walk's
// newest page was asked; "stuck", a history that goes no further back (a page of
// nothing new, records with no readable time).
struct HistorySearch : std::enable_shared_from_this<HistorySearch>
{
    ChatRoads::Recipient to;
    quint64 generation = 0; // of the sign-in the walk is in
    OwedFindings::Ended ended;
    // The server's time of the newest row the chat held before the oldest row looked
    // for: the server's times are compared with the server's, never with the device's
    // clock. None: the history is read back to its beginning.
    std::optional<QDateTime> back;
    QSet<QString> lookedFor; // the rows' ids: found all, it reads no further
    HistoryRead read;        // the walk works on the first stretch
    QVariantList found;
    int pages = 0;

    void start()
    {
        // What is kept was read while nobody looked for a row sent before its newest page
        // was answered: that row may lie in it, passed over. It is read again.
        if (!read.stretches.isEmpty()) {
            const qint64 topAnsweredMs = read.stretches.first().answeredMs;
            const qint64 now = Clock::steadyMs();
            for (const QString &id : std::as_const(lookedFor)) {
                if (!read.covered.contains(id) && awaiting().sentAtMs.value(id, now) < topAnsweredMs) {
                    read.stretches.clear();
                    break;
                }
            }
        }
        read.covered = lookedFor;
        // A stretch that read nothing holds nothing for this walk.
        read.stretches.removeIf([](const Stretch &s) { return s.top.isEmpty(); });
        Stretch fresh;
        fresh.beganMs = Clock::steadyMs();
        read.stretches.prepend(fresh);
        page();
    }

    void page()
    {
        DataEngine *hub = DataEngine::getInstance();
        hub->serverCall(QStringLiteral("queryHisMessage"),
                        {{QStringLiteral("receiverId"), to.oppositeId},
                         {QStringLiteral("senderId"), hub->userId()},
                         {QStringLiteral("timestamp"), read.stretches.first().next}},
                        [self = shared_from_this()](bool success, int code, const std::optional<QString> &desc,
                                                    const QVariant &data, const QVariantMap &) {
                            self->take(success, code, desc, data);
                        });
    }

    // The stamp the next page is asked at, below a page whose oldest time is `oldest`:
    // one whose page holds the records of that time too (a full page may have left some
    // of them off), or, after a page that held every record at or before its stamp
    // (`whole`: fewer than a page holds), one whose page holds only older records.
    QString nextStamp(const QString &oldest, bool whole) const
    {
        if (whole)
            return read.boundIncluded ? shifted(oldest, -1) : oldest;
        return read.boundIncluded ? oldest : shifted(oldest, 1);
    }

    // Takes the page's records into the first stretch, and says where its next page goes.
    void readPage(const QVariantList &records)
    {
        Stretch &s = read.stretches.first();
        const QString asked = s.next;
        const bool first = s.top.isEmpty() && asked.isEmpty();
        if (first)
            s.answeredMs = Clock::steadyMs();
        if (records.isEmpty()) {
            s.beginning = true;
            return;
        }
        int fresh = 0;
        QString oldest;
        QString newest;
        for (const QVariant &entry : records) {
            const QVariantMap record = entry.toMap();
            const QString id = textOf(record, QStringLiteral("id"));
            if (lookedFor.remove(id))
                found.append(record);
            const QString time = textOf(record, QStringLiteral("update_time"));
            QDate day;
            QTime at;
            if (!StringPlugins::wireTimeFields(time, &day, &at)) {
                s.stuck = true;
                return;
            }
            if (!asked.isEmpty() && time == asked)
                read.boundIncluded = true;
            if (!s.edge.contains(id))
                ++fresh;
            s.edge.insert(id, time);
            oldest = oldest.isEmpty() || time < oldest ? time : oldest;
            newest = std::max(newest, time);
        }
        if (first)
            s.top = newest;
        if (s.bottom.isEmpty() || oldest < s.bottom)
            s.bottom = oldest;
        // Only the records the next page may give again are kept to be passed over.
        const QString reach = shifted(s.bottom, 1);
        s.edge.removeIf([&reach](const QHash<QString, QString>::iterator &it) { return it.value() > reach; });
        read.fullest = std::max(read.fullest, int(records.size()));
        const bool whole = int(records.size()) < read.fullest;
        const QString next = nextStamp(oldest, whole);
        // A full page of records read already, or a next page no older than this one:
        // records of one time fill the pages, and no page reaches below them.
        if ((fresh == 0 && !whole) || (!asked.isEmpty() && next >= asked)) {
            s.stuck = true;
            return;
        }
        s.next = next;
    }

    // Once the first stretch has come down to the newest record of the one after it,
    // every record newer than that is read: the two are one, which goes on down from the
    // lower of their bottoms.
    void meet()
    {
        while (read.stretches.size() > 1) {
            Stretch &s = read.stretches[0];
            const Stretch &older = read.stretches.at(1);
            if (!s.beginning && (s.bottom.isEmpty() || s.bottom > older.top))
                return;
            if (!s.beginning && older.bottom <= s.bottom) {
                s.next = older.next;
                s.bottom = older.bottom;
                s.edge = older.edge;
                s.beginning = older.beginning;
                s.stuck = older.stuck;
            }
            read.stretches.removeAt(1);
        }
    }

    bool reachedBack() const
    {
        if (read.stretches.size() != 1)
            return false;
        const Stretch &s = read.stretches.first();
        if (s.stuck)
            return false;
        if (s.beginning)
            return true;
        const std::optional<QDateTime> bottom = StringPlugins::dateFromString(s.bottom);
        return back && bottom && *bottom < *back;
    }

    void take(bool success, int code, const std::optional<QString> &desc, const QVariant &data)
    {
        std::optional<OwedFindings::Answer> answer = OwedFindings::answerOf(success, code, desc, data);
        if (!answer || !answer->success) {
            keep();
            return ended(answer);
        }
        ++pages;
        readPage(data.toMap().value(QStringLiteral("msg")).toList());
        meet();
        const Stretch &s = read.stretches.first();
        const bool reached = reachedBack();
        if (!lookedFor.isEmpty() && !reached && !s.stuck && !s.beginning && pages < kHistoryPagesPerTry)
            return page();
        keep();
        answer->data = QVariantMap{{QStringLiteral("msg"), found},
                                   {QStringLiteral("reachedBack"), reached},
                                   {QStringLiteral("stuck"), s.stuck},
                                   {QStringLiteral("walkBeganMs"), s.beganMs}};
        ended(answer);
    }

    // What was read is kept for the chat's next walk, while rows of it are looked for in
    // this sign-in; a stretch that read nothing is not.
    void keep()
    {
        read.stretches.removeIf([](const Stretch &s) { return s.top.isEmpty() && s.bottom.isEmpty(); });
        if (DataEngine::getInstance()->currentSignIn().generation != generation)
            return;
        const QString sessionId = to.sessionId();
        if (awaitingFinding().contains(sessionId))
            awaiting().reads.insert(sessionId, read);
        else
            awaiting().reads.remove(sessionId);
    }
};

// The server's time of the newest row of the chat before the first of `rows` (in the
// chat's order) that has one: a message received, or one of the user's the server took.
// None when there is no such row: nothing the server dated comes before them.
std::optional<QDateTime> serverTimeBefore(const QString &sessionId, const QSet<QString> &rows)
{
    std::optional<QDateTime> dated;
    for (const Message &row : MessageDao::queryMessageBySessionId(sessionId)) {
        if (rows.contains(row.mID().value_or(QString())))
            return dated;
        if (!row.isMine() || ChatRoads::stateOf(row) == kTrue)
            dated = row.update_time();
    }
    return dated;
}

// What finds out whether the messages of a chat whose answers never came reached the
// server: the chat's history, in which the server gives the sender's own messages under
// the ids the sender made, read back past the oldest of them. One read for all of the
// chat's messages.
OwedFindings::Attempt historyFinding(const ChatRoads::Recipient &to)
{
    return [to](const OwedFindings::Ended &ended) {
        const QString sessionId = to.sessionId();
        chatsBeingChecked().insert(sessionId);
        redrawAwaiting(sessionId);
        auto search = std::make_shared<HistorySearch>();
        search->to = to;
        search->generation = DataEngine::getInstance()->currentSignIn().generation;
        search->lookedFor = awaitingFinding().value(sessionId);
        search->back = serverTimeBefore(sessionId, search->lookedFor);
        search->read = awaiting().reads.value(sessionId);
        search->ended = [sessionId, ended](const std::optional<OwedFindings::Answer> &answer) {
            chatsBeingChecked().remove(sessionId);
            ended(answer);
            // Those still not known show so again.
            redrawAwaiting(sessionId);
        };
        search->start();
    };
}

// What the history read tells of the record `id`: made, with the time the server gave
// it, when it is there. That it is not there tells only a walk the server answered,
// whose reading reaches from its newest page back past the row, begun long enough after
// the send that a send the server was still taking would be there by then (the first
// such walk decides; one before it reads what it needs to find the row, and what it
// read is not read again); a walk that stopped short, or too soon, tells nothing yet,
// and the row stays not known. A history that goes no further back can tell nothing of
// it: its finding ends, the row still not known, for the user to decide.
Findings::Found foundInHistory(const QString &id, const OwedFindings::Answer &answer)
{
    if (!answer.success)
        return {};
    const QVariantMap data = answer.data.toMap();
    for (const QVariant &entry : data.value(QStringLiteral("msg")).toList()) {
        const QVariantMap record = entry.toMap();
        if (textOf(record, QStringLiteral("id")) != id)
            continue;
        QString sendTime = textOf(record.value(QStringLiteral("content")).toMap(), QStringLiteral("sendTime"));
        if (sendTime.isEmpty())
            sendTime = textOf(record, QStringLiteral("update_time"));
        return {Findings::Verdict::Made, {},
                QVariantMap{{QStringLiteral("result"), kTrue}, {QStringLiteral("sendTime"), sendTime}}};
    }
    if (data.value(QStringLiteral("stuck")).toBool())
        return {Findings::Verdict::Untold, {}, {}};
    const qint64 sentAt = awaiting().sentAtMs.value(id, Clock::steadyMs());
    if (!data.value(QStringLiteral("reachedBack")).toBool()
        || !Findings::lateEnough(data.value(QStringLiteral("walkBeganMs")).toLongLong(), sentAt))
        return {};
    return {Findings::Verdict::NotMade, {}, {}};
}

// The read that finds out the row `idOf()` of the chat with `to`.
Findings::Read historyRead(const ChatRoads::Recipient &to, std::function<QString()> idOf)
{
    return {historyFindingKey(to.sessionId()), historyFinding(to),
            [idOf = std::move(idOf)](const OwedFindings::Answer &answer, const QVariantMap &, qint64) {
                return foundInHistory(idOf(), answer);
            }};
}

ChatRoads::Recipient recipientOf(const Message &row)
{
    return {row.messageType().value_or(QString()), row.receiverId().value_or(QString())};
}

// The sender's copy of a record about to go, stored and announced; none when the store
// refused it, and then nothing may go: the server would deliver a message that the
// sender's chat has no trace of.
std::optional<Message> storeOwnCopy(const QVariantMap &record)
{
    // The row keeps when its send went, which the server is not sent.
    QVariantMap kept = record;
    QVariantMap content = kept.value(QStringLiteral("content")).toMap();
    content.insert(kSentAt, QString::number(Clock::now().toMSecsSinceEpoch()));
    kept.insert(QStringLiteral("content"), content);
    const std::optional<Message> copy = MessageIntake::updateDBWithSQLiteStatement(kept);
    if (!copy) {
        qCWarning(lcData) << "chat: the sender's copy of a message could not be stored; it is not sent";
        return std::nullopt;
    }
    DataEngine::getInstance()->sendMessageToUI(*copy, copy->mesSession_sess_id());
    return copy;
}

// Marks the row "false" with the time given, and posts the broadcast.
bool markFailed(Message &row, const std::optional<QDateTime> &time)
{
    const bool stored = MessageDao::updateMessageAddOtherInfo(row, QVariantMap{{kIsSucceed, kFalse}}, time);
    if (!stored)
        qCWarning(lcData) << "chat: a failed message could not be marked failed";
    DataEngine::getInstance()->sendMessageToUI(row, row.mesSession_sess_id());
    return stored;
}

// The answer of "sendMessage" for the record `id`, in its sign-in: only an answer whose
// data holds "result" says the server took the message.
bool settleSent(const QString &id, const CommandRoad::Outcome &answer)
{
    std::optional<Message> row = MessageDao::queryMsgByID(id);
    if (!row) {
        qCInfo(lcData) << "chat: the answer of a send finds its row no more";
        tellSettled(id);
        return true;
    }
    const QString sessionId = row->mesSession_sess_id().value_or(QString());
    // A send whose outcome is not known says so, until the chat's history tells whether
    // the server has the message: its resend waits for that.
    if (answer.unknown()) {
        awaitingFinding()[sessionId].insert(id);
        const bool stored = MessageDao::updateMessageAddOtherInfo(*row, QVariantMap{{kIsSucceed, kUnknown}},
                                                                  row->update_time());
        if (!stored)
            qCWarning(lcData) << "chat: a message whose send is not known could not be marked so";
        DataEngine::getInstance()->sendMessageToUI(*row, row->mesSession_sess_id());
        return stored;
    }
    stopAwaiting(sessionId, id);
    // Not sent (or found not to have reached the server): the row and its text stay,
    // and the user decides whether to send it again.
    if (!answer.done()) {
        const bool stored = markFailed(*row, Clock::now());
        tellSettled(id);
        return stored;
    }
    // The server's time orders the row among the others; an answer without a readable
    // one keeps the row where it stands instead of dropping its time.
    const QVariantMap reply = answer.data.toMap();
    std::optional<QDateTime> time = StringPlugins::dateFromString(textOf(reply, QStringLiteral("sendTime")));
    if (!time)
        time = row->update_time();
    const bool stored = MessageDao::updateMessageAddOtherInfo(*row, QVariantMap{{kIsSucceed, kTrue}}, time);
    if (!stored)
        qCWarning(lcData) << "chat: a sent message could not be marked sent";
    // The text and the time alone: the rest of the session row is the intake's, which
    // may be storing a message of the same session meanwhile. The chat takes the time
    // its message now has, so that it moves up the session list, ordered by time.
    MessageSessionDao::setSessionText(row->mesSession_sess_id().value_or(QString()),
                                      row->mediaType() == QStringLiteral("text") ? row->text().value_or(QString())
                                                                                 : kMultimediaText,
                                      time);
    DataEngine::getInstance()->sendMessageToUI(*row, row->mesSession_sess_id());
    tellSettled(id);
    return stored;
}
} // namespace

ChatRoads::SendWatch *ChatRoads::SendWatch::shared()
{
    static QPointer<SendWatch> instance;
    if (!instance)
        instance = new SendWatch(QCoreApplication::instance());
    return instance;
}

QString ChatRoads::recordId(const QString &userId, const Recipient &to, quint32 r)
{
    // r + 1 in 32 bits, read as signed: the number the record id has always carried.
    const qint32 n = qint32(quint32(r + 1u));
    return ObjectFormat::format(QStringLiteral("%@_%@_%@_%@"),
                                {userId, to.oppositeId, to.sessionType, QString::number(n)});
}

QString ChatRoads::newRecordId(const Recipient &to)
{
    return recordId(DataEngine::getInstance()->userId(), to, QRandomGenerator::global()->generate());
}

QDateTime ChatRoads::nextRowTime(const QString &sessionId)
{
    const std::optional<QDateTime> last = MessageDao::queryLastMessageTime(sessionId);
    return last ? last->addMSecs(1000) : Clock::now();
}

QVariantMap ChatRoads::outgoingRecord(const Recipient &to, const QString &userId, const QString &id,
                                      const QDateTime &time, const QString &mediaType, const QString &text,
                                      const QVariantMap &params)
{
    QVariantMap content = contentFor(to, userId, id, time, mediaType, params);
    content.insert(QStringLiteral("text"), text);
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("update_time"), DatePlugins::stringFromDateDB(time)},
                       {QStringLiteral("content"), content}};
}

QVariantMap ChatRoads::placeholderRecord(const Recipient &to, const QString &userId, const QString &id,
                                         const QDateTime &time, const QString &mediaType, const QVariantMap &params)
{
    QVariantMap content = contentFor(to, userId, id, time, mediaType, params);
    content.remove(QStringLiteral("text"));
    content.insert(QStringLiteral("id"), id);
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("update_time"), DatePlugins::stringFromDateDB(time)},
                       {QStringLiteral("content"), content}};
}

QString ChatRoads::stateOf(const Message &message)
{
    const QVariant state = message.getValue(kIsSucceed);
    return state.isValid() && !state.isNull() ? state.toString() : QString();
}

std::optional<QString> ChatRoads::send(const Recipient &to, const QString &mediaType, const QString &text,
                                       const QVariantMap &params)
{
    const QString id = newRecordId(to);
    const QVariantMap record = outgoingRecord(to, DataEngine::getInstance()->userId(), id,
                                              nextRowTime(to.sessionId()), mediaType, text, params);
    const auto stored = std::make_shared<bool>(false);
    CommandRoad road(kSendMessage);
    road.storingFirst([record, id, stored](QVariantMap &command) {
            beginUnderWay(id);
            *stored = storeOwnCopy(record).has_value();
            noteSent(id);
            command = record.value(QStringLiteral("content")).toMap();
            return *stored;
        })
        .findingOut(historyRead(to, [id] { return id; }))
        .succeedsWhen(CommandRoad::hasResult)
        .keeping(
            [id](const CommandRoad::Outcome &answer) {
                // A record that was never stored has nothing to settle.
                return answer.kind == CommandRoad::Outcome::Unsent || settleSent(id, answer);
            },
            CommandRoad::When::Always)
        .whenSettled([id, sessionId = to.sessionId()] { endRoadOf(sessionId, id); });
    road.start();
    if (!*stored)
        return std::nullopt;
    return id;
}

std::optional<QString> ChatRoads::storePlaceholder(const Recipient &to, const QString &mediaType,
                                                   const QVariantMap &params)
{
    const QString id = newRecordId(to);
    const QVariantMap record = placeholderRecord(to, DataEngine::getInstance()->userId(), id,
                                                 nextRowTime(to.sessionId()), mediaType, params);
    if (!MessageIntake::updateDBWithSQLiteStatement(record)) {
        qCWarning(lcData) << "chat: the placeholder of a" << mediaType << "could not be stored";
        return std::nullopt;
    }
    return id;
}

void ChatRoads::upload(const QString &filePath, const QString &servicePath, const QVariantMap &params)
{
    const QString placeholderId = textOf(params, kWaitSendId);
    // The record that took the placeholder's place, once stored.
    const auto sentId = std::make_shared<QString>();
    CommandRoad road(kSendMessage, params);
    QString sessionId;
    if (const std::optional<Message> placeholder =
            placeholderId.isEmpty() ? std::nullopt : MessageDao::queryMsgByID(placeholderId)) {
        const Recipient to = recipientOf(*placeholder);
        sessionId = to.sessionId();
        road.findingOut(historyRead(to, [sentId] { return *sentId; }));
    }
    road.uploadingFirst(filePath, servicePath, params, QStringLiteral("text"))
        .storingFirst([placeholderId, sentId](QVariantMap &command) {
            // The file is up, and its address is the command's "text".
            std::optional<Message> row = placeholderId.isEmpty() ? std::nullopt : MessageDao::queryMsgByID(placeholderId);
            if (!row) {
                // Gone meanwhile (or uploaded twice): nothing is left to send for it.
                qCInfo(lcData) << "chat: an upload finds its placeholder no more";
                return false;
            }
            const Recipient to = recipientOf(*row);
            const QString id = newRecordId(to);
            const QVariantMap record =
                outgoingRecord(to, DataEngine::getInstance()->userId(), id, nextRowTime(to.sessionId()),
                               row->mediaType().value_or(QString()), textOf(command, QStringLiteral("text")), command);
            beginUnderWay(id);
            // The sent record is in the store before the placeholder goes: nothing is
            // lost if the application ends in between. A record the store refuses is not
            // sent, and the placeholder stays.
            if (!storeOwnCopy(record)) {
                endUnderWay(id);
                return false;
            }
            *sentId = id;
            noteSent(id);
            command = record.value(QStringLiteral("content")).toMap();
            if (!MessageDao::deleteMessageById(placeholderId))
                qCWarning(lcData) << "chat: a placeholder could not be removed";
            tellSettled(placeholderId);
            return true;
        })
        .succeedsWhen(CommandRoad::hasResult)
        .keeping(
            [placeholderId, sentId](const CommandRoad::Outcome &answer) {
                if (!sentId->isEmpty())
                    return settleSent(*sentId, answer);
                // Not uploaded, uploaded without an address, or its record refused: the
                // placeholder stays, as failed, so the user can try again.
                std::optional<Message> row =
                    placeholderId.isEmpty() ? std::nullopt : MessageDao::queryMsgByID(placeholderId);
                const bool stored = !row || markFailed(*row, Clock::now());
                tellSettled(placeholderId);
                return stored;
            },
            CommandRoad::When::Always)
        .whenSettled([placeholderId, sentId, sessionId] {
            endUnderWay(placeholderId);
            if (!sentId->isEmpty())
                endRoadOf(sessionId, *sentId);
        });
    beginUnderWay(placeholderId);
    road.start();
}

bool ChatRoads::isInFlight(const QString &messageId)
{
    const auto it = underWay().constFind(messageId);
    return it != underWay().constEnd() && *it == DataEngine::getInstance()->currentSignIn().generation;
}

namespace {
bool awaits(const Message &row)
{
    return awaitingFinding()
        .value(row.mesSession_sess_id().value_or(QString()))
        .contains(row.mID().value_or(QString()));
}

// Finds out what became of an own row whose send is not known and that no road of this
// run waits for (its send went in an earlier run or sign-in, or a row of one still
// "wait": it may have gone just before the run ended): the chat's history, as for a road.
void oweFindingOf(const Message &row)
{
    const QString id = row.mID().value_or(QString());
    const QString sessionId = row.mesSession_sess_id().value_or(QString());
    const ChatRoads::Recipient to = recipientOf(row);
    if (ChatRoads::stateOf(row) != kUnknown) {
        Message marked = row;
        if (!MessageDao::updateMessageAddOtherInfo(marked, QVariantMap{{kIsSucceed, kUnknown}}, marked.update_time()))
            qCWarning(lcData) << "chat: a message left waiting could not be marked not known";
        DataEngine::getInstance()->sendMessageToUI(marked, marked.mesSession_sess_id());
    }
    awaitingFinding()[sessionId].insert(id);
    // Sent in an earlier run or sign-in: when the row says.
    noteSentBefore(row);
    DataEngine::getInstance()->owedFindings()->owe(
        historyFindingKey(to.sessionId()), historyFinding(to),
        [id, sessionId](OwedFindings::Turn turn, const OwedFindings::Answer &answer) {
            if (turn != OwedFindings::Turn::Answered) {
                // Its sign-in ended, or its time ran out: the row stays not known, looked
                // for again when its chat opens.
                const bool ends = turn == OwedFindings::Turn::Dropped || turn == OwedFindings::Turn::Expired;
                if (ends)
                    stopAwaiting(sessionId, id);
                return ends;
            }
            const Findings::Found found = foundInHistory(id, answer);
            switch (found.verdict) {
            case Findings::Verdict::NotYet:
                return false;
            case Findings::Verdict::Made:
            case Findings::Verdict::NotMade: {
                CommandRoad::Outcome outcome;
                outcome.kind = found.verdict == Findings::Verdict::Made ? CommandRoad::Outcome::Done
                                                                        : CommandRoad::Outcome::Unreached;
                outcome.data = found.data;
                settleSent(id, outcome);
                break;
            }
            case Findings::Verdict::Untold:
            case Findings::Verdict::Overtaken:
                stopAwaiting(sessionId, id);
                break;
            }
            return true;
        },
        OwedFindings::deadlineIn(OwedFindings::kLifetimeMs));
}
} // namespace

bool ChatRoads::isBeingChecked(const QString &sessionId)
{
    return chatsBeingChecked().contains(sessionId);
}

bool ChatRoads::findOut(const Message &message)
{
    if (!message.isMine() || stateOf(message) != kUnknown)
        return false;
    if (!awaits(message))
        oweFindingOf(message);
    DataEngine::getInstance()->owedFindings()->tryNow(historyFindingKey(recipientOf(message).sessionId()));
    return true;
}

int ChatRoads::findOutRowsNotKnown()
{
    // Once a sign-in: a read of every own row.
    if (std::exchange(awaiting().storedRowsOwed, true))
        return 0;
    DataEngine *hub = DataEngine::getInstance();
    QSet<QString> chats;
    QList<Message> rows = MessageDao::ownRowsInState(hub->userId(), kUnknown);
    rows += MessageDao::ownRowsInState(hub->userId(), kWait);
    for (const Message &row : std::as_const(rows)) {
        if (isInFlight(row.mID().value_or(QString())) || awaits(row))
            continue;
        oweFindingOf(row);
        chats.insert(historyFindingKey(recipientOf(row).sessionId()));
    }
    if (chats.isEmpty())
        return 0;
    qCInfo(lcData) << "chat: own messages whose send is not known are looked for in" << chats.size() << "chats";
    // The server has just answered: each chat's history goes now.
    for (const QString &key : std::as_const(chats))
        hub->owedFindings()->tryNow(key);
    return int(chats.size());
}

int ChatRoads::settleStaleRows(const QList<Message> &rows)
{
    int owed = 0;
    for (const Message &message : rows) {
        // Cheap tests first: a long chat holds few rows of its own still waiting.
        const std::optional<QString> &info = message.otherInfo();
        if (!info || !message.isMine() || !(info->contains(kUnknown) || info->contains(kWait)))
            continue;
        const QString id = message.mID().value_or(QString());
        if (id.isEmpty() || isInFlight(id))
            continue;
        // A send that went without an answer in an earlier run, or may have gone just
        // before it ended: found out, never failed without a read.
        const QString state = stateOf(message);
        if ((state == kUnknown || state == kWait) && !awaits(message)) {
            oweFindingOf(message);
            ++owed;
        }
    }
    if (owed)
        qCInfo(lcData) << "chat:" << owed << "own messages of an earlier run are looked for in the history";
    return owed;
}

bool ChatRoads::signForOut(const QString &messageId)
{
    return CommandRoad::askedOut(signForSubject(messageId)).has_value();
}

bool ChatRoads::whenSignForEnds(const Message &notice, QObject *context, std::function<void()> ended)
{
    CommandRoad road = signFor(notice);
    if (!road.isOut())
        return false;
    // The same intent is out: this start sends nothing and follows it to its end.
    road.whenSettled(std::move(ended));
    road.start(context);
    return true;
}
