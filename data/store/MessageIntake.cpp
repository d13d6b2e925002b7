#include "data/store/MessageIntake.h"

#include "base/BroadcastNames.h"
#include "base/NotificationCenter.h"
#include "base/ObjectFormat.h"
#include "data/store/ChatSessions.h"
#include "data/store/ContactDao.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "data/store/SessionIds.h"
#include "data/store/StoreLog.h"
#include "data/store/StoreUser.h"

#include <QScopeGuard>

namespace {
const QString kMultimediaText = QStringLiteral("{多媒体消息}");
// The mute flag of a session whose messages are announced.
const QString kAnnounced = QStringLiteral("1");
const QString kGroupSenders = QStringLiteral("grupContacts");
const QString kFriendValidate = QStringLiteral("friendValidate");
const QString kJoinInvite = QStringLiteral("sendJoinGrpRequest");
const QString kJoinApply = QStringLiteral("applyToJoinGrp");

// The message of a record's content in its session, which keeps the session's mute
// flag among its extra fields.
Message messageIn(QVariantMap content, const QVariant &isremind, const std::optional<QString> &id,
                  const std::optional<QDateTime> &time, const QString &sessionId)
{
    content.insert(QStringLiteral("isremind"), isremind);
    Message message;
    message.initWithData(content, id, time, sessionId);
    return message;
}

QString userId()
{
    return StoreUser::userId();
}

bool sentBy(const QVariantMap &content, const QString &user)
{
    const std::optional<QString> sender = DateBaseHelper::textAt(content, u"senderId");
    return sender && *sender == user;
}

bool sentByUser(const QVariantMap &content)
{
    return sentBy(content, userId());
}

// The "detail" of a command message parsed as a JSON object; empty when it is not one.
QVariantMap commandDetail(const QVariantMap &content)
{
    const QVariant detail = content.value(QStringLiteral("detail"));
    if (DateBaseHelper::isObject(detail))
        return DateBaseHelper::objectOf(detail);
    return ORMRecord::parseJsonObject(DateBaseHelper::textOf(detail).value_or(QString())).value_or(QVariantMap());
}

// The group a group message belongs to: the receiver when the user sent it, else "groupId".
std::optional<QString> groupIdOf(const QVariantMap &content, bool fromUser)
{
    return fromUser ? DateBaseHelper::textAt(content, u"receiverId") : DateBaseHelper::textAt(content, u"groupId");
}

std::optional<QString> groupIdOf(const QVariantMap &content)
{
    return groupIdOf(content, sentByUser(content));
}

// What the intake has read and written on this thread's connection: the sessions as it
// last wrote them and the directory rows it looked up by id, so that the records of one
// conversation read each once, within a payload and from one payload to the next. It
// holds while no frame's writes were undone, no row was changed on the connection but
// by the intake's own writes (which are counted in), and, from one transaction to the
// next, no other connection committed to the file (its data version stays the same).
struct IntakeMemo
{
    std::weak_ptr<SqliteDatabase> db;
    quint64 epoch = 0;  // of the transaction it was last checked in
    quint64 undone = 0; // IntakeTransaction::undoneCount() when filled
    qint64 changes = -1;
    std::optional<qint64> version; // the file's data version when filled
    int readers = 0; // records being taken in now
    QHash<QString, MessageSession> sessions;
    QHash<QString, std::optional<Contact>> contacts;
};
thread_local IntakeMemo t_memo;
// Beyond this many sessions or directory rows the memo starts again, so that it stays small.
constexpr qsizetype kMemoLimit = 4096;

// Opens the memo for one record's intake on db, inside the intake's transaction; it is
// used until the guard ends.
auto memoFor(const DateBaseHelper::Database &db)
{
    const quint64 epoch = IntakeTransaction::epoch();
    bool valid = t_memo.db.lock() == db && t_memo.undone == IntakeTransaction::undoneCount()
                 && t_memo.changes == db->totalChanges() && t_memo.sessions.size() < kMemoLimit
                 && t_memo.contacts.size() < kMemoLimit;
    // Once per transaction: what another connection committed since shows in the version.
    if (valid && t_memo.epoch != epoch)
        valid = t_memo.version && t_memo.version == db->dataVersion();
    if (!valid) {
        t_memo.sessions.clear();
        t_memo.contacts.clear();
        t_memo.db = db;
        t_memo.undone = IntakeTransaction::undoneCount();
        t_memo.changes = db->totalChanges();
        t_memo.version = db->dataVersion();
    }
    t_memo.epoch = epoch;
    ++t_memo.readers;
    return qScopeGuard([] { --t_memo.readers; });
}

// The session rows the intake changed in the transaction open on this thread and has
// not written yet, newer than the memo's and the table's. A record undone takes its
// change back; a write of them that is undone brings them back.
thread_local QHash<QString, MessageSession> t_pending;

// The session as the record before this one on this thread left it, when it has not
// been written yet.
std::optional<MessageSession> pendingSession(const QString &sessionId)
{
    const auto found = t_pending.constFind(sessionId);
    return found != t_pending.cend() ? std::optional(found.value()) : std::nullopt;
}

// Keeps the session's new row for the commit, for as long as the record's frame stays.
void keepPending(const QString &sessionId, MessageSession session)
{
    if (t_pending.isEmpty())
        IntakeTransaction::beforeCommit([] { return MessageIntake::writePendingSessions(); });
    std::optional<MessageSession> before;
    if (const auto kept = t_pending.find(sessionId); kept != t_pending.end())
        before = std::exchange(kept.value(), std::move(session));
    else
        t_pending.insert(sessionId, std::move(session));
    IntakeTransaction::whenUndone([sessionId, before = std::move(before)] {
        if (before)
            t_pending.insert(sessionId, *before);
        else
            t_pending.remove(sessionId);
    });
}

std::optional<Contact> contactById(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    if (t_memo.readers == 0)
        return ContactDao::getContactById(*id);
    auto found = t_memo.contacts.constFind(*id);
    if (found == t_memo.contacts.cend())
        found = t_memo.contacts.insert(*id, ContactDao::getContactById(*id));
    return found.value();
}

bool isPresentText(const QVariant &value)
{
    const std::optional<QString> text = DateBaseHelper::textOf(value);
    return text && !text->isEmpty();
}
}

