#include "data/roads/FriendRoads.h"

#include "base/BroadcastNames.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/TabRefresh.h"
#include "data/roads/PublicRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/ContactDao.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/Message.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/ORMRecord.h"
#include "data/store/SessionIds.h"

namespace {
QString textAt(const QVariantMap &map, const char *key)
{
    return DateBaseHelper::textOf(map.value(QLatin1String(key))).value_or(QString());
}

// What ties requests together: the group for invitations, the person otherwise.
const char *groupingKey(const QString &sessionId)
{
    return sessionId == SessionIds::invitations() ? "groupId" : "userId";
}

// The inbox's session row from the requests it still holds.
bool summarise(const QString &sessionId, const QList<Message> &left)
{
    if (left.isEmpty())
        return MessageSessionDao::deleteMessageSession(sessionId);
    const Message &oldest = left.first();
    const QString text = oldest.text().value_or(QString());
    if (sessionId == SessionIds::invitations())
        return MessageSessionDao::setSessionSummary(sessionId, int(left.size()), text, std::nullopt, std::nullopt);
    const QVariantMap detail = FriendRoads::requestDetail(oldest).value_or(QVariantMap());
    const QString title = (sessionId == SessionIds::friendRequests() ? QStringLiteral("好友验证：")
                                                                                      : QStringLiteral("入群申请："))
                          + textAt(detail, "userName");
    return MessageSessionDao::setSessionSummary(sessionId, int(left.size()), text, textAt(detail, "headImg"), title);
}
} // namespace

CommandRoad FriendRoads::endFriendship(const QString &friendId)
{
    CommandRoad road(QStringLiteral("delFriend"), {{QStringLiteral("friend_id"), friendId}});
    road.oneAtATime()
        .findingOutInDirectory([friendId] { return !ContactDao::friendRow(friendId); })
        .succeedsWhen(CommandRoad::hasData)
        .keeping([friendId](const CommandRoad::Outcome &) {
            MessageSessionDao::deleteMessageSession(SessionIds::ofPerson(friendId));
            TabRefresh::setNeeded(true);
            return true;
        })
        .refreshingDirectory();
    return road;
}

std::optional<QVariantMap> FriendRoads::requestDetail(const Message &request)
{
    const QVariant detail = request.getValue(QStringLiteral("detail"));
    if (!detail.isValid() || detail.isNull())
        return std::nullopt;
    if (DateBaseHelper::isObject(detail))
        return DateBaseHelper::objectOf(detail);
    return ORMRecord::parseJsonObject(DateBaseHelper::textOf(detail).value_or(QString()));
}

std::optional<CommandRoad> FriendRoads::accept(const Message &request)
{
    const QString sessionId = request.mesSession_sess_id().value_or(QString());
    const QVariantMap detail = requestDetail(request).value_or(QVariantMap());
    std::optional<CommandRoad> road;
    const QString userId = textAt(detail, "userId");
    const QString groupId = textAt(detail, "groupId");
    // What shows in the directory once it is done: the new friend, or the new member.
    std::function<bool()> made;
    if (sessionId == SessionIds::friendRequests()) {
        road.emplace(QStringLiteral("addFriend"), QVariantMap{{QStringLiteral("friend_id"), userId}});
        road->succeedsWhen(CommandRoad::hasResult);
        made = [userId] { return ContactDao::friendRow(userId).has_value(); };
    } else if (sessionId == SessionIds::invitations()) {
        road.emplace(QStringLiteral("acceptJoinGrpRequest"),
                     QVariantMap{{QStringLiteral("groupId"), groupId}, {QStringLiteral("inviteUserId"), userId}});
        const QString me = DataEngine::getInstance()->userId();
        made = [groupId, me] { return ContactDao::isLiveMemberOf(groupId, me); };
    } else if (sessionId == SessionIds::applications()) {
        road.emplace(QStringLiteral("acceptJoinGrp"),
                     QVariantMap{{QStringLiteral("groupId"), groupId}, {QStringLiteral("memberId"), userId}});
        made = [groupId, userId] { return ContactDao::isLiveMemberOf(groupId, userId); };
    } else {
        return std::nullopt;
    }
    // A request the store could not let go of stays listed (logged); the server has
    // dealt with it either way.
    road->oneAtATime()
        .findingOutInDirectory(std::move(made))
        .keeping(
            [request](const CommandRoad::Outcome &) {
                dropRequest(request);
                return true;
            },
            CommandRoad::When::Answered)
        .refreshingDirectory()
        // Every inbox screen of the session lets the request go (an inbox opened again
        // while it was out still offers it).
        .announcing([sessionId] { emit SettledChanges::instance().inboxChanged(sessionId); });
    return road;
}

