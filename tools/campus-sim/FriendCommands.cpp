// The campus server's people and friends: looking people up, friend requests,
// face-to-face codes and scanned QR tickets.

#include "FriendCommands.h"

#include "CampusSim.h"
#include "Post.h"
#include "SimSupport.h"

#include "base/Clock.h"

#include <QRandomGenerator>

#include <algorithm>

using SimText::jsonText;
using SimText::str;

// Looks people up and makes or ends friendships in the shared sample data, telling the other side
// through the post. A friendship comes about in three ways: a request recorded by
// requestFriendship() and later accepted with addFriend(), a six-digit code from
// createFriendNumber() that another user enters in validateFriendNumber(), or a scanned personal
// ticket, which befriends at once. Pending requests, live codes and the times of wrong codes are
// kept in this object's memory and end with it. scan() and validateFriendNumber() report a bad
// ticket or code inside a successful reply, so their callers must read the event or result field.
FriendCommands::FriendCommands(SampleData &data, Post &post)
    : CommandArea(data, post)
{
}

FriendCommands::Reply FriendCommands::queryUserInfo(const Request &request, const Person *user)
{
    const Person *person = m_data.personById(str(request.data, "query_user_id"));
    if (!person)
        return Reply::failure(2, QStringLiteral("该用户不存在"));
    // The record is this reply's own map, so the fields added below do not reach the stored
    // person.
    QVariantMap record = m_data.userRecord(*person);
    const QString state = person->profile.value(QStringLiteral("linkInfoState")).toString();
    // The choice itself goes to whoever asks, even when the phone number and e-mail address it
    // governs are withheld.
    if (!state.isEmpty())
        record.insert(QStringLiteral("linkInfoState"), state);
    // The phone number and e-mail address go only to whom the person lets see them.
    if (mayViewLinkInfo(*person, *user)) {
        // An empty value is left out, so a viewer cannot tell from the reply whether a field is
        // unset or hidden.
        for (const char *key : {"phone", "email"}) {
            const QString value = person->profile.value(QLatin1String(key)).toString();
            if (!value.isEmpty())
                record.insert(QLatin1String(key), value);
        }
    }
    return Reply::success(QVariantMap{{QStringLiteral("user"), record}});
}

FriendCommands::Reply FriendCommands::findUser(const Request &request, const Person *)
{
    // The keyword as typed: a number must match whole, a name may hold it anywhere.
    QVariantList users;
    // Finding nobody is not a failure: the reply then carries an empty list.
    for (const Person *p : m_data.findPeople(str(request.data, "keyword"), kFindUserLimit))
        users.append(m_data.personRecord(*p));
    return Reply::success(QVariantMap{{QStringLiteral("users"), users}});
}

FriendCommands::Reply FriendCommands::scan(const Request &request, const Person *user)
{
    // Only the signed-in user scans for themselves.
    if (str(request.data, "senderId") != user->id)
        return Reply::failure(3, QStringLiteral("无权代他人扫描"));
    const QString ticket = str(request.data, "ticket");
    // The event tells the outcome: "failed" for a ticket that cannot be used, "success" when the
    // relation already existed and nothing changed, and a name such as "becomeFriend" when this
    // scan made it.
    const auto answer = [](const char *event, const QString &detail) {
        return Reply::success(QVariantMap{{QStringLiteral("event"), QLatin1String(event)},
                                          {QStringLiteral("detail"), detail}});
    };
    // Each ticket maker, given an empty id, yields just the fixed text before the id, and whatever
    // follows that text in a scanned ticket is taken as the id. This holds only while the makers
    // put the id last.
    const QString userPrefix = CampusSim::qrTicketOf(QString());
    const QString groupPrefix = CampusSim::groupTicketOf(QString());
    const QString appPrefix = CampusSim::appTicketOf(QString());
    if (ticket.startsWith(userPrefix)) {
        const Person *other = m_data.personById(ticket.mid(userPrefix.size()));
        if (!other)
            return answer("failed", QStringLiteral("该用户不存在"));
        if (other->id == user->id)
            return answer("failed", QStringLiteral("不能添加自己为好友"));
        // addFriends() both tests and changes: false means the two were friends already, so no
        // separate areFriends() call is needed.
        if (!m_data.addFriends(user->id, other->id))
            return answer("success", QStringLiteral("你和%1已经是好友").arg(other->name));
        return answer("becomeFriend", QStringLiteral("已添加%1为好友").arg(other->name));
    }
    if (ticket.startsWith(groupPrefix)) {
        const SampleData::Group *group = m_data.groupById(ticket.mid(groupPrefix.size()));
        if (!group)
            return answer("failed", QStringLiteral("该群组不存在"));
        // The name is copied before the member list changes, so the answers below do not read it
        // through the pointer afterwards.
        const QString name = group->name;
        // Just one id is offered, so an empty list of added members means that the user was in the
        // group before.
        if (m_data.addGroupMembers(group->id, {user->id}).isEmpty())
            return answer("success", QStringLiteral("您已是群组%1的成员").arg(name));
        return answer("joinGroup", QStringLiteral("已加入群组%1").arg(name));
    }
    if (ticket.startsWith(appPrefix)) {
        const QVariantMap app = m_data.appById(ticket.mid(appPrefix.size()));
        if (app.isEmpty())
            return answer("failed", QStringLiteral("该应用不存在"));
        const QString name = str(app, "appName");
        if (!m_data.subscribeApp(user->id, str(app, "appId")))
            return answer("success", QStringLiteral("您已订阅%1").arg(name));
        return answer("subscribeApp", QStringLiteral("已订阅%1").arg(name));
    }
    return answer("failed", QStringLiteral("无法识别的二维码"));
}