// ---- records ----

bool MessageIntake::prepareIntake()
{
    const Database db = openDateBase();
    return db && MessageSessionDao::checkTableCreatedInDb(db.get()) && MessageDao::checkTableCreatedInDb(db.get())
           && ContactDao::checkTableCreatedInDb(db.get());
}

std::optional<Message> MessageIntake::updateDBWithSQLiteStatement(const QVariantMap &record)
{
    return updateDBWithSQLiteStatement(record, false);
}

std::optional<Message> MessageIntake::updateDBWithSQLiteStatement(const QVariantMap &record, bool skipIfStored)
{
    IntakeTransaction transaction;
    const Taken taken = takeIn(record, skipIfStored);
    if (taken.outcome != Taken::Stored || !transaction.commit())
        return std::nullopt;
    return taken.message;
}

MessageIntake::Incoming MessageIntake::readIncoming(const QVariantMap &record, const QString &userId)
{
    Incoming incoming;
    incoming.id = textAt(record, u"id");
    incoming.content = objectOf(record.value(QStringLiteral("content")));
    // An empty id would make every later record with an empty id look stored.
    if (!incoming.id || incoming.id->isEmpty())
        incoming.fault = incoming.id ? "an empty id" : "no id";
    else if (!textAt(incoming.content, u"messageType"))
        incoming.fault = "no message type"; // it belongs to no conversation
    if (incoming.fault)
        return incoming;
    incoming.sessionId = generateSessionId(incoming.content, userId);
    incoming.time = wireDateOf(record.value(QStringLiteral("update_time")));
    incoming.message = messageIn(incoming.content, kAnnounced, incoming.id, incoming.time, incoming.sessionId);
    incoming.messageRow = MessageDao::boundRow(incoming.message);
    incoming.businessId = textAt(incoming.content, u"businessId");
    incoming.change = sessionChangeOf(incoming.content, userId);
    return incoming;
}

