#pragma once

#include "data/roads/CommandRoad.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class Message;

// The commands of friends, the verification inbox and the scan screen whose answer
// changes the user's data, each written once. The change itself is made on the server;
// the device follows it (the chat session, the inbox, the directory refresh) whether or
// not the screen that asked still waits. Each is one intent at a time
// (CommandRoad::oneAtATime): the same request asked again while it is out starts nothing.
namespace FriendRoads {

// "delFriend" ({"friend_id"}), counted when the answer carries data: the chat with the
// former friend leaves the session list and the tabs redraw when next shown; then the
// directory refresh.
CommandRoad endFriendship(const QString &friendId);

// A request's "detail" as an object; none when it is missing or not a JSON object.
std::optional<QVariantMap> requestDetail(const Message &request);

// Accepting a request of the inbox: "addFriend" ({"friend_id"}, counted only with
// "result"), "acceptJoinGrpRequest" ({"groupId", "inviteUserId"}) or "acceptJoinGrp"
// ({"groupId", "memberId"}) by its session. Whatever the server answers, the request is
// dealt with and leaves the inbox (dropRequest); when nothing reached the server it
// stays for another try. An acceptance is followed by the directory refresh. None for a
// message of no inbox.
std::optional<CommandRoad> accept(const Message &request);

// The handled request leaves the store with every other request of the same person
// (of the same group, for invitations; a request without a readable detail takes only
// itself), and the inbox's session shows what is left: the number, the oldest one's
// text and (but for invitations) its picture and title; with none left the session
// goes. One transaction, so a request taken in meanwhile is counted; then
// "PUBLIC_ATTENTION_BROADCAST". False when the store failed.
bool dropRequest(const Message &handled);

// "scan" ({"ticket", "senderId"}), counted when the answer carries data: the server
// has followed an app, joined a group or made a friend by the scanned code, and the
// stored accounts or the directory follow it.
CommandRoad scan(const QString &ticket);

// "sendFriendReq" ({"receiverId", "validateMsg": the note}), counted only with "result":
// the request waits in the other's inbox; nothing is stored here.
CommandRoad sendRequest(const QString &userId, const QString &note);

// "validateFriendNumber" ({"number": the face-to-face code as typed}): the server makes
// the two friends when the code is another's live one.
CommandRoad validateFaceCode(const QString &number);

} // namespace FriendRoads
