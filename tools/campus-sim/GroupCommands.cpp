// The campus server's groups: making them, their members, their QR code, finding
// them, their labels and the changes their creator or members make, and the managers'
// answer to an application.

#include "GroupCommands.h"

#include "CampusFiles.h"
#include "CampusSim.h"
#include "Post.h"
#include "SimSupport.h"

using SimText::jsonText;
using SimText::now;
using SimText::str;

// Creates, finds and changes groups in the shared sample data and pushes command records to the
// people a change concerns. Commands that change an existing group look it up, check that the
// requester is its creator, member or manager, and only then touch the data. The requester learns
// the outcome from the reply, so the notices for a rename, new picture, departure or dissolution
// go to the other members. Joining by application takes two steps that share m_applications:
// applyToGroup() must have recorded the pair before acceptJoinGrp() will add the applicant.
GroupCommands::GroupCommands(SampleData &data, Post &post, CampusServerDouble &server, CampusFiles &files)
    : CommandArea(data, post), m_server(server), m_files(files)
{
}

GroupCommands::Reply GroupCommands::getJoinGrpQrCode(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    // Members invite with the group's code; nobody else is handed it.
    if (!group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组成员"));
    // The path depends only on the group's id, so repeated requests for one group name the same
    // picture.
    const QString path = QStringLiteral("/qrcode/%1.png").arg(group->id);
    // The picture must be in place before its path is handed out. Its ticket comes from the same
    // groupTicketOf() from which FriendCommands::scan() takes its group prefix, so scanning it
    // leads to joining this group.
    if (!m_files.serveQrCode(path, CampusSim::groupTicketOf(group->id)))
        return Reply::failure(2, QStringLiteral("二维码生成失败"));
    return Reply::success(
        QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}, {QStringLiteral("qrCodeSrc"), path}});
}

QStringList GroupCommands::idsOf(const QString &userIds)
{
    QStringList ids;
    // Skipping empty parts handles the trailing comma, but a part of spaces only becomes empty
    // after trimming and needs the test below. For example, "a, ,b,a," gives "a" and "b".
    for (const QString &part : userIds.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString id = part.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

GroupCommands::Reply GroupCommands::createGrp(const Request &request, const Person *user)
{
    // Type "1" has rules of its own and leaves here. Of the remaining values only "3" makes a
    // discussion group; anything else, a missing type included, makes an ordinary one.
    if (str(request.data, "groupType") == QLatin1String("1"))
        return createOrdinaryGroup(request, user);
    // An ordinary group, or with "groupType" "3" a discussion group, of the requester
    // and the people named; ids that name nobody (a unit's id, say) are left out.
    const bool discussion = str(request.data, "groupType") == QLatin1String("3");
    // The requester must stay first: the notices further down skip the first entry to leave the
    // requester out, and a made-up group name begins with it.
    QStringList members{user->id};
    // idsOf() has already removed repeats, so the membership test serves to keep out the
    // requester's own id when the request names it too.
    for (const QString &id : idsOf(str(request.data, "userIds")))
        if (m_data.personById(id) && !members.contains(id))
            members.append(id);
    // The count is taken after unknown ids were dropped, so a request that names only units or the
    // requester is refused here.
    if (members.size() < 2)
        return Reply::failure(2, QStringLiteral("群组至少需要一位其他成员"));
    QStringList names, qps;
    // At most three members lend their names. The lookup is used without a null check because each
    // id is either the requester's own or was found by personById() above.
    for (const QString &id : members.mid(0, 3)) {
        const Person *p = m_data.personById(id);
        names.append(p->name);
        qps.append(p->qp);
    }
    // A name of blanks counts as none and is replaced by the joined names: with members A, B, C
    // and D the group is called "A、B、C".
    QString name = str(request.data, "groupName").trimmed();
    if (name.isEmpty())
        name = names.join(QStringLiteral("、"));
    // The second argument is joined from the same first three members even when the request
    // supplied a name, so it need not correspond to that name.
    const QString groupId = m_data.addGroup(name, qps.join(QString()),
                                            discussion ? QStringLiteral("Chat") : QStringLiteral("Group"), user->id,
                                            members);
    qCInfo(lcSim) << (discussion ? "discussion group" : "group") << groupId << "of" << members.size()
                  << "members made by" << user->id;
    if (discussion) {
        // The other members learn of it by a command record, on which their
        // application refreshes its directory; the requester has the reply.
        const QString sendTime = now();
        // Starting from the second entry leaves out the requester, who founded the group and
        // stands first. Each record takes its own message id, while all share one send time.
        for (const QString &memberId : members.mid(1)) {
            const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("cmd")},
                                      {QStringLiteral("mediaType"), QStringLiteral("text")},
                                      {QStringLiteral("senderId"), user->id},
                                      {QStringLiteral("receiverId"), memberId},
                                      {QStringLiteral("businessId"), QStringLiteral("createGrp")},
                                      {QStringLiteral("detail"), groupId},
                                      {QStringLiteral("text"),
                                       QStringLiteral("%1邀请你加入了讨论组“%2”").arg(user->name, name)},
                                      {QStringLiteral("sendTime"), sendTime}};
            m_post.deliver(memberId, QVariantMap{{QStringLiteral("id"), m_post.nextMessageId()},
                                          {QStringLiteral("update_time"), sendTime},
                                          {QStringLiteral("content"), content}});
        }
    }
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                      {QStringLiteral("groupId"), groupId}});
}