QList<MessageIntake::Incoming> MessageIntake::readIncoming(const QVariantList &records, const QString &userId)
{
    QList<Incoming> list;
    list.reserve(records.size());
    for (const QVariant &record : records)
        list.append(readIncoming(record.toMap(), userId));
    return list;
}

MessageIntake::Taken MessageIntake::takeIn(const QVariantMap &record, bool skipIfStored,
                                           const std::function<bool(const Message &)> &dispatch)
{
    const Incoming incoming = readIncoming(record, userId());
    Taken taken = takeIn(incoming, skipIfStored, dispatch);
    if ((taken.outcome == Taken::Stored || taken.outcome == Taken::Refused) && !taken.message)
        taken.message = incoming.message;
    return taken;
}

MessageIntake::Taken MessageIntake::takeIn(const Incoming &record, bool skipIfStored,
                                           const std::function<bool(const Message &)> &dispatch,
                                           DispatchWrites writes)
{
    Taken taken;
    taken.id = record.id;
    if (record.fault) {
        taken.fault = record.fault;
        taken.outcome = Taken::Malformed;
        return taken;
    }

    // The session row and the message row are written together: a message that
    // cannot be stored leaves the session as it was, so the record can come again
    // without counting twice. The session row waits for the commit (keepPending), so
    // the message row is the one write of a record whose dispatch writes nothing.
    const bool oneWrite = !dispatch || writes == DispatchWrites::Never;
    IntakeTransaction frame(oneWrite ? IntakeTransaction::Holds::OneStatement : IntakeTransaction::Holds::Writes);
    if (!frame.isOpen())
        return taken;
    Database db = openDateBase();
    if (!db)
        return taken;
    MessageSessionDao::checkTableCreatedInDb(db.get());
    MessageDao::checkTableCreatedInDb(db.get());
    // With skipIfStored a stored id shows when its row is written (and is left alone):
    // the session's change is kept only once the message row is in.
    const auto memo = memoFor(db);
    const QString &sessionId = record.sessionId;
    const QVariantMap &content = record.content;
    std::optional<MessageSession> session = pendingSession(sessionId);
    if (!session) {
        const auto written = t_memo.sessions.constFind(sessionId);
        if (written != t_memo.sessions.cend())
            session = written.value();
        else
            session = MessageSessionDao::storedSession(sessionId);
    }
    if (session) {
        // The row shows the newest message of its conversation as the server dates them,
        // in whatever order messages come (a check-in after push, records the server hands
        // back after a full disk): one the server dated a stored message after leaves the
        // row's text and time. The row's own time may be the device's (a rename, a new
        // chat, a message of the user's still waiting), and is no bar.
        const std::optional<QDateTime> &time = record.change.time;
        const std::optional<QDateTime> shown = session->update_time();
        const bool newest = time ? !MessageDao::hasServerDatedAfter(db.get(), sessionId, *time)
                                 : !shown || !shown->isValid();
        applyChange(record.change, *session, newest);
    } else {
        session = createSessionFromMessage(content);
        if (!session) {
            taken.outcome = skipIfStored && MessageDao::isExistMessageById(*taken.id) ? Taken::AlreadyStored
                                                                                      : Taken::NoSession;
            return taken;
        }
    }
    addGroupContact(*session, content);

    // The message keeps the session's mute flag among its extra fields.
    if (session->isremind() != kAnnounced)
        taken.message = messageIn(content, bindText(session->isremind()), taken.id, record.time, sessionId);
    const Message &message = taken.message ? *taken.message : record.message;
    // Posted once committed, on this thread: an observer here may read the store at once.
    IntakeTransaction::whenCommitted(
        [] { NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention); });
    if (oneWrite && dispatch && !dispatch(message)) {
        taken.outcome = Taken::Refused;
        return taken;
    }
    std::optional<BoundValues> remadeRow;
    if (taken.message)
        remadeRow = MessageDao::boundRow(*taken.message);
    const BoundValues &row = remadeRow ? *remadeRow : record.messageRow;
    const std::optional<bool> written = skipIfStored ? MessageDao::writeNewMessageRow(db.get(), row)
                                                     : std::optional(MessageDao::writeMessageRow(db.get(), row));
    if (!written.value_or(false)) {
        if (written)
            taken.outcome = Taken::AlreadyStored;
        else
            qCWarning(lcStore) << "message record could not be stored";
        taken.message.reset();
        return taken;
    }
    session->setRowDigest(0);
    keepPending(sessionId, std::move(*session));
    t_memo.changes = db->totalChanges();
    if (!oneWrite && !dispatch(message)) {
        taken.outcome = Taken::Refused;
        return taken;
    }
    if (!frame.commit()) {
        taken.message.reset();
        return taken;
    }
    taken.outcome = Taken::Stored;
    taken.businessId = record.businessId;
    return taken;
}

