#pragma once

#include "data/roads/CommandRoad.h"

#include <QString>

class Message;
class MessageSession;

// The chat's commands whose answer changes the user's data, each written once: who a
// stranger is, the sign-for receipt of a notice, and older messages fetched into a chat.
namespace ChatRoads {

enum class Peer { Person, PublicAccount };

// "queryUserInfo" ({"query_user_id"}) for a person, "getAppById" ({"appId"}) for a
// public account, counted only when the answer names the peer asked for (any other
// would retitle the chat and write another peer's row): the peer is stored (a
// directory row under the strangers' unit, or an account row), the chat `sessionId`
// takes its name and picture and is no longer a stranger's (a chat not stored yet is
// stored from `held`), the tabs redraw when next shown, and "ContactChangeMessage" or
// "PUBLIC_ATTENTION_BROADCAST" goes out.
CommandRoad lookUpStranger(Peer kind, const QString &peerId, const QString &sessionId, const MessageSession &held);

// "signMass" ({"massId": the notice's "insCode"}), counted only with "result": the
// notice is signed for ("signState" "1"), keeping its own date.
CommandRoad signFor(const Message &notice);

// "queryHisMessage" ({"receiverId", "senderId", "timestamp"}): each message of the
// answer's "msg" list becomes a row of the chat `sessionId`; the session's text, time
// and unread count stay as they are, and no receipt goes back for them.
CommandRoad loadHistory(const QString &sessionId, const QString &oppositeId, const QString &timestamp);

} // namespace ChatRoads