QStringList GroupCommands::groupLabelIdsOf(const QString &groupTags) const
{
    QStringList ids;
    // Ids that are not labels are dropped silently and the rest keep their order: if 99 is no
    // label, "7,99,3" gives "7" and "3".
    for (const QString &id : idsOf(groupTags))
        if (m_data.isGroupLabelId(id))
            ids.append(id);
    return ids;
}

GroupCommands::Reply GroupCommands::createOrdinaryGroup(const Request &request, const Person *user)
{
    // The requester founds it and is its creator; the people named join it, even none.
    const QString name = str(request.data, "groupName");
    // Trimming serves only the test for blankness. The name is stored as typed, unlike in
    // createGrp(), which trims it.
    if (name.trimmed().isEmpty())
        return Reply::failure(2, QStringLiteral("请输入群名称"));
    // The parent is checked completely before the group is added, so a refusal leaves no half-made
    // group behind.
    const QString parentId = str(request.data, "toMountGroupId");
    if (!parentId.isEmpty()) {
        // A parent of another kind, such as a discussion group of kind "Chat", gets the same
        // answer as one that does not exist.
        const SampleData::Group *parent = m_data.groupById(parentId);
        if (!parent || parent->kind != QLatin1String("Group"))
            return Reply::failure(2, QStringLiteral("上级群不存在"));
        if (!parent->members.contains(user->id))
            return Reply::failure(3, QStringLiteral("只能挂靠到您所在的群"));
    }
    // There is no minimum size here: with nobody valid named, the group starts with its creator
    // alone.
    QStringList members{user->id};
    for (const QString &id : idsOf(str(request.data, "userIds")))
        if (m_data.personById(id) && !members.contains(id))
            members.append(id);
    const QString groupId = m_data.addGroup(name, QString(), QStringLiteral("Group"), user->id, members);
    // Labels and parent can be set only now, because both calls need the id that addGroup()
    // returned. Labels are set even when the list is empty, the parent only when one was named.
    m_data.setGroupTags(groupId, groupLabelIdsOf(str(request.data, "groupTags")));
    if (!parentId.isEmpty())
        m_data.setGroupParent(groupId, parentId);
    qCInfo(lcSim) << "group" << groupId << "of" << members.size() << "members made by" << user->id;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                      {QStringLiteral("groupId"), groupId}});
}