std::optional<Message> MessageIntake::storeHistoryRecord(const QVariantMap &record, const QString &sessionId)
{
    const QVariantMap content = objectOf(record.value(QStringLiteral("content")));
    const std::optional<QString> messageId = textAt(record, u"id");
    if (!messageId || messageId->isEmpty() || !textAt(content, u"messageType"))
        return std::nullopt;
    // A reply names its records' conversation itself: a record of another one is not
    // put into this session's list (nor anywhere else).
    if (generateSessionId(content) != sessionId)
        return std::nullopt;

    // The test for a stored id and the store happen in one intake frame, as the push
    // intake's do, so a record that also comes by push is stored once.
    IntakeTransaction frame;
    if (!frame.isOpen())
        return std::nullopt;
    Database db = openDateBase();
    if (!db)
        return std::nullopt;
    MessageSessionDao::checkTableCreatedInDb(db.get());
    MessageDao::checkTableCreatedInDb(db.get());
    if (MessageDao::isExistMessageById(*messageId))
        return std::nullopt;
    std::optional<MessageSession> session = MessageSessionDao::queryForId(sessionId);
    if (!session)
        return std::nullopt;
    const std::optional<QString> sendersBefore = session->otherInfo();
    addGroupContact(*session, content);
    const Message message = messageIn(content, bindText(session->isremind()), messageId,
                                      wireDateOf(record.value(QStringLiteral("update_time"))), sessionId);
    const bool sessionOk =
        session->otherInfo() == sendersBefore || MessageSessionDao::writeSessionRow(db.get(), *session);
    if (!sessionOk || !MessageDao::writeMessageRow(db.get(), message) || !frame.commit()) {
        qCWarning(lcStore) << "history record could not be stored";
        return std::nullopt;
    }
    return message;
}

QString MessageIntake::generateSessionId(const QVariantMap &content)
{
    return generateSessionId(content, userId());
}

QString MessageIntake::generateSessionId(const QVariantMap &content, const QString &userId)
{
    const std::optional<QString> type = textAt(content, u"messageType");
    if (type == QStringLiteral("p2p") || type == QStringLiteral("p2g"))
        return SessionIds::of(type, getOppositeId(content, userId));
    return SessionIds::ofCommand(type, textAt(content, u"businessId"));
}

std::optional<QString> MessageIntake::getOppositeId(const QVariantMap &content)
{
    return getOppositeId(content, userId());
}

std::optional<QString> MessageIntake::getOppositeId(const QVariantMap &content, const QString &me)
{
    const std::optional<QString> type = textAt(content, u"messageType");
    if (type == QStringLiteral("p2g"))
        return textAt(content, u"groupId");
    if (type == QStringLiteral("p2p")) {
        if (textAt(content, u"senderId") == me)
            return textAt(content, u"receiverId");
        if (textAt(content, u"receiverId") == me)
            return textAt(content, u"senderId");
        return textAt(content, u"receiverId");
    }
    return type;
}

