#pragma once

#include "data/roads/CommandRoad.h"

#include <QString>
#include <QVariantMap>

class Contact;

// The group commands whose answer changes the user's data, each written once: what is
// sent (the parameters each screen sends, as they stand), what the answer changes on
// the device, and the directory refresh that follows a change the server took. A screen
// starts the road, or hands it to ScreenRequest; what the answer changes is stored
// whether or not the screen still waits. Each is one intent at a time (CommandRoad::
// oneAtATime): the same change asked again while it is out starts nothing. A change whose
// answer was lost is found out by reading: the directory (members, a group founded or
// left, the name, the picture, the mute flag) or the group's information (its labels);
// nothing the server tells the members of is ever done twice.
namespace GroupRoads {

// "updateGrpName": the group's chat entry takes the new name and the time at once (a
// group without one gets none); then the directory refresh, whose notification names
// the group's session and "updateGrpName".
CommandRoad rename(const QString &groupId, const QString &name);

// "updateUsrGrpNotifyStatus" ("isNotify" "0" to silence the group, "1" to hear it, and
// the group's id), counted only when the answer holds "result": the directory row's
// IS_ACTIVATED and the chat session's "isremind" take the flag, and nothing else of
// either row is written. Turned again while a change is out, the changes go in turn.
CommandRoad setMuted(const Contact &group, bool muted);

// "dropGrp" (dissolve) or "exitGrp" (leave): out of the group, its chat leaves the
// session list; then the directory refresh.
CommandRoad leave(const QString &groupId, bool dissolve);

// "applyToJoinGrp": the answer carries the directory delta, stored at once.
CommandRoad applyToJoin(const QString &groupId);

// "addGrpMember" with the picked people's ids ("userIds"), then the directory refresh.
CommandRoad addMembers(const QString &groupId, const QString &userIds);

// "createGrp" with the founding screen's parameters, then the directory refresh. Found
// out as a group of the user's that was not there when it was asked for, with the name
// and the members asked.
CommandRoad found(const QVariantMap &params);

// The picture goes up to the file servlet under "HEAD_IMG", then "updateGrpHeadImg"
// ("groupId", "headImg": its address), both in the sign-in the road started in; then the
// directory refresh. The latest picture picked for the group wins.
CommandRoad setHeadImage(const QString &groupId, const QString &filePath, const QVariantMap &uploadParams);

// "modifyGroupTags" ({"groupId", "groupTags": the labels' ids as the screen sends them}):
// nothing is stored on the device; `before` is the labels' ids the screen showed.
CommandRoad setTags(const QString &groupId, const QString &groupTags, const QString &before);

// What the newest change of the group's mute flag still out asks (true: silenced),
// none when no change of it is out: a switch opened meanwhile shows it.
std::optional<bool> muteAsked(const QString &groupId);

} // namespace GroupRoads