FriendCommands::Reply FriendCommands::createFriendNumber(const Request &, const Person *user)
{
    // One reading of the clock serves both the clearing of old codes and the new code's end, so
    // the two cannot disagree.
    const QDateTime now = Clock::now();
    // A user holds one code at a time; codes that stopped counting are forgotten.
    for (auto it = m_friendCodes.begin(); it != m_friendCodes.end();) {
        // erase() returns the next entry, so the iterator is advanced only when nothing was
        // removed.
        if (it.value().first == user->id || it.value().second <= now)
            it = m_friendCodes.erase(it);
        else
            ++it;
    }
    QString code;
    // The number lies between 0 and 999999 and is padded with zeros, so 42 becomes "000042".
    // Drawing again while the code is taken matters because inserting an existing key would
    // replace the other user's entry.
    do
        code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    while (m_friendCodes.contains(code));
    // The end time itself no longer counts: a code made at 12:00:00 works until just before
    // 12:05:00.
    m_friendCodes.insert(code, {user->id, now.addSecs(kFriendCodeSeconds)});
    return Reply::success(QVariantMap{{QStringLiteral("number"), code}});
}

FriendCommands::Reply FriendCommands::validateFriendNumber(const Request &request, const Person *user)
{
    const QDateTime now = Clock::now();
    const auto answer = [](bool made, const QString &text) {
        return Reply::success(QVariantMap{{QStringLiteral("result"), made ? QStringLiteral("true") : QStringLiteral("false")},
                                          {QStringLiteral("resultInfo"), text}});
    };
    // Codes are six digits: guessing is held to a few tries in the code's lifetime.
    QList<QDateTime> &wrong = m_wrongFriendCodes[user->id];
    // Wrong tries older than the window are dropped first. One made at 12:00:00 stops counting at
    // 12:05:00, which frees a place for another try.
    wrong.erase(std::remove_if(wrong.begin(), wrong.end(),
                               [&now](const QDateTime &t) { return t.secsTo(now) >= kFriendCodeSeconds; }),
                wrong.end());
    // This comes before the lookup, so after five recent wrong codes even a right one is refused.
    // The refused try is not recorded and so does not lengthen the wait.
    if (wrong.size() >= kWrongFriendCodes)
        return answer(false, QStringLiteral("验证码错误次数过多，请稍后再试"));
    const auto it = m_friendCodes.constFind(str(request.data, "number"));
    // The end time is tested here as well because old codes are cleared only when somebody creates
    // a new one.
    if (it == m_friendCodes.cend() || it.value().second <= now) {
        wrong.append(now);
        return answer(false, QStringLiteral("验证码错误或已过期"));
    }
    const Person *other = m_data.personById(it.value().first);
    if (!other)
        return answer(false, QStringLiteral("验证码错误或已过期"));
    // Entering one's own code, or that of an existing friend, is refused without being counted as
    // a wrong code.
    if (other->id == user->id)
        return answer(false, QStringLiteral("不能添加自己为好友"));
    if (!m_data.addFriends(user->id, other->id))
        return answer(false, QStringLiteral("你和%1已经是好友").arg(other->name));
    const QString sendTime = now.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    // The pairs run (user, other) and then (other, user), so each of the two receives a record
    // that names the opposite person in its text and detail.
    for (const auto &[to, from] : {std::pair<const Person *, const Person *>{user, other}, {other, user}}) {
        const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("cmd")},
                                  {QStringLiteral("mediaType"), QStringLiteral("text")},
                                  {QStringLiteral("senderId"), QStringLiteral("system")},
                                  {QStringLiteral("receiverId"), to->id},
                                  {QStringLiteral("businessId"), QStringLiteral("becomeFriend")},
                                  {QStringLiteral("text"), QStringLiteral("你和%1已成为好友").arg(from->name)},
                                  {QStringLiteral("detail"), from->id},
                                  {QStringLiteral("sendTime"), sendTime}};
        m_post.deliver(to->id, QVariantMap{{QStringLiteral("id"), m_post.nextMessageId()},
                                    {QStringLiteral("update_time"), sendTime},
                                    {QStringLiteral("content"), content}});
    }
    qCInfo(lcSim) << user->id << "and" << other->id << "became friends face to face";
    return answer(true, QStringLiteral("已添加%1为好友").arg(other->name));
}