std::optional<MessageSession> MessageIntake::createSessionFromMessage(const QVariantMap &content)
{
    const std::optional<QString> type = textAt(content, u"messageType");
    const std::optional<QString> business = textAt(content, u"businessId");
    std::optional<QString> opposite = getOppositeId(content);
    qCDebug(lcStore).noquote() << "new session row: XXXXXXXXXXXXXXX" << opposite.value_or(QStringLiteral("(null)"));
    qCDebug(lcStore).noquote() << QStringLiteral("消息类型：%1  businessID:%2")
                                      .arg(type.value_or(QStringLiteral("(null)")),
                                           business.value_or(QStringLiteral("(null)")));

    std::optional<QString> title = QString();
    std::optional<QString> picture = QString();
    std::optional<QString> isremind = QStringLiteral("1");
    std::optional<QString> sessionType = type;
    QVariantMap extras;

    if (type == QStringLiteral("p2p")) {
        // The conversation is named after the other party, also when the user's own
        // message opens it.
        const std::optional<QString> party = opposite;
        std::optional<ChatSessions::Heading> heading;
        if (party && party->startsWith(QLatin1String("PUB"))) {
            qCDebug(lcStore) << "公众号消息";
            if (const std::optional<PublicAccount> account = PublicAccountDao::queryForId(*party)) {
                heading = ChatSessions::headingOf(*account);
            } else {
                title = QStringLiteral("陌生公众号消息");
                extras.insert(QStringLiteral("stranger"), QStringLiteral("1"));
            }
        } else if (const std::optional<Contact> person = contactById(party)) {
            heading = ChatSessions::headingOf(*person);
        } else {
            title = QStringLiteral("陌生人消息");
            extras.insert(QStringLiteral("stranger"), QStringLiteral("1"));
        }
        if (heading) {
            title = heading->title;
            picture = heading->picture;
            isremind = heading->isremind;
        }
    } else if (type == QStringLiteral("p2g")) {
        const std::optional<QString> groupId = groupIdOf(content);
        const std::optional<Contact> group = contactById(groupId);
        if (!group)
            return std::nullopt; // a group that is not in the local directory: "陌生群组", no session
        const ChatSessions::Heading heading = ChatSessions::headingOf(*group);
        title = heading.title;
        picture = heading.picture;
        isremind = heading.isremind;
        opposite = groupId;
    } else if (type == QStringLiteral("cmd")) {
        const QVariantMap detail = commandDetail(content);
        const QString name = textAt(detail, u"userName").value_or(QString());
        picture = textAt(detail, u"headImg");
        if (business == kFriendValidate) {
            title = QStringLiteral("好友验证：") + name;
            sessionType = business;
        } else if (business == kJoinInvite) {
            title = QStringLiteral("入群邀请");
            sessionType = business;
        } else if (business == kJoinApply) {
            title = QStringLiteral("入群申请：") + name;
            sessionType = business;
        } else {
            title = QStringLiteral("系统消息");
        }
    }

    const std::optional<QString> text =
        textAt(content, u"mediaType") == QStringLiteral("text") ? textAt(content, u"text") : kMultimediaText;
    const std::optional<QDateTime> time = wireDateOf(content.value(QStringLiteral("sendTime")));

    MessageSession session;
    session.initWithData(generateSessionId(content), sessionType, opposite, title, text, picture, isremind, time,
                         extras);
    // The user's own message leaves nothing unread, nor one the user sees come in.
    if (sentByUser(content) || ChatSessions::isShown(session.sess_id().value_or(QString())))
        session.setBadgeNumber(0);
    return session;
}

MessageIntake::SessionChange MessageIntake::sessionChangeOf(const QVariantMap &content, const QString &userId)
{
    SessionChange change;
    change.fromUser = sentBy(content, userId);
    const std::optional<QString> type = textAt(content, u"messageType");
    if (type == QStringLiteral("cmd")) {
        const QVariantMap detail = commandDetail(content);
        const QString name = textAt(detail, u"userName").value_or(QString());
        const std::optional<QString> business = textAt(content, u"businessId");
        change.command = true;
        change.picture = textAt(detail, u"headImg");
        change.text = textAt(content, u"text");
        if (business == kFriendValidate)
            change.title = QStringLiteral("好友验证:") + name;
        else if (business == kJoinApply)
            change.title = QStringLiteral("入群申请：") + name;
    } else if (textAt(content, u"mediaType") == QStringLiteral("text")) {
        change.text = textAt(content, u"text");
        if (type == QStringLiteral("p2p")) {
            // The picture of the other party, also when the user's own message comes in.
            change.party = SessionChange::Party::Person;
            change.partyId = getOppositeId(content, userId);
        } else if (type == QStringLiteral("p2g")) {
            change.party = SessionChange::Party::Group;
            change.partyId = groupIdOf(content, change.fromUser);
        }
    } else {
        change.text = kMultimediaText;
    }
    const QVariant sendTime = content.value(QStringLiteral("sendTime"));
    change.time = sendTime.isValid() ? wireDateOf(sendTime) : wireDateOf(content.value(QStringLiteral("update_time")));
    return change;
}

