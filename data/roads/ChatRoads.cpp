#include "data/roads/ChatRoads.h"

#include "base/BroadcastNames.h"
#include "base/JsonText.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/TabRefresh.h"
#include "data/store/ContactDao.h"
#include "data/store/Message.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSession.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"

namespace {
using JsonText::textOf;

// What differs between a person and a public account: the command, the keys of the
// answer, how the peer is stored and who hears of it.
struct Lookup
{
    QString command;
    QString idParam;
    QString replyKey;
    QString idKey;
    QString nameKey;
    QString broadcast;
    void (*store)(const QVariantMap &peer);
};

void storePerson(const QVariantMap &user)
{
    const QString strangerUnit = QStringLiteral("stranger") + DataEngine::getInstance()->userId();
    if (!ContactDao::getContactByPKId(strangerUnit))
        ContactDao::insertStrangerOrg();
    ContactDao::insertStrangerContactFromNet(user);
}

void storeAccount(const QVariantMap &app)
{
    PublicAccountDao::insertPublicAccount(app);
}

Lookup lookupOf(ChatRoads::Peer kind)
{
    if (kind == ChatRoads::Peer::Person)
        return {QStringLiteral("queryUserInfo"), QStringLiteral("query_user_id"), QStringLiteral("user"),
                QStringLiteral("userId"),        QStringLiteral("userName"),      BroadcastNames::kContactChange,
                &storePerson};
    return {QStringLiteral("getAppById"), QStringLiteral("appId"),   QStringLiteral("app"),
            QStringLiteral("appId"),      QStringLiteral("appName"), BroadcastNames::kPublicAttention,
            &storeAccount};
}
} // namespace

CommandRoad ChatRoads::lookUpStranger(Peer kind, const QString &peerId, const QString &sessionId,
                                      const MessageSession &held)
{
    const Lookup lookup = lookupOf(kind);
    CommandRoad road(lookup.command, {{lookup.idParam, peerId}});
    road.succeedsWhen([lookup, peerId](const QVariant &data) {
            const QVariant peer = data.toMap().value(lookup.replyKey);
            return peer.typeId() == QMetaType::QVariantMap && textOf(peer.toMap(), lookup.idKey) == peerId;
        })
        .keeping([lookup, sessionId, held](const CommandRoad::Outcome &answer) {
            const QVariantMap peer = answer.data.toMap().value(lookup.replyKey).toMap();
            lookup.store(peer);
            const QString title = textOf(peer, lookup.nameKey);
            const QString picture = textOf(peer, QStringLiteral("headImg"));
            // Only the chat's title, picture and mark: a message taken in meanwhile keeps
            // its count and text.
            MessageSessionDao::setSessionPeer(sessionId, title, picture);
            if (!MessageSessionDao::queryMsgSessionById(sessionId)) {
                MessageSession session = held;
                session.setTitle(title);
                session.setSessionPic(picture);
                session.putValue(QStringLiteral("0"), QStringLiteral("stranger"));
                // Stored meanwhile by the intake: then the columns are set on its row.
                if (!MessageSessionDao::insertMessageSession2DB(session))
                    MessageSessionDao::setSessionPeer(sessionId, title, picture);
            }
            TabRefresh::setNeeded(true);
            NotificationCenter::defaultCenter().post(lookup.broadcast);
            return true;
        });
    return road;
}

CommandRoad ChatRoads::signFor(const Message &notice)
{
    const QString messageId = notice.mID().value_or(QString());
    CommandRoad road(QStringLiteral("signMass"), {{QStringLiteral("massId"), notice.getValue(QStringLiteral("insCode"))}});
    road.succeedsWhen(CommandRoad::hasResult).keeping([messageId](const CommandRoad::Outcome &) {
        if (std::optional<Message> stored = MessageDao::queryMsgByID(messageId)) {
            // The receipt keeps the notice's own date, which its card shows.
            const std::optional<QDateTime> time = stored->update_time();
            MessageDao::updateMessageAddOtherInfo(*stored, QVariantMap{{QStringLiteral("signState"), QStringLiteral("1")}},
                                                  time);
        }
        return true;
    });
    return road;
}

CommandRoad ChatRoads::loadHistory(const QString &sessionId, const QString &oppositeId, const QString &timestamp)
{
    CommandRoad road(QStringLiteral("queryHisMessage"),
                     {{QStringLiteral("receiverId"), oppositeId},
                      {QStringLiteral("senderId"), DataEngine::getInstance()->userId()},
                      {QStringLiteral("timestamp"), timestamp}});
    road.keeping([sessionId](const CommandRoad::Outcome &answer) {
        // Older messages become rows only: no receipt goes back for them.
        for (const QVariant &record : answer.data.toMap().value(QStringLiteral("msg")).toList()) {
            if (record.typeId() == QMetaType::QVariantMap)
                MessageIntake::storeHistoryRecord(record.toMap(), sessionId);
        }
        return true;
    });
    return road;
}
