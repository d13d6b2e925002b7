#include "data/roads/GroupRoads.h"

#include "base/Clock.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/roads/SettledChanges.h"
#include "data/store/Contact.h"
#include "data/store/ContactDao.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/SessionIds.h"

#include <QSet>

namespace {
// Every screen that shows the group reads it again once a change of it has settled.
void announceGroup(CommandRoad &road, const QString &groupId)
{
    road.announcing([groupId] { emit SettledChanges::instance().groupChanged(groupId); });
}

// Members and labels are sets: the same people or labels ticked in another order are the
// same change.
QVariantMap askedAsSets(QVariantMap params)
{
    for (const QString &key : {QStringLiteral("userIds"), QStringLiteral("groupTags")}) {
        if (params.contains(key))
            params.insert(key, CommandRoad::sortedList(params.value(key).toString()));
    }
    return params;
}
} // namespace

CommandRoad GroupRoads::rename(const QString &groupId, const QString &name)
{
    const QString session = SessionIds::ofGroup(groupId);
    CommandRoad road(QStringLiteral("updateGrpName"), {{QStringLiteral("groupId"), groupId},
                                                       {QStringLiteral("groupName"), name}});
    road.oneAtATime()
        .findingOutBySendingAgain(QStringLiteral("groupName/") + groupId)
        .keeping([session, name](const CommandRoad::Outcome &) {
            return MessageSessionDao::retitleSession(session, name, Clock::now());
        })
        .refreshingDirectory(session, QStringLiteral("updateGrpName"));
    announceGroup(road, groupId);
    return road;
}

CommandRoad GroupRoads::setMuted(const Contact &group, bool muted)
{
    const QString groupId = group.mID().value_or(QString());
    const QString rowKey = group.mPK_ID().value_or(QString());
    const QString flag = muted ? QStringLiteral("0") : QStringLiteral("1");
    CommandRoad road(QStringLiteral("updateUsrGrpNotifyStatus"),
                     {{QStringLiteral("isNotify"), flag}, {QStringLiteral("groupId"), groupId}});
    // The switch may be turned again while the first change is out: the changes go in
    // turn, and the last one turned is the one kept.
    road.latestWins(groupId)
        .findingOutBySendingAgain(QStringLiteral("groupMute/") + groupId)
        .succeedsWhen(CommandRoad::hasResult)
        .keeping([groupId, rowKey, flag](const CommandRoad::Outcome &) {
            // Only the flags: the rows may have changed since the screen read them (a
            // rename brings the group's new name in, a message its count). Both or
            // neither: a chat muted beside a row that is not would show the switch off on
            // a silent chat. A group without a chat yet has no chat row to change.
            IntakeTransaction both;
            if (!both.isOpen() || !ContactDao::updateActivated(rowKey, flag)
                || !MessageSessionDao::setSessionRemind(SessionIds::ofGroup(groupId), flag))
                return false; // both undone with the transaction
            return both.commit();
        });
    announceGroup(road, groupId);
    return road;
}

bool GroupRoads::muteChangeOut(const Contact &group)
{
    return setMuted(group, true).subjectOut();
}

CommandRoad GroupRoads::leave(const QString &groupId, bool dissolve)
{
    const QString session = SessionIds::ofGroup(groupId);
    CommandRoad road(dissolve ? QStringLiteral("dropGrp") : QStringLiteral("exitGrp"),
                     {{QStringLiteral("groupId"), groupId}});
    // Out of the group only once the server said so: until then its chat stays listed.
    const QString me = DataEngine::getInstance()->userId();
    road.oneAtATime()
        .findingOutInDirectory([groupId, dissolve, me] {
            return !ContactDao::liveGroup(groupId) || (!dissolve && !ContactDao::isLiveMemberOf(groupId, me));
        })
        .keeping([session](const CommandRoad::Outcome &) {
            MessageSessionDao::deleteMessageSession(session);
            return true;
        })
        .refreshingDirectory();
    return road;
}

