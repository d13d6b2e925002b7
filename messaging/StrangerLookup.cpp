/*
 * Asks the server who an unknown peer is and turns the reply into one of two callbacks: a session
 * to show or a notice text. Person and public account share one path and differ only in the peer
 * kind sent and the wording.
 */
#include "messaging/StrangerLookup.h"

#include "data/roads/ChatRoads.h"
#include "data/store/MessageSessionDao.h"
#include "widgets/screen/ScreenRequest.h"

#include <QWidget>

namespace StrangerLookup {

void start(QWidget *chat, Kind kind, const QString &peerId, const QString &sessionId, const MessageSession &held,
           std::function<void(const MessageSession &session)> found, std::function<void(const QString &notice)> failed)
{
    const bool person = kind == Kind::Person;
    // The peer and the chat's row are stored whether or not the chat still waits.
    ScreenRequest(chat, ChatRoads::lookUpStranger(person ? ChatRoads::Peer::Person : ChatRoads::Peer::PublicAccount,
                                                  peerId, sessionId, held))
        .busy(chat, person ? QStringLiteral("正在获取该陌生人信息...") : QStringLiteral("正在获取该陌生公众号信息..."))
        .fail([person, failed](const ScreenRequest::Reply &reply) {
            failed(CommandRoad::failureText(
                person ? QStringLiteral("未获取到该陌生人信息！") : QStringLiteral("未获取到该陌生公众号信息！"), reply));
        })
        .done([sessionId, held, found](const QVariant &) {
            // The row is read again by id, since the answer was written to the store; `held`
            // stands in when no row is found.
            found(MessageSessionDao::queryMsgSessionById(sessionId).value_or(held));
        })
        .send();
}

} // namespace StrangerLookup
