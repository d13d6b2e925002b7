#include "data/store/ChatSessions.h"

#include "base/Clock.h"
#include "data/store/ContactDao.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "data/store/SessionIds.h"
#include "data/store/StoreLog.h"
#include "data/store/StoreUser.h"

#include <QHash>
#include <QMutex>

#include <atomic>

namespace {
// The sessions whose chat is on show, by user and session id, each with the number of
// its chats on show. The intake asks for every record it takes in: while no chat is on
// show it learns so without the lock.
struct ChatsOnShow
{
    QMutex mutex;
    QHash<QString, int> shown;
    std::atomic<int> count{0};
};

ChatsOnShow &chatsOnShow()
{
    static ChatsOnShow chats;
    return chats;
}

QString onShowKey(const QString &sessionId)
{
    return StoreUser::userId() + QChar(0x1f) + sessionId;
}
} // namespace

ChatSessions::Heading ChatSessions::headingOf(const Contact &row)
{
    Heading heading;
    heading.title = row.mNAME();
    heading.picture = row.mHEAD_IMG();
    if (SessionIds::isUserMadeGroup(row.mID().value_or(QString())) && row.mIS_ACTIVATED() == QStringLiteral("0"))
        heading.isremind = QStringLiteral("0");
    return heading;
}

ChatSessions::Heading ChatSessions::headingOf(const PublicAccount &account)
{
    Heading heading;
    heading.title = account.appName();
    heading.picture = account.headImg();
    return heading;
}

std::optional<MessageSession> ChatSessions::open(const ChatTarget &target)
{
    const QString sessionId = target.sessionId();
    if (sessionId.isEmpty())
        return std::nullopt;
    if (std::optional<MessageSession> stored = MessageSessionDao::queryMsgSessionById(sessionId))
        return stored;
    if (target.kind() == ChatTarget::Kind::Session || target.rowKey().isEmpty() || target.id().isEmpty())
        return std::nullopt;

    Heading heading;
    if (target.kind() == ChatTarget::Kind::Account) {
        if (const std::optional<PublicAccount> account = PublicAccountDao::queryForId(target.rowKey()))
            heading = headingOf(*account);
    } else if (const std::optional<Contact> row = ContactDao::getContactByPKId(target.rowKey())) {
        heading = headingOf(*row);
    }
    MessageSession session;
    session.initWithData(sessionId, target.sessionType(), target.id(), heading.title.value_or(QString()), QString(),
                         heading.picture.value_or(QString()), heading.isremind, Clock::now(), std::nullopt);
    // Nothing is unread in a session opened by the user; the initialiser's 1 would count
    // in the tab badge for a session the list does not show.
    session.setBadgeNumber(0);
    if (MessageSessionDao::insertMessageSession2DB(session))
        return session;
    // A message taken in meanwhile may have made the row: that one is the session.
    if (std::optional<MessageSession> stored = MessageSessionDao::queryMsgSessionById(sessionId))
        return stored;
    qCWarning(lcStore) << "chat: the new session row could not be stored";
    return session;
}

bool ChatSessions::loadFollowingGroupNames(const std::function<bool()> &load, QStringList *retitled)
{
    retitled->clear();
    const QHash<QString, ContactDao::GroupChat> before = ContactDao::liveGroupsWithChats();
    if (!load())
        return false;
    const QHash<QString, ContactDao::GroupChat> after = ContactDao::liveGroupsWithChats();
    QList<std::pair<QString, ContactDao::GroupChat>> renamed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const ContactDao::GroupChat &now = it.value();
        const auto was = before.constFind(it.key());
        if ((was == before.cend() || was->name != now.name) && now.name && now.title != now.name)
            renamed.append({it.key(), now});
    }
    if (renamed.isEmpty())
        return true;
    // All or none; the rows are stored whichever: a write refused right after them leaves
    // the chats as they were.
    IntakeTransaction all;
    if (!all.isOpen())
        return true;
    for (const auto &[groupId, chat] : std::as_const(renamed)) {
        if (!MessageSessionDao::retitleSession(chat.sessionId, *chat.name))
            return true;
    }
    if (all.commit()) {
        for (const auto &group : std::as_const(renamed))
            retitled->append(group.first);
    }
    return true;
}

QString ChatSessions::beginShowing(const QString &sessionId)
{
    ChatsOnShow &chats = chatsOnShow();
    const QString mark = onShowKey(sessionId);
    {
        const QMutexLocker lock(&chats.mutex);
        ++chats.shown[mark];
        ++chats.count;
    }
    IntakeTransaction frame;
    if (!frame.isOpen() || !MessageSessionDao::clearSessionBadge(sessionId) || !frame.commit())
        qCWarning(lcStore) << "chat: the count of the chat on show could not be cleared";
    return mark;
}

void ChatSessions::endShowing(const QString &mark)
{
    ChatsOnShow &chats = chatsOnShow();
    const QMutexLocker lock(&chats.mutex);
    const auto found = chats.shown.find(mark);
    if (found == chats.shown.end())
        return;
    if (--found.value() == 0)
        chats.shown.erase(found);
    --chats.count;
}

bool ChatSessions::isShown(const QString &sessionId)
{
    ChatsOnShow &chats = chatsOnShow();
    if (chats.count.load() == 0)
        return false;
    const QMutexLocker lock(&chats.mutex);
    return chats.shown.contains(onShowKey(sessionId));
}