bool FriendCommands::mayViewLinkInfo(const Person &person, const Person &viewer) const
{
    if (person.id == viewer.id)
        return true;
    const QString state = person.profile.value(QStringLiteral("linkInfoState")).toString();
    if (state.isEmpty())
        return true; // never chosen: shown, as before the choice existed
    // "1" opens the details to friends, "2" to people in a common group and "3" to both. Any other
    // non-empty value leaves them to the person alone. With "2", a friend who shares no group sees
    // nothing.
    const bool toFriends = state == QLatin1String("1") || state == QLatin1String("3");
    const bool toGroups = state == QLatin1String("2") || state == QLatin1String("3");
    return (toFriends && m_data.areFriends(person.id, viewer.id)) || (toGroups && m_data.shareGroup(person.id, viewer.id));
}

void FriendCommands::requestFriendship(const Person &from, const Person &to, const QString &note)
{
    // The entry is directed, from asker to asked, and addFriend() refuses an acceptance that has
    // no such entry.
    m_friendRequests.append({from.id, to.id});
    m_post.deliverCommand(to.id, from.id, QStringLiteral("friendValidate"), note, jsonText(m_data.personRecord(from)));
}

FriendCommands::Reply FriendCommands::sendFriendReq(const Request &request, const Person *user)
{
    const Person *receiver = m_data.personById(str(request.data, "receiverId"));
    if (!receiver)
        return Reply::failure(2, QStringLiteral("该用户不存在"));
    if (receiver->id == user->id)
        return Reply::failure(3, QStringLiteral("不能添加自己为好友！"));
    // The receiver's range names the kinds of users who may ask: "T" staff, "S" students.
    const QString range = receiver->profile.value(QStringLiteral("friendRange")).toString();
    // Any type other than "T" is treated as a student. A range of "TS" admits both kinds, "T" only
    // staff, and an empty range refuses everybody.
    const QString letter = user->type == QLatin1String("T") ? QStringLiteral("T") : QStringLiteral("S");
    if (!range.contains(letter))
        return Reply::failure(3, QStringLiteral("对方暂未打开好友添加功能！"));
    if (m_data.areFriends(user->id, receiver->id))
        return Reply::failure(2, QStringLiteral("对方已经是您的好友"));
    requestFriendship(*user, *receiver, str(request.data, "validateMsg"));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

FriendCommands::Reply FriendCommands::addFriend(const Request &request, const Person *user)
{
    const QString requester = str(request.data, "friend_id");
    // The direction matters: the requester must have asked this user. Someone who sent a request
    // cannot accept it in the other's place.
    const auto from = [&](const PendingFriend &p) { return p.from == requester && p.to == user->id; };
    // Only a person who asked may be made a friend.
    if (std::none_of(m_friendRequests.cbegin(), m_friendRequests.cend(), from))
        return Reply::failure(2, QStringLiteral("没有该好友请求"));
    // All matching entries go, because requestFriendship() does not look for duplicates. Two
    // requests from one person are thus settled by a single acceptance.
    m_friendRequests.erase(std::remove_if(m_friendRequests.begin(), m_friendRequests.end(), from),
                           m_friendRequests.end());
    const Person *other = m_data.personById(requester);
    if (!other)
        return Reply::failure(2, QStringLiteral("该用户不存在"));
    // The result is not needed: if the two became friends by code or scan in the meantime, the
    // acceptance still succeeds and the requester is still told.
    m_data.addFriends(user->id, other->id);
    m_post.deliverCommand(other->id, QStringLiteral("system"), QStringLiteral("becomeFriend"),
                   QStringLiteral("%1已同意您的好友请求").arg(user->name), user->id);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

FriendCommands::Reply FriendCommands::delFriend(const Request &request, const Person *user)
{
    const QString otherId = str(request.data, "friend_id");
    // The removal doubles as the check, so the other person is notified only when a friendship
    // really ended.
    if (!m_data.removeFriends(user->id, otherId))
        return Reply::failure(2, QStringLiteral("对方不是您的好友"));
    m_post.deliverCommand(otherId, QStringLiteral("system"), QStringLiteral("endFriendship"),
                   QStringLiteral("%1解除了与您的好友关系").arg(user->name), user->id);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}