GroupCommands::Reply GroupCommands::modifyGroupTags(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    // Membership is not enough for labels: another member is refused just as a stranger is.
    if (group->creator != user->id)
        return Reply::failure(3, QStringLiteral("只有群主可以修改群标签"));
    // A text that names no known label is not refused; it reaches setGroupTags() as an empty list.
    m_data.setGroupTags(group->id, groupLabelIdsOf(str(request.data, "groupTags")));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

GroupCommands::Reply GroupCommands::addGrpMember(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    // Any member may bring in others, not only the creator.
    if (!group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组成员"));
    // Members already there, the requester among them, and ids of nobody are skipped.
    const QStringList added = m_data.addGroupMembers(group->id, idsOf(str(request.data, "userIds")));
    // The number added appears only in the log. The reply is the same when nobody new was added.
    qCInfo(lcSim) << added.size() << "members added to" << group->id << "by" << user->id;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

GroupCommands::Reply GroupCommands::searchGrp(const Request &request, const Person *)
{
    // The flags tell a real number from a missing or malformed one, since toInt() returns 0 for
    // both "0" and text that is no number.
    bool pageOk = false, sizeOk = false;
    const int pageNo = str(request.data, "pageNo").toInt(&pageOk);
    const int pageSize = str(request.data, "pageSize").toInt(&sizeOk);
    // Pages count from 1, and a page holds at most 100 groups. The later arithmetic relies on both
    // values being positive.
    if (!pageOk || !sizeOk || pageNo < 1 || pageSize < 1 || pageSize > 100)
        return Reply::failure(2, QStringLiteral("分页参数不正确"));
    QStringList types;
    for (const QString &type : str(request.data, "groupType").split(QLatin1Char(','), Qt::SkipEmptyParts))
        types.append(type.trimmed());
    const QList<const SampleData::Group *> found = m_data.searchGroups(types, str(request.data, "groupName"));
    QVariantList grps;
    // The conversion comes before the multiplication so that the product is computed in the wider
    // type where qsizetype has 64 bits: page 30000001 of 100 starts at 3000000000, beyond a 32-bit
    // int. Page 3 of 20 starts at index 40 and ends with 59.
    const qsizetype first = qsizetype(pageNo - 1) * pageSize;
    // A page past the last match skips the loop and yields an empty list in a successful reply,
    // which tells a caller to stop paging.
    for (qsizetype i = first; i < found.size() && i < first + pageSize; ++i)
        grps.append(m_data.groupRecord(*found[i]));
    return Reply::success(QVariantMap{{QStringLiteral("grps"), grps}});
}

void GroupCommands::tellGroupMembers(const QStringList &memberIds, const QString &senderId, const QString &business,
                                 const QString &detail, const QString &text)
{
    // The time is read once so that all recipients get the same send time for one change; the
    // message id is taken anew for each record.
    const QString sendTime = now();
    for (const QString &memberId : memberIds) {
        const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("cmd")},
                                  {QStringLiteral("mediaType"), QStringLiteral("text")},
                                  {QStringLiteral("senderId"), senderId},
                                  {QStringLiteral("receiverId"), memberId},
                                  {QStringLiteral("businessId"), business},
                                  {QStringLiteral("detail"), detail},
                                  {QStringLiteral("text"), text},
                                  {QStringLiteral("sendTime"), sendTime}};
        m_post.deliver(memberId, QVariantMap{{QStringLiteral("id"), m_post.nextMessageId()},
                                      {QStringLiteral("update_time"), sendTime},
                                      {QStringLiteral("content"), content}});
    }
}

GroupCommands::Reply GroupCommands::updateGrpName(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (group->creator != user->id)
        return Reply::failure(3, QStringLiteral("只有群主可以修改群组名称"));
    const QString name = str(request.data, "groupName");
    if (name.trimmed().isEmpty())
        return Reply::failure(2, QStringLiteral("群组名称不能为空"));
    // The id is copied before the group changes, and so are the members. The copy of the list also
    // allows the requester to be removed without touching the group's own members.
    const QString groupId = group->id;
    QStringList others = group->members;
    others.removeAll(user->id);
    m_data.renameGroup(groupId, name);
    // The other members' devices retitle the chat and fetch the new rows; the
    // requester has the reply.
    tellGroupMembers(others, user->id, QStringLiteral("updateGrpName"), QStringLiteral(",%1,%2").arg(groupId, name),
                     QStringLiteral("%1将群组名称改为“%2”").arg(user->name, name));
    qCInfo(lcSim) << "group" << groupId << "renamed by" << user->id;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

GroupCommands::Reply GroupCommands::updateGrpHeadImg(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (group->creator != user->id)
        return Reply::failure(3, QStringLiteral("只有群主可以修改群组头像"));
    // Only a picture this server holds can become the group's picture.
    const QString headImg = str(request.data, "headImg");
    // The file has to be on the server before this command arrives; an empty name is refused
    // without asking the server.
    if (headImg.isEmpty() || !m_server.hasFile(headImg))
        return Reply::failure(2, QStringLiteral("头像文件不存在"));
    const QString groupId = group->id;
    const QString name = group->name;
    QStringList others = group->members;
    others.removeAll(user->id);
    m_data.setGroupHeadImage(groupId, headImg);
    // A new picture is announced with the same business id as a rename and carries the unchanged
    // name, so receivers handle both in the same way. Only the text tells them apart.
    tellGroupMembers(others, user->id, QStringLiteral("updateGrpName"), QStringLiteral(",%1,%2").arg(groupId, name),
                     QStringLiteral("%1更换了群组“%2”的头像").arg(user->name, name));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

GroupCommands::Reply GroupCommands::updateUsrGrpNotifyStatus(const Request &request, const Person *user)
{
    const QString groupId = str(request.data, "groupId");
    const SampleData::Group *group = m_data.groupById(groupId);
    // An organisation unit's group chat: whoever sees the unit may silence it.
    const bool unit = !group && m_data.unitById(groupId);
    // A unit id passes here although groupById() does not know it. The membership test that
    // follows is for real groups only, so it must keep its check on the pointer.
    if (!group && !unit)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (group && !group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组成员"));
    // "0": the member no longer wants the group's messages announced.
    const QString isNotify = str(request.data, "isNotify");
    // Other values are refused because the comparisons below would take anything but "0" as a wish
    // to be notified.
    if (isNotify != QLatin1String("0") && isNotify != QLatin1String("1"))
        return Reply::failure(2, QStringLiteral("提醒设置不正确"));
    // The request and the store have opposite senses: "0" for no notices becomes muted true, and
    // "1" becomes muted false. The unit flag chooses the store, since units and groups are kept
    // through different calls.
    if (unit)
        m_data.setUnitMuted(groupId, user->id, isNotify == QLatin1String("0"));
    else
        m_data.setGroupMuted(groupId, user->id, isNotify == QLatin1String("0"));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

GroupCommands::Reply GroupCommands::dropGrp(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (group->creator != user->id)
        return Reply::failure(3, QStringLiteral("只有群主可以解散群组"));
    // Everything the notices need is copied before dropGroup(). Afterwards the group no longer
    // exists, and its pointer must not be read.
    const QString groupId = group->id;
    const QString name = group->name;
    QStringList others = group->members;
    others.removeAll(user->id);
    // The group goes before the notices are sent, so a member who asks about it on receiving one
    // no longer finds it.
    m_data.dropGroup(groupId);
    tellGroupMembers(others, user->id, QStringLiteral("dropGrp"), QStringLiteral(",%1").arg(groupId),
                     QStringLiteral("%1解散了群组“%2”").arg(user->name, name));
    qCInfo(lcSim) << "group" << groupId << "dissolved by" << user->id;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

GroupCommands::Reply GroupCommands::exitGrp(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group) {
        // A unit's group chat follows the directory: its people are filed there.
        if (m_data.unitById(str(request.data, "groupId")))
            return Reply::failure(3, QStringLiteral("组织机构的群组不能退出"));
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    }
    if (!group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组成员"));
    // The creator can only dissolve the group, not leave it. Otherwise nobody could rename,
    // relabel or dissolve it any more, as those commands accept the creator alone.
    if (group->creator == user->id)
        return Reply::failure(3, QStringLiteral("群主不能退出群组，请解散群组"));
    const QString groupId = group->id;
    const QString name = group->name;
    // The leaver is taken out of this copy explicitly, because the list was read while they still
    // belonged to the group.
    QStringList others = group->members;
    others.removeAll(user->id);
    m_data.leaveGroup(groupId, user->id);
    // The members who stay fetch the rows without the leaver.
    tellGroupMembers(others, user->id, QStringLiteral("exitGrp"), QStringLiteral(",%1").arg(groupId),
                     QStringLiteral("%1退出了群组“%2”").arg(user->name, name));
    qCInfo(lcSim) << user->id << "left group" << groupId;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

void GroupCommands::applyToGroup(const SampleData::Group &group, const Person &applicant, const QString &note)
{
    // The order is group first, applicant second. acceptJoinGrp() builds its pair in the same
    // order, and the two would not match if one were turned round.
    const QPair<QString, QString> application{group.id, applicant.id};
    // Applying again while an application waits does nothing: the managers get no second record,
    // and the new note is not passed on.
    if (m_applications.contains(application))
        return;
    m_applications.append(application);
    // The applicant's record is extended with the group's id and name, so a manager's client can
    // show who wants to join what and has the group id for its answer.
    QVariantMap detail = m_data.personRecord(applicant);
    detail.insert(QStringLiteral("groupId"), group.id);
    detail.insert(QStringLiteral("groupName"), group.name);
    // Manager ids that name no person are passed over. The application is already recorded by
    // then, so it waits even if no manager could be told.
    for (const QString &manager : m_data.groupAdmins(group))
        if (m_data.personById(manager))
            m_post.deliverCommand(manager, applicant.id, QStringLiteral("applyToJoinGrp"), note, jsonText(detail));
}

GroupCommands::Reply GroupCommands::acceptJoinGrp(const Request &request, const Person *user)
{
    const QString groupId = str(request.data, "groupId");
    const QString applicant = str(request.data, "memberId");
    const SampleData::Group *group = m_data.groupById(groupId);
    if (!group)
        return Reply::failure(2, QStringLiteral("群组不存在！"));
    // Any one of the group's managers may accept, and the list is the one applyToGroup() uses to
    // choose whom to tell.
    if (!m_data.groupAdmins(*group).contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组的管理员"));
    const QPair<QString, QString> application{groupId, applicant};
    // Without a recorded application a manager cannot add someone through this command, which
    // keeps the applicant's own wish a condition.
    if (!m_applications.contains(application))
        return Reply::failure(2, QStringLiteral("没有该入群申请"));
    // Removing the application settles it for all managers: a second one who accepts the same
    // person is told that there is no such application.
    m_applications.removeAll(application);
    // The result is not examined, so an applicant who has joined in the meantime, by scanning the
    // group's code for instance, still gives a successful reply.
    m_data.addGroupMembers(groupId, {applicant});
    // The new member's directory learns of the group.
    m_post.deliverCommand(applicant, QStringLiteral("system"), QStringLiteral("addGrpMember"),
                   QStringLiteral("您已加入群组%1").arg(group->name), groupId);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}
