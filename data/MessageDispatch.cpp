/*
 * Turns one stored message into its effects: changes to the session store, directory and app
 * refreshes, and a broadcast to the screens. Messages other than commands go straight to the
 * broadcast; a command is matched on its business id first, which may also change the session id
 * that the broadcast carries. Store changes are made during the dispatch itself, while requests
 * and broadcasts are handed to the intake transaction for its commit. A broadcast is built first
 * and posted later, so the two halves are separate methods and share a small value holding name,
 * object and sign-out mark.
 */
#include "data/MessageDispatch.h"

#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/DirectorySync.h"
#include "data/GlobalVariables.h"
#include "data/HubSignIn.h"
#include "data/HubSettings.h"
#include "data/SettingsKeys.h"
#include "data/roads/PublicRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/SessionIds.h"

MessageDispatch::MessageDispatch(DataEngine *hub, HubSignIn &signIn, HubSettings &settings, GlobalVariables &globals,
                                 DirectorySync &directory)
    : m_hub(hub), m_signIn(signIn), m_settings(settings), m_globals(globals), m_directory(directory)
{
}

namespace {
// Gives a detail only when it is a non-empty text, so a caller that tests the optional need not
// test for emptiness as well. Maps and lists are turned away before the conversion to text.
std::optional<QString> detailOf(const Message &message)
{
    const QVariant detail = message.getValue(QStringLiteral("detail"));
    if (detail.typeId() == QMetaType::QVariantMap || detail.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    const std::optional<QString> text = DateBaseHelper::textOf(detail);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The group id of a group command's detail "A,B,...": B with every A in it made
// the user's own id.
QString groupIdOf(const QStringList &parts, const QString &userId)
{
    // Needs at least two parts, which both callers check first. With the user id 90, "12,g12_7"
    // gives "g90_7".
    QString group = parts.at(1);
    // Replacing an empty text would insert the user id around each character of the group id, so
    // an empty A leaves B as it is.
    if (!parts.at(0).isEmpty())
        group.replace(parts.at(0), userId);
    return group;
}
}

bool MessageDispatch::writesStore(const Message &message)
{
    // A message without a type compares unequal here and counts as one that writes nothing; deal
    // likewise returns early for it.
    return message.messageType() == QLatin1String("cmd");
}

void MessageDispatch::readAhead(QList<MessageIntake::Incoming> &records)
{
    // A chat message's broadcast names its session; a command's object depends on the
    // settings and the store when dispatched. (A message stored in a muted session
    // differs only in its mute flag, which the object does not hold.)
    for (MessageIntake::Incoming &record : records) {
        if (!record.fault && !writesStore(record.message))
            record.announcement = announcementObject(record.message, record.message.mesSession_sess_id());
    }
}

bool MessageDispatch::deal(const Message &message, const QVariant &announcementMadeAhead)
{
    const std::optional<QString> type = message.messageType();
    // A message without a type is no error: it ends here with true and without a broadcast.
    if (!type)
        return true;
    if (message.isSendMine() && *type == QLatin1String("p2g"))
        return true; // stored, but nothing to announce
    const std::optional<QString> sessionId = message.mesSession_sess_id();
    // Inside an intake transaction, what goes out of the store (the broadcast, the
    // requests) waits for the commit; the store changes are part of it.
    // The broadcast is made now, from the message as it stands, and posted then.
    const auto announceAfterCommit = [this, &message](const std::optional<QString> &funcType,
                                                      const QVariant &objectMadeAhead = {}) {
        // The capture holds a finished broadcast by value, because the message is only a reference
        // and may be gone by the commit. The dispatcher itself is held by pointer and must still
        // exist then.
        IntakeTransaction::whenCommitted([this, broadcast = announcement(message, funcType, objectMadeAhead)] {
            postBroadcast(broadcast.name, broadcast.object, broadcast.signOut);
        });
    };
    const auto refreshDirectory = [this](const std::optional<QString> &session, const std::optional<QString> &business) {
        IntakeTransaction::whenCommitted([this, session, business] { m_directory.refresh(session, business); });
    };
    if (*type != QLatin1String("cmd")) {
        announceAfterCommit(sessionId, announcementMadeAhead);
        return true;
    }

    const QString business = DateBaseHelper::textOf(message.getValue(QStringLiteral("businessId"))).value_or(QString());
    const std::optional<QString> detail = detailOf(message);
    // Goes out as the object's sessionId. A business id that matches no branch below, or is
    // missing, still leads to a broadcast with the message's own session id.
    std::optional<QString> funcType = sessionId;
    if (business == QLatin1String("new_version")) {
        const QVariant look = m_globals.value(SettingsKeys::kLookedAtNewVersion);
        if (!look.isValid() || (detail && look.toString() == *detail))
            funcType = QStringLiteral("new_version");
    } else if (business == QLatin1String("login_destory") || business == QLatin1String("login_out")) {
        // This value is also what announcement() recognises as a sign-out.
        funcType = business;
    } else if (business == QLatin1String("addGrpMember") || business == QLatin1String("exitGrp")
               || business == QLatin1String("createGrp") || business == QLatin1String("virtualGrpUpdateNotify")
               || business == QLatin1String("becomeFriend")) {
        refreshDirectory(std::nullopt, std::nullopt);
    } else if (business == QLatin1String("updateGrpName")) {
        if (detail) {
            const QStringList parts = detail->split(QLatin1Char(','));
            // Checked before the store is touched or anything is left for the commit, so a
            // rejected command has no effect. "A,B" is too short; "A,B," passes with an empty
            // title.
            if (parts.size() < 3)
                return false;
            const QString groupId = groupIdOf(parts, m_signIn.userId());
            const QString groupSession = SessionIds::ofGroup(groupId);
            // The name is everything after the second comma: a name may hold commas.
            const QString title = detail->section(QLatin1Char(','), 2);
            // For "5,g5,Tea,Cake" the title is "Tea,Cake", where the third part alone would be
            // "Tea".
            MessageSessionDao::retitleSession(groupSession, title);
            // Every screen of the group shows the chat's new title at once; the refresh
            // brings the directory's row.
            IntakeTransaction::whenCommitted([groupId] { emit SettledChanges::instance().groupChanged(groupId); });
            refreshDirectory(groupSession, business);
        }
    } else if (business == QLatin1String("endFriendship")) {
        if (detail) {
            const QString friendSession = SessionIds::ofPerson(*detail);
            MessageSessionDao::deleteMessageSession(friendSession);
            refreshDirectory(friendSession, business);
        }
    } else if (business == QLatin1String("dropGrp")) {
        if (detail) {
            const QStringList parts = detail->split(QLatin1Char(','));
            // Two parts are enough here, since a removal carries no title.
            if (parts.size() < 2)
                return false;
            const QString groupSession = SessionIds::ofGroup(groupIdOf(parts, m_signIn.userId()));
            MessageSessionDao::deleteMessageSession(groupSession);
            refreshDirectory(groupSession, business);
        }
    } else if (business == QLatin1String("notifyAppRefresh")) {
        qCInfo(lcData).noquote() << QStringLiteral("notifyAppRefresh---------------%1").arg(message.mID().value_or(QString()));
        if (detail)
            MessageSessionDao::deleteMessageSession(SessionIds::ofPerson(*detail));
        // The user id is read when this action runs, not when the command is dispatched.
        IntakeTransaction::whenCommitted([this] {
            PublicRoads::refreshApps({{QStringLiteral("user_id"), m_signIn.current().userId}}).start();
        });
    }
    // No object made ahead is passed for a command, as its session id may have been replaced
    // above.
    announceAfterCommit(funcType);
    return true;
}

// Posts without waiting for a commit, unlike the broadcasts of deal.
void MessageDispatch::announce(const Message &message, const std::optional<QString> &funcType)
{
    const Broadcast broadcast = announcement(message, funcType);
    postBroadcast(broadcast.name, broadcast.object, broadcast.signOut);
}

MessageDispatch::Broadcast MessageDispatch::announcement(const Message &message, const std::optional<QString> &funcType,
                                                         const QVariant &objectMadeAhead)
{
    // An object made ahead is used unchanged, so funcType then decides nothing but the sign-out
    // mark.
    const bool signOut = funcType
                         && (*funcType == QLatin1String("login_out") || *funcType == QLatin1String("login_destory"));
    return {m_settings.msgBroadcastName(),
            objectMadeAhead.isValid() ? objectMadeAhead : QVariant(announcementObject(message, funcType)), signOut};
}

QVariantMap MessageDispatch::announcementObject(const Message &message, const std::optional<QString> &funcType)
{
    // A value the message lacks goes out as an empty text.
    return {
        {QStringLiteral("messageId"), message.mID().value_or(QString())},
        {QStringLiteral("messageType"), message.messageType().value_or(QString())},
        {QStringLiteral("messageText"), message.text().value_or(QString())},
        {QStringLiteral("senderId"), message.senderId().value_or(QString())},
        {QStringLiteral("receiverId"), message.receiverId().value_or(QString())},
        {QStringLiteral("sessionId"), funcType ? *funcType : message.mesSession_sess_id().value_or(QString())},
    };
}

void MessageDispatch::postBroadcast(const QString &name, const QVariant &object, bool signOut)
{
    // The pin is looked up at posting time, which for deal is when the commit action runs. Other
    // broadcasts go out at once even while a batch is pinned.
    if (PinnedSignIn *pinned = HubSignIn::pinnedHere(); signOut && pinned) {
        pinned->held.append({name, object});
        return;
    }
    NotificationCenter::defaultCenter().post(name, object);
}
