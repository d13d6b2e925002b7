#include "messaging/StrangerLookup.h"

#include "base/BroadcastNames.h"
#include "base/JsonText.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "widgets/MainDrawer.h"
#include "widgets/ScreenRequest.h"

#include <QWidget>

namespace StrangerLookup {
namespace {
using JsonText::textOf;

// What differs between a person and a public account: the command, the keys of the
// reply, the texts, how the peer is stored and who hears of it.
struct Road
{
    QString command;
    QString idParam;
    QString replyKey;
    QString idKey;
    QString nameKey;
    QString busyText;
    QString failureText;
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

Road roadOf(Kind kind)
{
    if (kind == Kind::Person)
        return {QStringLiteral("queryUserInfo"), QStringLiteral("query_user_id"), QStringLiteral("user"),
                QStringLiteral("userId"),        QStringLiteral("userName"),      QStringLiteral("正在获取该陌生人信息..."),
                QStringLiteral("未获取到该陌生人信息！"), BroadcastNames::kContactChange, &storePerson};
    return {QStringLiteral("getAppById"), QStringLiteral("appId"),   QStringLiteral("app"),
            QStringLiteral("appId"),      QStringLiteral("appName"), QStringLiteral("正在获取该陌生公众号信息..."),
            QStringLiteral("未获取到该陌生公众号信息！"), BroadcastNames::kPublicAttention, &storeAccount};
}

} // namespace

void start(QWidget *chat, Kind kind, const QString &peerId, const QString &sessionId, const MessageSession &held,
           std::function<void(const MessageSession &session)> found, std::function<void(const QString &notice)> failed)
{
    const Road road = roadOf(kind);
    ScreenRequest(chat, road.command, {{road.idParam, peerId}})
        .busy(chat, road.busyText)
        // Only the peer asked for counts: any other reply would retitle this chat and
        // write another peer's row.
        .succeedsWhen([road, peerId](const QVariant &data) {
            const QVariant peer = data.toMap().value(road.replyKey);
            return peer.typeId() == QMetaType::QVariantMap && textOf(peer.toMap(), road.idKey) == peerId;
        })
        .fail([road, failed](const ScreenRequest::Reply &) { failed(road.failureText); })
        .done([road, sessionId, held, found](const QVariant &data) {
            const QVariantMap peer = data.toMap().value(road.replyKey).toMap();
            road.store(peer);
            // The stored row, read again: the one the chat has held since opening may be older.
            MessageSession session = MessageSessionDao::queryMsgSessionById(sessionId).value_or(held);
            session.setTitle(textOf(peer, road.nameKey));
            session.setSessionPic(textOf(peer, QStringLiteral("headImg")));
            session.putValue(QStringLiteral("0"), QStringLiteral("stranger"));
            MessageSessionDao::updateMessageSession(session);
            MainDrawer::setNeedRefresh(true);
            found(session);
            NotificationCenter::defaultCenter().post(road.broadcast);
        })
        .send();
}

} // namespace StrangerLookup
