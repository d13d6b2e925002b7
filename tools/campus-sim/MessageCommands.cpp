// The campus server's chat messages: relaying, the echo account, receipts, history,
// signing for notices, and the sample university's conversations and sign-in pushes.

#include "MessageCommands.h"

#include "Post.h"
#include "SimSupport.h"

#include "base/StringPlugins.h"

#include <QDateTime>
#include <QTimer>

using SimText::now;
using SimText::str;

// Seeding runs in the body because it needs both m_data from the base class and the history list,
// which are constructed by then.
MessageCommands::MessageCommands(SampleData &data, Post &post, int echoDelayMs)
    : CommandArea(data, post), m_echoDelayMs(echoDelayMs)
{
    seedConversations();
}

MessageCommands::Reply MessageCommands::receipt(const Request &request, const Person *user)
{
    // Without "MSGS" the list is empty: nothing is acknowledged and the reply is still a success.
    const QStringList ids = request.data.value(QStringLiteral("MSGS")).toStringList();
    m_post.acknowledge(user->id, ids);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

// Checks the sender, completes the content, works out the receivers, keeps the record for history
// and only then delivers it. Each failure returns before keep, so a refused message leaves no
// trace in the history.
MessageCommands::Reply MessageCommands::sendMessage(const Request &request, const Person *user)
{
    // A message goes out in the name of the signed-in user only.
    if (str(request.data, "senderId") != user->id)
        return Reply::failure(3, QStringLiteral("发送人与登录用户不符"));
    // A copy, so request.data still holds waitSendId when keep needs it below.
    QVariantMap content = request.data;
    // The sender's own progress marks stay on the sender's device; the media fields
    // (the uploaded address in "text", "file", "filename", "length") go on as sent.
    for (const char *local : {"isSucceed", "waitSendId", "update_time"})
        content.remove(QLatin1String(local));
    // A received picture shows the address under "url".
    if (str(content, "mediaType") == QLatin1String("picture"))
        content.insert(QStringLiteral("url"), str(content, "text"));
    const QString type = str(content, "messageType");
    // One time serves the content, the record and the reply, so the sender's device and the
    // history agree on it.
    const QString sendTime = now();
    content.insert(QStringLiteral("sendTime"), sendTime);

    // May stay empty, as with a note to oneself; the message is then kept for history but
    // delivered to nobody.
    QStringList receivers;
    if (type == QLatin1String("p2p")) {
        const QString receiverId = str(content, "receiverId");
        if (!m_data.personById(receiverId))
            return Reply::failure(2, QStringLiteral("接收人不存在"));
        // A note to oneself is already on the sender's device.
        if (receiverId != user->id)
            receivers.append(receiverId);
    } else if (type == QLatin1String("p2g")) {
        // The group may be named in either field. With only receiverId "g7" sent, both fields
        // become "g7" below, so keep files the message under that group and the receivers see the
        // same id.
        QString groupId = str(content, "groupId");
        if (groupId.isEmpty())
            groupId = str(content, "receiverId");
        const SampleData::Group *group = m_data.groupById(groupId);
        if (!group)
            return Reply::failure(2, QStringLiteral("该群组不存在"));
        if (!group->members.contains(user->id))
            return Reply::failure(3, QStringLiteral("您不是该群组成员"));
        content.insert(QStringLiteral("groupId"), groupId);
        content.insert(QStringLiteral("receiverId"), groupId);
        content.insert(QStringLiteral("senderName"), user->name);
        content.insert(QStringLiteral("senderHeadImg"), m_data.headImageOf(*user));
        // The sender already holds its own copy.
        for (const QString &member : group->members)
            if (member != user->id)
                receivers.append(member);
    } else {
        return Reply::failure(2, QStringLiteral("不支持的消息类型"));
    }

    // The receivers see this id. The sender's device knows the message by its waitSendId, which
    // keep stores beside the record.
    const QString id = m_post.nextMessageId();
    const QVariantMap record{{QStringLiteral("id"), id},
                             {QStringLiteral("update_time"), sendTime},
                             {QStringLiteral("content"), content}};
    keep(record, str(request.data, "waitSendId"));
    // The echo account gets no delivery. In a p2p chat it answers later, in a group it stays
    // silent. The timer captures the content by value because this call has returned by the time
    // it fires, and with this as its context it is dropped if the object is destroyed first.
    for (const QString &receiver : receivers) {
        if (receiver != m_data.echoAccount())
            m_post.deliver(receiver, record);
        else if (type == QLatin1String("p2p"))
            QTimer::singleShot(m_echoDelayMs, this, [this, content] { echoBack(content); });
    }
    QVariantMap data;
    data.insert(QStringLiteral("result"), QStringLiteral("true"));
    data.insert(QStringLiteral("sendTime"), sendTime);
    return Reply::success(data);
}

// Returns one page in time order, oldest first. An empty timestamp gives the newest page; passing
// the oldest time already held gives the page before it.
MessageCommands::Reply MessageCommands::queryHisMessage(const Request &request, const Person *user)
{
    // Only one's own conversations: the history is asked for as its own user.
    if (str(request.data, "senderId") != user->id)
        return Reply::failure(3, QStringLiteral("无权查看该历史消息"));
    const QString other = str(request.data, "receiverId");
    const QString before = str(request.data, "timestamp");
    // Decides how the other id is read: with a group found, entries are matched by group,
    // otherwise as a conversation between two people.
    const SampleData::Group *group = m_data.groupById(other);
    if (group && !group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组成员"));
    // The history is kept in time order; the newest 20 before the time stamp go back.
    constexpr int kPage = 20;
    QList<QVariantMap> page;
    // Walks back from the newest entry and stops at a full page; prepending turns the order round
    // again. With 50 matching entries and no timestamp, the 31st to the 50th go back.
    for (int i = int(m_history.size()) - 1; i >= 0 && page.size() < kPage; --i) {
        const Kept &kept = m_history.at(i);
        // A two-person chat matches in both directions. The empty group keeps group messages out
        // of it.
        const bool ours = group ? kept.group == other
                                : kept.group.isEmpty()
                                      && ((kept.sender == user->id && kept.receiver == other)
                                          || (kept.sender == other && kept.receiver == user->id));
        // Times are compared as text, so all of them must share one format whose text order is the
        // time order. An entry at exactly the given time is left out.
        if (!ours || (!before.isEmpty() && str(kept.record, "update_time") >= before))
            continue;
        // A copy, so changing the id for this reader leaves the history as the other side needs
        // it.
        QVariantMap record = kept.record;
        // The sender's device keeps its own message under the id it made.
        if (kept.sender == user->id && !kept.senderCopyId.isEmpty())
            record.insert(QStringLiteral("id"), kept.senderCopyId);
        page.prepend(record);
    }
    QVariantList records;
    for (const QVariantMap &record : std::as_const(page))
        records.append(record);
    return Reply::success(QVariantMap{{QStringLiteral("msg"), records}});
}

// Knows only the codes that pushSignInMessages has collected, so a notice not yet pushed to anyone
// is answered with code 2. The signing itself is not stored, and signing twice gets the same
// reply.
MessageCommands::Reply MessageCommands::signMass(const Request &request, const Person *)
{
    if (!m_insCodes.contains(str(request.data, "massId")))
        return Reply::failure(2, QStringLiteral("该通知不存在"));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

// Sender, receiver and group are taken from the content, so these must be set before the call. The
// group stays empty for anything but p2g, which is how the readers of the history tell the two
// kinds apart.
void MessageCommands::keep(const QVariantMap &record, const QString &senderCopyId)
{
    const QVariantMap content = record.value(QStringLiteral("content")).toMap();
    Kept kept{record, str(content, "senderId"), str(content, "receiverId"), QString(), senderCopyId};
    if (str(content, "messageType") == QLatin1String("p2g"))
        kept.group = str(content, "groupId");
    // In time order, so a page is the last entries before a time.
    const QString time = str(record, "update_time");
    // Searches from the end, where a new message normally belongs. Equal times keep their order of
    // arrival: with 10, 20, 30 kept, another 20 goes in at index 2, after the first 20. The paging
    // relies on this order.
    int at = int(m_history.size());
    while (at > 0 && str(m_history.at(at - 1).record, "update_time") > time)
        --at;
    m_history.insert(at, kept);
}

void MessageCommands::seedConversations()
{
    for (const SampleData::Conversation &c : m_data.conversations()) {
        // A start that cannot be read as a date falls back to the present time.
        const QDateTime start = StringPlugins::dateFromString(c.start).value_or(QDateTime::currentDateTime());
        for (int i = 0; i < c.count; ++i) {
            // The last line comes from b, so that it reaches a.
            const bool fromB = (c.count - 1 - i) % 2 == 0;
            const QString time = DatePlugins::stringFromDateDB(start.addSecs(qint64(i) * 60 * c.stepMinutes));
            // The lines are used in turn and start over when count exceeds them; the check for an
            // empty list also prevents a division by zero in the modulo.
            const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("p2p")},
                                      {QStringLiteral("mediaType"), QStringLiteral("text")},
                                      {QStringLiteral("senderId"), fromB ? c.b : c.a},
                                      {QStringLiteral("receiverId"), fromB ? c.a : c.b},
                                      {QStringLiteral("text"), c.lines.isEmpty() ? QStringLiteral("你好") : c.lines.at(i % c.lines.size())},
                                      {QStringLiteral("sendTime"), time}};
            // pushLatestConversations recognises these records by the "conv_" prefix, so the two
            // must change together.
            keep(QVariantMap{{QStringLiteral("id"), QStringLiteral("conv_%1_%2_%3").arg(c.a, c.b).arg(i)},
                             {QStringLiteral("update_time"), time},
                             {QStringLiteral("content"), content}});
        }
    }
}

// Builds a fresh message with the direction reversed: the sender of the received one becomes the
// receiver. It is kept for history like any other, so both halves of the chat show there.
void MessageCommands::echoBack(const QVariantMap &received)
{
    const QString echoId = m_data.echoAccount();
    QVariantMap content;
    // Pictures and clips come back with the same address.
    for (const char *key : {"messageType", "mediaType", "text", "length", "url"})
        if (received.contains(QLatin1String(key)))
            content.insert(QLatin1String(key), received.value(QLatin1String(key)));
    const QString sendTime = now();
    content.insert(QStringLiteral("senderId"), echoId);
    content.insert(QStringLiteral("receiverId"), str(received, "senderId"));
    content.insert(QStringLiteral("sendTime"), sendTime);
    const QVariantMap record{{QStringLiteral("id"), m_post.nextMessageId()},
                             {QStringLiteral("update_time"), sendTime},
                             {QStringLiteral("content"), content}};
    keep(record);
    m_post.deliver(str(received, "senderId"), record);
}

void MessageCommands::pushSignInMessages(const Person &user)
{
    // Counts only the pushes that reach this user, starting over at each call; the first one for
    // user u5 is signin_u5_1.
    int n = 0;
    for (const SampleData::SignInPush &push : m_data.signInPushes()) {
        if (push.to != QLatin1String("*") && push.to != user.id)
            continue;
        // A user who switched an account's messages off gets none of its mass messages.
        if (push.to == QLatin1String("*") && !m_data.receivesMassFrom(user.id, str(push.content, "senderId")))
            continue;
        // A copy, because the sample's push may go to many users. Without the receiver set, keep
        // would not file it under this user and the history query would miss it.
        QVariantMap content = push.content;
        content.insert(QStringLiteral("receiverId"), user.id);
        const QString insCode = str(content, "insCode");
        // Each code is remembered once, however many users get the notice; signMass checks against
        // this list.
        if (!insCode.isEmpty() && !m_insCodes.contains(insCode))
            m_insCodes.append(insCode);
        // The time is the push's own, not that of the sign-in, so keep sorts it among older
        // messages.
        const QVariantMap record{{QStringLiteral("id"), QStringLiteral("signin_%1_%2").arg(user.id).arg(++n)},
                                 {QStringLiteral("update_time"), str(content, "sendTime")},
                                 {QStringLiteral("content"), content}};
        keep(record);
        m_post.deliver(user.id, record);
    }
}

// Sends only to the a side of a conversation. The record is already in the history, so it is
// delivered again under its old id without another keep.
void MessageCommands::pushLatestConversations(const Person &user)
{
    for (const SampleData::Conversation &c : m_data.conversations()) {
        if (!c.pushLatest || c.a != user.id)
            continue;
        // The history is in time order, so the first match from the end is the latest line from b.
        // The prefix check passes over messages sent since the server started.
        for (int i = int(m_history.size()) - 1; i >= 0; --i) {
            const Kept &kept = m_history.at(i);
            if (kept.group.isEmpty() && kept.receiver == c.a && kept.sender == c.b
                && str(kept.record, "id").startsWith(QLatin1String("conv_"))) {
                m_post.deliver(user.id, kept.record);
                break;
            }
        }
    }
}
