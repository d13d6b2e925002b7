#pragma once

#include "data/roads/CommandRoad.h"

#include <QString>
#include <QVariantMap>

// The account's commands whose answer changes the user's data, each written once: the
// profile fields ("updateUserInfo", with the parameters each editor sends), the friend
// range, the head image, the whole directory reloaded, and the sign-out. Once the server
// has saved a setting, the settings take it, whether or not the editor still waits. What
// counts as saved is each command's own: the name, the contact details, the friend
// range and the head image need a "result" in the answer's data; the work state and the
// labels count the success flag alone. Each command that changes something is one intent
// at a time (CommandRoad::oneAtATime); the latest head image picked wins. A save whose
// answer was lost is found out by reading the user's information back ("queryUserInfo");
// the work state and the labels, which no read tells, are kept as asked and never sent
// again by the application.
namespace ProfileRoads {

// "updateUserInfo" with the contact field `parameter` (e.g. "userEmail") = `value` and
// "linkInfoState": the setting `settingKey` and the link-info state take them.
CommandRoad saveContactInfo(const QString &parameter, const QString &value, const QString &settingKey,
                            const QString &linkInfoState);
// "updateUserInfo" with "userName" and an empty "linkInfoState": the name; the tabs
// redraw when next shown.
CommandRoad saveName(const QString &name);
// "updateUserInfo" with "userTags" (the labels as the screen sends them): the labels,
// in their stored form (joined by ",").
CommandRoad saveLabels(const QString &userTags, const QString &stored);
// "updateUserInfo" with "workStatus": the work state. `announced`: the outcome is also
// posted as "ChangeWorkStatus" with "工作状态修改成功" or "工作状态修改失败", which the me tab
// shows (the work-state screen announces it, the home page does not).
CommandRoad saveWorkStatus(const QString &state, bool announced);
// A profile value a screen shows: while a save of `subject` is out (being sent, or found
// out), the parameter `key` it asks for, so that a screen opened meanwhile asks the same
// again when it is left; else the stored value. The subject is the parameter saved
// ("userName", "friendRange", the contact field).
QString shown(const QString &subject, const QString &key, const QString &stored);
// The work state a screen shows.
QString workStatusShown();
// The contact detail saved as `parameter` (e.g. "phone") and stored as the setting
// `settingKey` that a screen shows.
QString contactShown(const QString &parameter, const QString &settingKey);
// The user's name a screen shows.
QString nameShown();
// The labels a picker shows: those asked ("userTags" as sent, separated by "," or "，")
// while their save is out; else the stored ones.
QString labelsShown();

// "updateFriendConfig" with "friendRange": who may ask to be the user's friend.
CommandRoad setFriendRange(const QString &range);

// The picture goes up to the file servlet under "HEAD_IMG", then "updateHeadImg"
// ("user_id": the user who started it, "headImg": its address), both in the sign-in the
// road started in: the head image takes the address, and the tabs redraw when next shown.
CommandRoad setHeadImage(const QString &filePath, const QVariantMap &uploadParams);

// "refreshAdBookForced": the whole directory of the answer replaces the stored one, then
// its version is stored and "ContactChangeMessage" posted. An answer without a directory
// changes nothing; one whose directory has no list of rows is a store fault (emptying the
// directory on it would lose the whole address book).
CommandRoad reloadDirectory();

// "loginCheck" with the sign-in screen's parameters; its answer begins the sign-in (the
// reply hook stores what it carries). One sign-in at a time, whatever is typed.
CommandRoad signIn(const QVariantMap &params);

// "loginOut": the server forgets the sign-in. Whatever it answers, and also when it
// cannot be reached, the caller then ends the sign-in on the device.
CommandRoad signOut();

// "submitFeedBack" ({"content"}): the server keeps the user's feedback.
CommandRoad submitFeedback(const QString &text);

} // namespace ProfileRoads
