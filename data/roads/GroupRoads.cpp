#include "data/roads/GroupRoads.h"

#include "base/Clock.h"
#include "base/JsonText.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/roads/SettledChanges.h"
#include "data/store/Contact.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDict.h"
#include "data/store/DataDictDao.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/SessionIds.h"

#include <QSet>

namespace {
// The subject of the changes of a group's mute flag (one out at a time, the last kept).
QString muteSubject(const QString &groupId)
{
    return QStringLiteral("groupMute/") + groupId;
}

// Every screen that shows the group reads it again once a change of it has settled.
void announceGroup(CommandRoad &road, const QString &groupId)
{
    road.announcing([groupId] { emit SettledChanges::instance().groupChanged(groupId); });
}

// A value of a group that the directory holds (its row's `valueOf`), found out there by
// the refresh, one for every value being found out, once it has stored its delta: the
// parameter `key` sent is the value asked, and the row as stored now holds the value
// before. A group gone from the directory holds none of them (an empty text).
void foundInDirectory(CommandRoad &road, const QString &subject, const QString &key,
                      std::function<QString(const Contact &row)> valueOf, std::function<std::optional<Contact>()> row,
                      std::function<void(const QString &held)> keepHeld = {})
{
    const std::optional<Contact> stored = row();
    const Findings::ValueRead read{
        DataEngine::kDirectoryFinding, DataEngine::getInstance()->directoryFinding(),
        [valueOf, row](const OwedFindings::Answer &answer) -> std::optional<QString> {
            if (!answer.success)
                return std::nullopt;
            const std::optional<Contact> now = row();
            return now ? valueOf(*now) : QString();
        }};
    road.findingOutByReading(
        subject, read, [key](const QVariantMap &params) { return params.value(key).toString(); },
        stored ? valueOf(*stored) : QString(), std::move(keepHeld));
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
    // The server tells every member of a rename: one whose answer was lost is looked for
    // in the directory, never made twice.
    foundInDirectory(
        road, QStringLiteral("groupName/") + groupId, QStringLiteral("groupName"),
        [](const Contact &row) { return row.mNAME().value_or(QString()); },
        [groupId] { return ContactDao::liveGroup(groupId); },
        [session](const QString &held) {
            if (!held.isEmpty())
                MessageSessionDao::retitleSession(session, held, Clock::now());
        });
    road.oneAtATime()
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
    // The directory holds the flag; the chat's follows the row's.
    foundInDirectory(
        road, muteSubject(groupId), QStringLiteral("isNotify"),
        [](const Contact &row) { return row.mIS_ACTIVATED().value_or(QString()); },
        [rowKey] { return ContactDao::getContactByPKId(rowKey); },
        [groupId](const QString &held) {
            if (!held.isEmpty())
                MessageSessionDao::setSessionRemind(SessionIds::ofGroup(groupId), held);
        });
    // The switch may be turned again while the first change is out: the changes go in
    // turn, and the last one turned is the one kept.
    road.latestWins(groupId)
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
    // with the name asked for (a discussion group is named by the server) and the members
    // asked for, so that a group of the same name the store did not hold yet, founded
    // before, is not taken for it.
    QSet<QString> before;
    for (const Contact &group : ContactDao::liveGroups())
        before.insert(group.mID().value_or(QString()));
    const QString name = params.value(QStringLiteral("groupName")).toString();
    const QString me = DataEngine::getInstance()->userId();
    // The people asked for: every one the store knows joins; the server skips an id of a
    // unit or of nobody, and no one else joins.
    QSet<QString> asked{me};
    QSet<QString> known;
    for (const QString &id : params.value(QStringLiteral("userIds")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        asked.insert(id);
        const std::optional<Contact> row = ContactDao::getContactById(id);
        if (row && row->mTYPE() != QStringLiteral("O"))
            known.insert(id);
    }
    road.oneAtATime()
        .askedAs(askedAsSets(params))
        .refreshingDirectory()
        .findingOutInDirectory([before, name, me, asked, known] {
            for (const Contact &group : ContactDao::liveGroups()) {
                const QString id = group.mID().value_or(QString());
                const QString creator = group.mCREATE_USER().value_or(QString());
                if (before.contains(id) || (!name.isEmpty() && group.mNAME().value_or(QString()) != name)
                    || (!creator.isEmpty() && creator != me))
                    continue;
                QSet<QString> joined;
                for (const Contact &member : ContactDao::liveMembersOf(id))
                    joined.insert(member.mID().value_or(QString()));
                if (joined.contains(known) && asked.contains(joined))
                    return true;
            }
            return false;
        });
    return road;
}

CommandRoad GroupRoads::setHeadImage(const QString &groupId, const QString &filePath, const QVariantMap &uploadParams)
{
    CommandRoad road(QStringLiteral("updateGrpHeadImg"), {{QStringLiteral("groupId"), groupId}});
    foundInDirectory(road, QStringLiteral("groupHeadImage/") + groupId, QStringLiteral("headImg"),
                     [](const Contact &row) { return row.mHEAD_IMG().value_or(QString()); },
                     [groupId] { return ContactDao::liveGroup(groupId); });
    road.uploadingFirst(filePath, QStringLiteral("HEAD_IMG"), uploadParams, QStringLiteral("headImg"))
        .latestWins(groupId)
        .refreshingDirectory();
    announceGroup(road, groupId);
    return road;
}

CommandRoad GroupRoads::setTags(const QString &groupId, const QString &groupTags, const QString &before)
{
    // Nothing is stored: the screens that show the group's labels draw the labels sent,
    // or, where the server was found holding others, those.
    const QVariantMap params{{QStringLiteral("groupId"), groupId}, {QStringLiteral("groupTags"), groupTags}};
    CommandRoad road(QStringLiteral("modifyGroupTags"), params);
    const auto shown = std::make_shared<QString>(groupTags);
    // The group's information tells its labels, by name; compared as sets of label ids.
    const Findings::ValueRead read{
        QStringLiteral("queryGroupInfo\n") + groupId,
        OwedFindings::asking(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), groupId}}),
        [groupId](const OwedFindings::Answer &answer) -> std::optional<QString> {
            const QVariant group = answer.data.toMap().value(QStringLiteral("group"));
            if (!answer.success || group.typeId() != QMetaType::QVariantMap
                || JsonText::textOf(group.toMap(), QStringLiteral("groupId")) != groupId)
                return std::nullopt;
            QStringList ids;
            const QString names = JsonText::textOf(group.toMap(), QStringLiteral("groupTags"));
            for (const DataDict &label : DataDictDao::labelsOf(names, DataDictDao::LabelKey::Value))
                ids.append(label.dictdataId().value_or(QString()));
            return CommandRoad::sortedList(ids.join(QLatin1Char(',')));
        }};
    road.oneAtATime()
        .askedAs(askedAsSets(params))
        .findingOutByReading(
            QStringLiteral("groupTags/") + groupId, read,
            [](const QVariantMap &sent) { return CommandRoad::sortedList(sent.value(QStringLiteral("groupTags")).toString()); },
            CommandRoad::sortedList(before), [shown](const QString &held) { *shown = held; })
        .announcing([groupId, shown] { emit SettledChanges::instance().groupTagsChanged(groupId, *shown); });
    return road;
}

std::optional<bool> GroupRoads::muteAsked(const QString &groupId)
{
    const std::optional<QVariantMap> asked = CommandRoad::askedOut(muteSubject(groupId));
    if (!asked)
        return std::nullopt;
    return asked->value(QStringLiteral("isNotify")).toString() == QLatin1String("0");
}
