#pragma once

#include "data/store/Contact.h"

#include <QString>

#include <functional>
#include <optional>

class BaseViewController;
class QObject;
class Switch;
struct Notification;

// The steps the two screens of one group share: the information screen
// (GroupInfoViewController) and the detail screen of a user-made group
// (GroupDetailController). Silencing the group, dissolving or leaving it behind a
// confirmation, asking for its QR code, and reading the directory's change broadcast
// ("ContactChangeMessage") for the group. Each step takes the screen it starts from
// and the screen's own words. What the server's answer changes is the road's
// (GroupRoads) and is stored whether or not the screen is still there; the notices,
// alerts and redraws run only while it is, and an overlay comes off at the answer
// whatever the sign-in (ScreenRequest).
//
// An outcome is read as the server gave it: a change the server made is a change made,
// also when the local copy lags behind (then the notice says so); only a refusal or a
// server not reached is a failure.
namespace GroupSteps {

// What a screen says of the outcome of one of its commands.
struct Words
{
    // The action: the notices of a change the server made while the local copy lags
    // are its words followed by "成功：服务器同步失败！" or "成功:本地更新失败！"
    // (CommandRoad::outcomeText).
    QString action;
    // The server made the change and the local copy follows.
    QString done;
    // The server refused (its reason after it, CommandRoad::failureText), or was not
    // reached. Empty: the server's own description, or the action followed by "失败！"
    // when it gives none.
    QString refused;
};

// The tags of the confirmations of dissolving and leaving.
constexpr int kDissolveConfirmTag = 111;
constexpr int kLeaveConfirmTag = 112;

// "updateUsrGrpNotifyStatus" for the switch the user has just turned to `muted`
// (GroupRoads::setMuted), with no overlay. While the switch has been turned again since,
// an answer changes nothing on the screen: the switch shows the newest change asked, and
// only that change's outcome is told. Otherwise the switch shows the group as stored: a
// change the server made says `words.done`, or what lags when the group's row could not
// be written (the switch then stays where the user put it), and `kept` runs with the row
// as now stored; a refusal, or a server not reached, says `words.refused` and the switch
// shows the group as it stands. Without the group's row nothing is sent and the switch
// goes back at once.
void setMuted(BaseViewController *screen, Switch *toggle, const std::optional<Contact> &group, bool muted,
              const Words &words, std::function<void(const Contact &stored)> kept = {});

// Whether the group's row says it is silenced (IS_ACTIVATED "0").
bool isMuted(const Contact &group);
// What the group's mute switch shows: the newest change of it still out (from any
// screen, or being found out) as asked, else the row as stored.
bool mutedShown(const Contact &group);

// A change of the group settled from any screen (its mute switch turned on another
// screen, or on this one opened again, a rename) or its finding ended, while `screen`
// lives: the mute switch shows mutedShown of the group as now stored, and `reread` runs
// with the stored row.
void followChanges(QObject *screen, const QString &groupId, Switch *toggle,
                   std::function<void(const Contact &stored)> reread);

// The group's name as every screen shows it: the title of its chat when one is stored
// (a rename announced in the chat, or the user's own, retitles it first; a directory
// load that brings a new name retitles it too), else the directory row's name; empty
// when neither is stored.
QString nameOf(const QString &groupId);
// The same, of the directory row already read.
QString nameOf(const Contact &group);

// The confirmation before dissolving or leaving: "提示", `question`, "取消" and "确定",
// tagged kDissolveConfirmTag or kLeaveConfirmTag. `confirmed` runs on "确定".
void confirmLeaving(BaseViewController *screen, bool dissolve, const QString &question,
                    std::function<void()> confirmed);

// "dropGrp" (dissolve) or "exitGrp" (leave) under the loading overlay; the answer takes
// every overlay off the screen. A change the server made and the local copy follows:
// the alert "提示" / `words.done` with "确定", whose button runs `closed`. A change the
// server made while the local copy lags: the notice saying so, and the user stays. A
// refusal, or a server not reached: the notice `words.refused`.
void leave(BaseViewController *screen, const QString &groupId, bool dissolve, const Words &words,
           std::function<void()> closed);

// "getJoinGrpQrCode" under the loading overlay: `shown` runs with the answer's
// "qrCodeSrc" (a path on the file server or a whole "http" address); a failure says
// `failed`.
void askForQrCode(BaseViewController *screen, const QString &groupId, const QString &failed,
                  std::function<void(const QString &source)> shown);

// What a "ContactChangeMessage" says of one group: nothing, a new name (the group's
// chat took it: nameOf), or the end of the group or of the user's place in it.
struct Change
{
    enum Kind { None, Renamed, Ended };
    Kind kind = None;
};
Change changeOf(const Notification &notification, const QString &groupId);

} // namespace GroupSteps
