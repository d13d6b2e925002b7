// The campus server's group information and membership commands: what a member and
// a stranger learn of a group, applying to join it, and the invitations into groups
// with their acceptance.

#include "GroupCommands.h"

#include "Post.h"
#include "SimSupport.h"

#include <algorithm>

using SimText::jsonText;
using SimText::str;

namespace {
// Goes out with code 2 wherever a group id is not found, except in acceptJoinGrpRequest, which has
// its own wording.
const QString kNoGroup = QStringLiteral("该群组不存在");
const QString kNotMember = QStringLiteral("您不是该群组成员");
} // namespace

// The id is tried as a group first and as an organisation unit only after that, so a group wins if
// both share an id. A unit answers anybody; a group answers its members only, and then user must
// not be null.
GroupCommands::Reply GroupCommands::queryGroupInfo(const Request &request, const Person *user)
{
    const QString groupId = str(request.data, "groupId");
    const SampleData::Group *group = m_data.groupById(groupId);
    if (!group) {
        // An organisation unit's group chat: everybody sees the unit in the directory
        // and may read it. Nobody made it (the university keeps it) and it has no labels.
        const SampleData::Unit *unit = m_data.unitById(groupId);
        if (!unit)
            return Reply::failure(2, kNoGroup);
        // A unit's reply carries no groupType key, unlike a group's. The count goes out as text:
        // 12 people become "12".
        const QVariantMap info{{QStringLiteral("groupId"), unit->id},
                               {QStringLiteral("groupName"), unit->name},
                               {QStringLiteral("createUser"), QString()},
                               {QStringLiteral("groupTags"), QString()},
                               {QStringLiteral("memberCount"), QString::number(m_data.unitPeople(*unit).size())}};
        return Reply::success(QVariantMap{{QStringLiteral("group"), info}});
    }
    // Existence is checked before membership, so a stranger gets code 3 for a real group and code
    // 2 for an unknown id.
    if (!group->members.contains(user->id))
        return Reply::failure(3, kNotMember);
    const QVariantMap info{{QStringLiteral("groupId"), group->id},
                           {QStringLiteral("groupName"), group->name},
                           {QStringLiteral("groupType"), group->type},
                           {QStringLiteral("createUser"), group->creator},
                           {QStringLiteral("groupTags"), SampleData::groupTagsText(*group)},
                           {QStringLiteral("memberCount"), QString::number(group->members.size())}};
    return Reply::success(QVariantMap{{QStringLiteral("group"), info}});
}

// The person is left unnamed because no membership check is made. Units are not looked up here, so
// a unit's id gets code 2 although queryGroupInfo would answer it.
GroupCommands::Reply GroupCommands::queryStrangeGrpInfo(const Request &request, const Person *)
{
    // What anybody may learn of a group: its name, labels and managers.
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, kNoGroup);
    const QVariantMap userGroup{{QStringLiteral("groupId"), group->id},
                                {QStringLiteral("groupName"), group->name},
                                {QStringLiteral("groupType"), group->type},
                                {QStringLiteral("groupTags"), SampleData::groupTagsText(*group)},
                                {QStringLiteral("headImg"), SampleData::headImagePath(group->id)}};
    QVariantList members;
    // A manager without a person record is left out, so the list may be shorter than the group's
    // managers, or empty, and the reply is still a success.
    for (const QString &id : m_data.groupAdmins(*group)) {
        if (const Person *admin = m_data.personById(id))
            members.append(QVariantMap{{QStringLiteral("memberId"), admin->id},
                                       {QStringLiteral("headImg"), m_data.headImageOf(*admin)},
                                       {QStringLiteral("memberName"), admin->name}});
    }
    return Reply::success(QVariantMap{{QStringLiteral("userGroup"), userGroup}, {QStringLiteral("members"), members}});
}