CommandRoad GroupRoads::applyToJoin(const QString &groupId)
{
    CommandRoad road(QStringLiteral("applyToJoinGrp"), {{QStringLiteral("groupId"), groupId}});
    // The answer carries the directory delta itself: no refresh follows, but an answer
    // that never came owes one.
    // Joined once the group shows in the user's directory.
    const QString me = DataEngine::getInstance()->userId();
    road.oneAtATime()
        .changingDirectory()
        .findingOutInDirectory(
            [groupId, me] { return ContactDao::isLiveMemberOf(groupId, me) || ContactDao::hasLiveRow(groupId); })
        .keeping([](const CommandRoad::Outcome &answer) {
            if (DataEngine::getInstance()->updateLocalDBContacts(
                    answer.data.toMap().value(QStringLiteral("txl")), std::nullopt, std::nullopt, true))
                return true;
            qCWarning(lcData) << "applyToJoinGrp: the directory delta could not be stored";
            return false;
        });
    return road;
}

CommandRoad GroupRoads::addMembers(const QString &groupId, const QString &userIds)
{
    const QVariantMap params{{QStringLiteral("userIds"), userIds}, {QStringLiteral("groupId"), groupId}};
    CommandRoad road(QStringLiteral("addGrpMember"), params);
    // Done once every person asked for is a member (an id of a unit among them is not).
    road.oneAtATime()
        .askedAs(askedAsSets(params))
        .refreshingDirectory()
        .findingOutInDirectory([groupId, userIds] {
            for (const QString &id : userIds.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const std::optional<Contact> row = ContactDao::getContactById(id);
                if (row && row->mTYPE() != QStringLiteral("O") && !ContactDao::isLiveMemberOf(groupId, id))
                    return false;
            }
            return true;
        });
    return road;
}

CommandRoad GroupRoads::found(const QVariantMap &params)
{
    CommandRoad road(QStringLiteral("createGrp"), params);
    // Founded once a group shows that was not there when it was asked for: the user's,
    // with the name asked for (a discussion group is named by the server).
    QSet<QString> before;
    for (const Contact &group : ContactDao::liveGroups())
        before.insert(group.mID().value_or(QString()));
    const QString name = params.value(QStringLiteral("groupName")).toString();
    const QString me = DataEngine::getInstance()->userId();
    road.oneAtATime()
        .askedAs(askedAsSets(params))
        .refreshingDirectory()
        .findingOutInDirectory([before, name, me] {
            for (const Contact &group : ContactDao::liveGroups()) {
                const QString creator = group.mCREATE_USER().value_or(QString());
                if (!before.contains(group.mID().value_or(QString()))
                    && (name.isEmpty() || group.mNAME().value_or(QString()) == name)
                    && (creator.isEmpty() || creator == me))
                    return true;
            }
            return false;
        });
    return road;
}

CommandRoad GroupRoads::setHeadImage(const QString &groupId, const QString &filePath, const QVariantMap &uploadParams)
{
    CommandRoad road(QStringLiteral("updateGrpHeadImg"), {{QStringLiteral("groupId"), groupId}});
    road.uploadingFirst(filePath, QStringLiteral("HEAD_IMG"), uploadParams, QStringLiteral("headImg"))
        .latestWins(groupId)
        .findingOutBySendingAgain(QStringLiteral("groupHeadImage/") + groupId)
        .refreshingDirectory();
    announceGroup(road, groupId);
    return road;
}

CommandRoad GroupRoads::setTags(const QString &groupId, const QString &groupTags)
{
    // Nothing is stored: the screens that show the group's labels draw the labels sent.
    const QVariantMap params{{QStringLiteral("groupId"), groupId}, {QStringLiteral("groupTags"), groupTags}};
    CommandRoad road(QStringLiteral("modifyGroupTags"), params);
    road.oneAtATime()
        .askedAs(askedAsSets(params))
        .findingOutBySendingAgain(QStringLiteral("groupTags/") + groupId)
        .announcing([groupId, groupTags] { emit SettledChanges::instance().groupTagsChanged(groupId, groupTags); });
    return road;
}