bool FriendRoads::dropRequest(const Message &handled)
{
    const QString sessionId = handled.mesSession_sess_id().value_or(QString());
    if (!SessionIds::isInbox(sessionId))
        return false;
    DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    if (!db || !db->beginTransaction())
        return false;
    // The handled request goes, and with it every other one of the same person or
    // group. A request without a readable detail, or with an empty key, matches none.
    const char *key = groupingKey(sessionId);
    const std::optional<QVariantMap> detail = requestDetail(handled);
    const QString value = detail ? textAt(*detail, key) : QString();
    bool ok = MessageDao::deleteMessageById(handled.mID().value_or(QString()));
    QList<Message> left;
    for (const Message &row : MessageDao::queryMessageBySessionId(sessionId)) {
        const std::optional<QVariantMap> rowDetail = requestDetail(row);
        if (!value.isEmpty() && rowDetail && textAt(*rowDetail, key) == value)
            ok = MessageDao::deleteMessageById(row.mID().value_or(QString())) && ok;
        else
            left.append(row);
    }
    // The count is what is left in the store, so it cannot drift from the rows.
    ok = summarise(sessionId, left) && ok;
    if (!(ok ? db->commit() : db->rollback()) || !ok) {
        qCWarning(lcData) << "inbox: the handled request could not be taken out of the store";
        return false;
    }
    NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
    return true;
}

CommandRoad FriendRoads::scan(const QString &ticket)
{
    // The ticket is only passed on to the server; it is never opened as an address.
    CommandRoad road(QStringLiteral("scan"), {{QStringLiteral("ticket"), ticket},
                                             {QStringLiteral("senderId"), DataEngine::getInstance()->userId()}});
    // A code may make a friend or a member of a group: an outcome that is not known owes
    // the directory a refresh.
    road.oneAtATime().changingDirectory().succeedsWhen(CommandRoad::hasData);
    road.keeping([](const CommandRoad::Outcome &answer) {
        const QString event = answer.data.toMap().value(QStringLiteral("event")).toString();
        // Nothing waits for these: the alert is already up, and a failure is silent.
        if (event == QLatin1String("subscribeApp"))
            PublicRoads::refreshApps({{QStringLiteral("1"), QStringLiteral("1")}}, PublicRoads::Stamp::None).start();
        else if (event == QLatin1String("joinGroup") || event == QLatin1String("becomeFriend"))
            DataEngine::getInstance()->getContactFromService(std::nullopt, std::nullopt,
                                                             DirectorySync::Apply::InReply);
        return true;
    });
    return road;
}

CommandRoad FriendRoads::sendRequest(const QString &userId, const QString &note)
{
    CommandRoad road(QStringLiteral("sendFriendReq"),
                     {{QStringLiteral("receiverId"), userId}, {QStringLiteral("validateMsg"), note}});
    // Sent when the data holds "result", whatever its value.
    road.oneAtATime().succeedsWhen(CommandRoad::hasResult);
    return road;
}

CommandRoad FriendRoads::validateFaceCode(const QString &number)
{
    // Sent as typed, even empty: the server judges the code.
    CommandRoad road(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), number}});
    road.oneAtATime();
    return road;
}
