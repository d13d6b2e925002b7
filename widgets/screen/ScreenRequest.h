#pragma once

#include "data/roads/CommandRoad.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

// A request of a screen to the campus server, and what the screen makes of its answer:
// the busy overlay, the failure notice and the screen's own steps. What the answer
// changes on the device is the road's (CommandRoad, made by the area roads on the data
// floor) and happens whether or not the screen still waits; a screen keeps only what
// belongs to a screen:
//
//     ScreenRequest(this, GroupRoads::rename(groupId, name))
//         .busy(this)
//         .failureNotice(QStringLiteral("修改失败！"))
//         .done([this](const QVariant &) { showAlertHUD(QStringLiteral("修改成功！")); })
//         .send();
//
// A request that only reads names its command and parameters itself:
//
//     ScreenRequest(this, QStringLiteral("findUser"), {{QStringLiteral("keyword"), keyword}})
//         .busy(this)
//         .failureNotice(QStringLiteral("查找人失败"))
//         .done([this](const QVariant &data) { showPeople(data); })
//         .send();
//
// When the answer comes back (or, on a road that uploads first, when the upload's does
// in another sign-in):
// - the busy overlay this request put on is taken off (while the view lasts), and no
//   other: two requests of one screen answered together each take off their own;
// - a check given to wantedWhile() answers false (a newer search of the screen): the
//   screen's steps are dropped;
// - the sign-in has changed since the request was sent (a sign-out, another user):
//   the answer is dropped (logged), so nothing of one user reaches another;
// - the road stores what the answer changes;
// - the owner has gone: the screen's steps are dropped (logged); they never run on a
//   gone screen, so they may use the owner's `this`;
// - the outcome is a success: `done` runs with the data. Otherwise the failure notice is
//   shown on the owner screen when the server did not take the command (a refusal, with
//   the server's reason after it, or nothing reached it), CommandRoad::unknownText()
//   instead when whether it took it is not known (the command went and no answer came),
//   and `fail` runs with the outcome;
// - `replied`, when given, runs last with the outcome whatever it is;
// - but a set found overtaken (CommandRoad's Overtaken: set elsewhere meanwhile) runs
//   none of them: every screen that shows it has read the server's value from the
//   store already, and the screen that asked (the owner, the screen it was asked on, or,
//   that one gone, the main stack's top) says CommandRoad::overtakenText().
//
// An outcome that is not known (the command went and no answer came) takes the overlay
// off, whatever it covers; where the road finds the outcome out (CommandRoad's
// findingOut...), the steps run a second time once it is found, as for an answer, while
// the owner lasts. A tap of the same intent meanwhile shows the check under way and
// hears what it finds, or that the outcome is still not known.
//
// A null owner is a request of no screen (a follow-up the user does not wait for):
// it is handled in its sign-in alone.
//
// Whatever holds the screen says so for as long as it holds: the overlay, its prompt
// included, stays from the send until the answer (or the settle, busyThroughRefresh), and
// goes with the hold.
//
// A tap whose change is out already (the same intent, CommandRoad::oneAtATime) sends
// nothing and shows that the change is under way: the overlay of the request (its busy
// view, else the screen it was asked on) until the change out has settled. Then, when it
// asked the same from another screen (a screen left and opened again), its steps run
// with that change's outcome, as if its own command had been answered; the screen that
// asked first is not told twice.
class ScreenRequest
{
public:
    using Reply = CommandRoad::Outcome;
    using SuccessTest = CommandRoad::SuccessTest;

    ScreenRequest(QObject *owner, CommandRoad road);
    ScreenRequest(QObject *owner, const QString &command, const QVariantMap &params = {});
    ScreenRequest(ScreenRequest &&) noexcept;
    ScreenRequest &operator=(ScreenRequest &&) noexcept;
    ~ScreenRequest();

    // The loading overlay on `view` from the send of the command until its answer comes
    // back (on a road that uploads a file first, from the end of the upload).
    ScreenRequest &busy(QWidget *view);
    // The overlay with `prompt` instead of "正在加载中...", for as long (it does not hide
    // itself while the request holds the view).
    ScreenRequest &busy(QWidget *view, const QString &prompt, bool animated = true);
    // The screen a request of no owner was asked on (its steps run whether or not the
    // screen lasts): where a tap whose change is out shows it under way, and who asked.
    ScreenRequest &askedOn(QWidget *screen);
    // The answer takes every overlay off the view, not only the top one.
    ScreenRequest &clearingAllOverlays(bool animated);
    // The overlay also covers the directory refresh that follows a success of the
    // road, until its answer (whatever the sign-in then).
    ScreenRequest &busyThroughRefresh();

    // What the data of a successful answer must satisfy to count as success.
    ScreenRequest &succeedsWhen(SuccessTest test);
    static bool hasResult(const QVariant &data) { return CommandRoad::hasResult(data); }
    static bool hasData(const QVariant &data) { return CommandRoad::hasData(data); }

    // When the server did not take the command, the owner screen says `text` with its
    // own showAlertHUD (CommandRoad::failureText: the server's reason after it when the
    // server said no with one; the unknown outcome's words when whether it took it is
    // not known).
    ScreenRequest &failureNotice(const QString &text);

    ScreenRequest &done(std::function<void(const QVariant &data)> done);
    ScreenRequest &fail(std::function<void(const Reply &reply)> fail);
    ScreenRequest &replied(std::function<void(const Reply &reply)> replied);
    // Runs as soon as the answer (or the failure to reach the server) is there, on the
    // main thread and whatever the sign-in then, while the owner lasts: for what must end
    // with the request however it ends (a hold on the window).
    ScreenRequest &answered(std::function<void()> answered);

    // Dropped, too, when `stillWanted` answers false at the answer (asked only while
    // the owner lasts).
    ScreenRequest &wantedWhile(std::function<bool()> stillWanted);
    // The reply cache: a successful answer is kept, and send() answers the one kept.
    ScreenRequest &cached();
    // A sign-in request: its answer begins the sign-in itself, so it is held to none.
    ScreenRequest &beginsSignIn();

    // Sends the request (once); answers the cached answer's data when cached() was
    // asked for and one is kept, otherwise an invalid value.
    QVariant send();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
