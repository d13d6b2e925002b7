#pragma once

#include "data/roads/CommandRoad.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The commands of public accounts and web applications whose answer changes the user's
// data, each written once, and the one step that stores a list of accounts. Every
// change of the stored accounts is followed by "PUBLIC_ATTENTION_BROADCAST", so the apps
// tab, the home page and the tab badge follow it; an account's flags are written as
// columns of their own, never as a row read earlier. Each command that changes something
// is one intent at a time (CommandRoad::oneAtATime).
namespace PublicRoads {

// Whether a refresh of the accounts stamps its time ("LAST_REFRESH_PUBLIC_TIME", after
// which the apps tab asks again once an hour has passed). Every refresh does, but the
// one that follows a scanned app's code.
enum class Stamp { Time, None };

// A list of accounts from the server replaces the stored accounts: the refresh time is
// stamped and "PUBLIC_ATTENTION_BROADCAST" posted. Anything but a list (a reply without
// one) leaves the stored accounts alone and answers false.
bool storeApps(const QVariant &apps, Stamp stamp = Stamp::Time);
// The same for a whole "queryApps" answer: its "apps", then its "dict" (the app
// categories, dictionary type "6") when it holds one. False when the apps were not stored.
bool storeAppsReply(const QVariantMap &data, Stamp stamp = Stamp::Time);

// Whether the last list of accounts that came was refused by the store (a full disk, say):
// the apps tab and the home page show what is stored, so it is asked for again once the
// store has room (CheckIn's watch for room).
bool appsUnstored();

// "queryApps" with the caller's parameters (they differ between the callers and stay
// as they are): the answer is stored as storeAppsReply stores it.
CommandRoad refreshApps(const QVariantMap &params, Stamp stamp = Stamp::Time);

// "subscribe" ({"publicId", "userId"}), counted only when the answer holds "result": the
// account is followed and its messages received; `clearHome` also takes it off the home
// page (the user's-apps list does, the other lists and the detail screen do not).
CommandRoad follow(const QString &appId, bool clearHome);
// "unsubscribe", counted only with "result": the account's chat session and messages
// go, and it is neither followed nor a home app any more.
CommandRoad unfollow(const QString &appId, const QString &sessionId);
// "setMsgReceiveFlag" ({"publicId", "userId", "flag"}), counted only with "result": the
// account's messages are received ("1") or not ("0"). Turned again while a change is
// out, the changes go in turn.
CommandRoad setReceiving(const QString &appId, bool receive);
// "updateSingleAppHomeStatus" ({"appId", "sort", "isHome"}): the app is put on the home
// page at `sort` or taken off it ("0").
CommandRoad setHomeApp(const QString &appId, bool home, const QString &sort);
// "setHomeApps" with the home apps' order ({"appId", "sort", "isHome"} each): each
// app takes its place.
CommandRoad setHomeApps(const QVariantList &apps);

// "sendEvent" ({"eventType" "CLICK", "eventKey": the menu entry's key, "senderId",
// "publicId"}): a click of an account's menu entry; the account answers by push.
CommandRoad sendMenuClick(const QString &appId, const QVariant &key);

// What the newest change of the account's receiving still out asks (true: received),
// none when no change of it is out: a switch opened meanwhile shows it.
std::optional<bool> receivingAsked(const QString &appId);

} // namespace PublicRoads