// The group must exist, must not be of type "3" and must not have the user as a member yet. The
// application is only noted and passed to the managers; nobody is added to the group here.
GroupCommands::Reply GroupCommands::applyToJoinGrp(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, kNoGroup);
    if (group->type == QLatin1String("3"))
        return Reply::failure(3, QStringLiteral("讨论组不接受入群申请"));
    if (group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您已是该群组成员"));
    // The order is group, then applicant, and both are compared. One person can therefore apply to
    // two groups, and each application is noted separately.
    const QPair<QString, QString> application{group->id, user->id};
    // While the pair is in the list, applying again gets the same success reply but sends the
    // managers nothing new.
    if (!m_applications.contains(application)) {
        m_applications.append(application);
        // The managers decide: each gets the applicant's person record with the group.
        QVariantMap detail = m_data.personRecord(*user);
        // Added on top of the person record, so a field of the same name in that record would be
        // replaced.
        detail.insert(QStringLiteral("groupId"), group->id);
        detail.insert(QStringLiteral("groupName"), group->name);
        // Both values go into one arg call, which fills the places in a single pass; a user name
        // containing "%2" stays as typed.
        const QString text = QStringLiteral("%1申请加入群组“%2”").arg(user->name, group->name);
        const QString detailText = jsonText(detail);
        // The detail text is the same for all managers, but commandRecord runs for each one,
        // because the record carries its own id and receiver. Managers without a person record are
        // skipped, so no record is kept waiting for them.
        for (const QString &manager : m_data.groupAdmins(*group))
            if (m_data.personById(manager))
                m_post.deliver(manager, m_post.commandRecord(manager, user->id, QStringLiteral("applyToJoinGrp"), detailText, text));
    }
    qCInfo(lcSim) << user->id << "applies to join" << group->id;
    // Nothing changed in the applicant's directory yet: the whole of it, at its version.
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                      {QStringLiteral("txl"), m_data.directoryDelta(user->id, QString())}});
}

// Works only on what pushInvitationsAtSignIn has put into m_pendingInvitations; an invitation that
// was never pushed is answered with code 3.
GroupCommands::Reply GroupCommands::acceptJoinGrpRequest(const Request &request, const Person *user)
{
    const QString groupId = str(request.data, "groupId");
    const QString inviter = str(request.data, "inviteUserId");
    // All three ids must match, so a user cannot accept an invitation meant for somebody else by
    // naming its group and inviter.
    const auto it = std::find_if(m_pendingInvitations.begin(), m_pendingInvitations.end(),
                                 [&](const SampleData::Invitation &i) {
                                     return i.group == groupId && i.inviter == inviter && i.invitee == user->id;
                                 });
    if (it == m_pendingInvitations.end())
        return Reply::failure(3, QStringLiteral("没有该入群邀请"));
    // The invitation is used up before the group is checked. If the group is gone, this call
    // answers code 2 and a second try finds no invitation and answers code 3. The iterator must
    // not be used after this line.
    m_pendingInvitations.erase(it);
    if (!m_data.groupById(groupId))
        return Reply::failure(2, QStringLiteral("群组不存在！"));
    m_data.addGroupMembers(groupId, {user->id});
    qCInfo(lcSim) << user->id << "accepted the invitation of" << inviter << "into" << groupId;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

// Goes through the sample's invitations at each sign-in, notes those still open for this user and
// sends each as a sendJoinGrpRequest command.
void GroupCommands::pushInvitationsAtSignIn(const Person &user)
{
    for (const SampleData::Invitation &invitation : m_data.invitations()) {
        const SampleData::Group *group = m_data.groupById(invitation.group);
        const Person *inviter = m_data.personById(invitation.inviter);
        // The null checks stand before group->members, which would otherwise be read through a
        // null pointer. Someone who is already a member is not invited again.
        if (invitation.invitee != user.id || !group || !inviter || group->members.contains(user.id))
            continue;
        // Noted as well as sent, because acceptJoinGrpRequest looks for the entry here.
        m_pendingInvitations.append(invitation);
        // userId and userName are the inviter's, while headImg is the group's picture, not the
        // inviter's.
        const QVariantMap detail{{QStringLiteral("groupId"), group->id},
                                 {QStringLiteral("groupName"), group->name},
                                 {QStringLiteral("userId"), inviter->id},
                                 {QStringLiteral("userName"), inviter->name},
                                 {QStringLiteral("headImg"), SampleData::headImagePath(group->id)}};
        const QString detailText
            = jsonText(detail);
        const QVariantMap record
            = m_post.commandRecord(user.id, inviter->id, QStringLiteral("sendJoinGrpRequest"), detailText,
                            QStringLiteral("%1邀请您加入群组“%2”").arg(inviter->name, group->name));
        m_post.deliver(user.id, record);
    }
}