void MessageIntake::applyChange(const SessionChange &change, MessageSession &session, bool newest)
{
    // A message of the chat on show is read as it comes.
    if (!change.fromUser && !ChatSessions::isShown(session.sess_id().value_or(QString())))
        session.setBadgeNumber(session.badgeNumber() + 1);
    // An older message than the row shows leaves its text and time, and an inbox's face.
    if (newest)
        session.setText(change.text);
    if (change.command) {
        if (newest) {
            session.setSessionPic(change.picture);
            if (change.title)
                session.setTitle(change.title);
        }
    } else if (change.party == SessionChange::Party::Person) {
        qCDebug(lcStore) << "*********p2p更新文字信息等*********";
        if (const std::optional<Contact> person = contactById(change.partyId))
            session.setSessionPic(person->mHEAD_IMG());
    } else if (change.party == SessionChange::Party::Group) {
        qCDebug(lcStore) << "*********p2g更新文字信息等*********";
        if (const std::optional<Contact> group = contactById(change.partyId)) {
            session.setSessionPic(group->mHEAD_IMG());
            session.setTitle(group->mNAME());
            if (group->mIS_ACTIVATED() == QStringLiteral("0")) {
                qCDebug(lcStore) << "设置了session.isremind消息免打扰";
                session.setIsremind(QStringLiteral("0"));
            }
        }
    }
    if (newest)
        session.setUpdate_time(change.time);
}

void MessageIntake::addGroupContact(MessageSession &session, const QVariantMap &messageMap)
{
    if (session.sessionType() != QStringLiteral("p2g"))
        return;
    QVariant stored = session.getValue(kGroupSenders);
    QVariantMap cache = isObject(stored) ? objectOf(stored) : QVariantMap();
    if (!stored.isValid())
        session.putValue(cache, kGroupSenders);

    const std::optional<QString> sender = textAt(messageMap, u"senderId");
    const std::optional<QString> groupId = textAt(messageMap, u"groupId");
    if (!sender || sentByUser(messageMap) || !groupId || cache.contains(*sender))
        return;

    QVariantMap entry;
    const QVariant name = messageMap.value(QStringLiteral("senderName"));
    const QVariant head = messageMap.value(QStringLiteral("senderHeadImg"));
    if (isPresentText(name) && isPresentText(head)) {
        entry = {{QStringLiteral("senderName"), *textOf(name)}, {QStringLiteral("senderHeadImg"), *textOf(head)}};
    } else {
        const QString memberKey = ObjectFormat::format(QStringLiteral("%@_%@_%@"), {userId(), *sender, *groupId});
        const std::optional<Contact> member = ContactDao::getContactByPKId(memberKey);
        if (!member)
            return;
        entry = {{QStringLiteral("senderName"), bindText(member->mNAME())},
                 {QStringLiteral("senderHeadImg"), bindText(member->mHEAD_IMG())}};
    }
    cache.insert(*sender, entry);
    session.putValue(cache, kGroupSenders);
}

// ---- the kept session rows ----

bool MessageIntake::writePendingSessions()
{
    if (t_pending.isEmpty())
        return true;
    const Database db = openDateBase();
    if (!db)
        return false;
    const qint64 changesBefore = db->totalChanges();
    for (const MessageSession &session : std::as_const(t_pending))
        if (!MessageSessionDao::writeSessionRow(db.get(), session)) {
            qCWarning(lcStore) << "message session could not be stored";
            return false;
        }
    // The memo learns the rows as written, as it does the intake's other writes.
    if (t_memo.db.lock() == db && t_memo.changes == changesBefore) {
        for (auto it = t_pending.cbegin(); it != t_pending.cend(); ++it)
            t_memo.sessions.insert(it.key(), it.value());
        t_memo.changes = db->totalChanges();
    }
    IntakeTransaction::whenUndone([written = std::exchange(t_pending, {})] { t_pending = written; });
    return true;
}
