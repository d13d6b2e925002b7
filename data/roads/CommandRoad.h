#pragma once

#include "data/Findings.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QObject;

// One command to the campus server and the whole of what follows its answer: the
// sign-in it belongs to, what counts as success, what the answer changes on the device
// (settings, rows, broadcasts), the directory refresh after a change of friends or
// groups, and who is told the outcome. The area roads (ProfileRoads, FriendRoads,
// GroupRoads, PublicRoads, ChatRoads) make one for each command that changes the user's
// data; a screen starts it, or hands it to ScreenRequest for its overlay and notice:
//
//     GroupRoads::setMuted(group, true).start(screen, [screen](const CommandRoad::Outcome &outcome) {
//         if (!outcome.accepted())
//             screen->showAlertHUD("设置失败！");
//         else
//             screen->showAlertHUD(outcome.done() ? "设置成功！" : CommandRoad::outcomeText("设置", outcome));
//     });
//
// (The completion is not told after a change of sign-in: an overlay goes through
// ScreenRequest::busy or whenAnswered, never through the completion.)
//
// The road takes the sign-in when it starts. When the answer comes back:
// - in another sign-in (a sign-out, another user): it is dropped (logged); nothing is
//   stored and nobody is told, so nothing of one user reaches another's store;
// - otherwise, on success, what the answer changes is stored in the road's sign-in,
//   whether or not anybody still waits: the server has already done it. Then the
//   directory is refreshed when the road asks for it;
// - last, the completion runs with the outcome, only while its context lives (a road
//   started without a context tells its completion always).
//
// One intent, one command: a road that changes the user's data says what its intent is
// (oneAtATime, latestWins), and the rule holds on the data floor for every screen, a
// screen opened again included. An intent is out from the start of its road until the
// road has settled: its command, and whatever follows the answer (the directory
// refresh included). A start of an intent that is out sends nothing and follows the road
// out instead: it is told when that road settles, and of its outcome when it asked the
// same from another screen (whenFollowing, requestedBy).
//
// What a settled change is told to every screen that shows it (announcing) comes once
// the road has settled in its sign-in, from the newest change of a subject only.
class CommandRoad
{
public:
    struct Outcome
    {
        enum Kind {
            Done,       // the server did it, and what it changed is stored
            Refused,    // the server said no, or its answer fails the road's success test
            Unreached,  // nothing reached the server (or, for a read, no answer came back)
            Unanswered, // the command went and no answer came: whether the server made the
                        // change is not known. Only of a road that changes something, one
                        // that names its intent or keeps its effect for every outcome; a
                        // read without an answer simply read nothing (Unreached). A road
                        // that finds it out (findingOut...) tells what it found later
            SyncFailed, // done on the server; the directory refresh after it failed
            StoreFault, // done on the server; what it changed could not be stored
            Unsent,     // nothing was sent: what the command stands on could not be stored
            Overtaken,  // a set whose answer was lost, found not to count: the server holds
                        // another value than the one asked and the one before it (set
                        // elsewhere meanwhile). Nothing of it is sent again; what is stored
                        // shows the server's value, and the screen says it was changed
                        // elsewhere (overtakenText)
        };
        Kind kind = Refused;
        int code = 0; // the answer's code; a transport failure's (ServerEngine::kUnreachedCode ...)
        std::optional<QString> desc;
        // The server answered, and not with a success (its head's "success" not "true"):
        // `desc`, when there is one, is then its reason. Not so of a transport failure,
        // whose description is the application's own, nor of a success that the road's
        // test finds wanting.
        bool serverSaidNo = false;
        QVariant data;
        QVariantMap params; // what was sent, with the address of a file uploaded first
        // A newer change of the same subject was asked after this one (a road where the
        // latest wins) and is still out: a screen shows what was asked last, and tells
        // the newest change's outcome only.
        bool newerAsked = false;
        bool done() const { return kind == Done; }
        // The server took the command, whatever became of the local copy.
        bool accepted() const { return kind == Done || kind == SyncFailed || kind == StoreFault; }
        // Whether the server made the change is not known: neither accepted nor a failure.
        bool unknown() const { return kind == Unanswered; }
    };

    using SuccessTest = std::function<bool(const QVariant &data)>;
    // What an answer changes on the device; false when it could not be stored.
    using Effect = std::function<bool(const Outcome &answer)>;
    using Completion = std::function<void(const Outcome &outcome)>;

    explicit CommandRoad(const QString &command, const QVariantMap &params = {});
    CommandRoad(CommandRoad &&) noexcept;
    CommandRoad &operator=(CommandRoad &&) noexcept;
    ~CommandRoad();

    const QString &command() const;

    // What the data of a successful answer must satisfy to count as success.
    CommandRoad &succeedsWhen(SuccessTest test);
    // Success tests the roads name: a "result" entry in the data (its value whatever it
    // is), and any data at all (neither missing nor null).
    static bool hasResult(const QVariant &data);
    static bool hasData(const QVariant &data);

    // Which outcomes change something on the device: a success (the common case); any
    // answer of the server, a refusal too (a request the server has dealt with either
    // way); or every outcome, also when nothing reached the server.
    enum class When { Done, Answered, Always };
    // What the answer changes on the device.
    CommandRoad &keeping(Effect effect, When when = When::Done);
    // After a success (and its effect), the directory refresh (DirectorySync) with the
    // session id and business id its notification carries: its failure makes the outcome
    // SyncFailed or StoreFault. An outcome that is not known owes the directory a refresh
    // once the server answers again (DataEngine::refreshDirectoryOnceAnswered), so that a
    // change made anyway shows; a road that finds its outcome out in the directory
    // (findingOutInDirectory) is that refresh's, and none follows.
    CommandRoad &refreshingDirectory(const std::optional<QString> &sessionId = std::nullopt,
                                     const std::optional<QString> &businessId = std::nullopt);
    // A road that may change friends or groups without a refresh of its own after it (its
    // answer carries the delta, or tells whether a refresh is needed): an outcome that is
    // not known owes the directory a refresh all the same.
    CommandRoad &changingDirectory();
    // The file goes up to the file servlet first, under `servicePath` (UploadFile), and
    // its address becomes the command's parameter `urlParameter`. The command goes only
    // once the file is there, and only in the sign-in the road started in: after a change
    // of sign-in nothing follows the upload but whenAnswered. A failed upload ends the
    // road as Unreached.
    CommandRoad &uploadingFirst(const QString &filePath, const QString &servicePath, const QVariantMap &uploadParams,
                                const QString &urlParameter);
    // What the command stands on, stored right before the command goes (at start, or
    // once the file is up on a road that uploads first), in the sign-in the road holds:
    // the step may complete the parameters the command carries (the file's address is
    // among them by then). When it answers false nothing is sent, and the road ends as
    // Unsent: whenAnswered, the effect kept for every outcome (When::Always),
    // whenSettled and the completion follow as for any outcome.
    CommandRoad &storingFirst(std::function<bool(QVariantMap &params)> store);
    // The reply cache: a successful answer is kept, and start() answers the one kept.
    CommandRoad &cached();
    // A sign-in request: its answer begins the sign-in itself, so the road is held to none.
    CommandRoad &beginsSignIn();
    // One intent at a time: while a road of the same command and the same parameters is
    // out in this sign-in (any sign-in for a road that begins one), start() sends
    // nothing and tells nobody: a second tap, or a tap on a screen opened again, is
    // ignored. With a subject, the intent is the command and the subject whatever the
    // parameters (one sign-in at a time, say).
    CommandRoad &oneAtATime();
    CommandRoad &oneAtATime(const QString &subject);
    // The latest wins: the roads of the same command and subject in this sign-in (a
    // group's mute, a new head image) go out one after another, in the order they were
    // started. A newer road's start ends every older one whose command has not gone yet
    // (one still uploading, or waiting its turn): nothing of it is sent, and nobody is
    // told but whenAnswered and whenSettled. A newer command goes only once an older one
    // already sent has settled, so the server takes them in order and the last asked
    // wins. A road that asks what the newest one out asks already (the same parameters,
    // and no file to upload) starts nothing.
    CommandRoad &latestWins(const QString &subject);
    // What a change whose command went and whose answer never came does: it owes a
    // finding-out (OwedFindings), which goes once the server answers again, and until
    // the outcome is found out the intent stays out. The road's completion hears at once
    // that the outcome is not known (the screen says so, and its overlay goes); a start
    // of the intent meanwhile follows it, sends nothing, and makes the finding go at once:
    // it hears what is found, or, when that try gets no answer either, that the outcome
    // is still not known. What the read's answer tells is Findings' to judge: found made,
    // the road ends as if the server had answered with what was found (the effect, the
    // announcement, the completion of the road, told a second time, and of those that
    // follow it); found not made, a road with an intent sends its command once more, as
    // its intent is still out and unless a newer set of its subject was asked, and never
    // a second time: found not made again, it ends not made (Unreached), as does a road
    // without an intent (a message); found set elsewhere (a set of a value), it ends
    // Overtaken. An answer that does not tell yet leaves the finding owed, asked again
    // after a while, for OwedFindings::kLifetimeMs from its first owing at most: then the
    // outcome stays not known (the completion heard so once), what is stored stands, and
    // the intent is free, so that the user's next start is the one send. Whatever the
    // finding ends in, every screen that shows the change is told (announcing).
    CommandRoad &findingOut(Findings::Read read);
    // A change of friends, groups or members: the directory refresh (Findings::inDirectory),
    // after which `made` reads the store. No refresh follows a change so found.
    CommandRoad &findingOutInDirectory(std::function<bool()> made);

    // A set of a value, `subject` ("groupName/<group id>", "workStatus"): one set of a
    // subject goes at a time (a newer waits until the older's command, or the try that
    // finds it out, has ended), and a set is never sent again once a newer one of its
    // subject was asked (the newer counts), nor once it has waited to be found out for
    // OwedFindings::kLifetimeMs from its first owing (what is stored then stands).
    //
    // Found out by the read of the value (Findings::ofValue): the value asked (`asked` of
    // the parameters sent) is made, the value from `before` not made, any other was set
    // elsewhere, `keepHeld` storing that value where the read did not, so that every
    // screen shows it.
    CommandRoad &findingOutByReading(const QString &subject, Findings::ValueRead read,
                                     std::function<QString(const QVariantMap &params)> asked, const QString &before,
                                     std::function<void(const QString &held)> keepHeld = {});
    // A set that no read of the server tells (the work state, the labels, a sign-for):
    // nothing of it is ever sent again by the application (but a sign-for, once:
    // sendingOnceMore), since a copy sent again could land over a value set in another
    // place, and a silent server takes every copy. Its
    // outcome, when not known, stays not known (the completion hears so once), and the
    // effect keeps what was asked as a success would: a lost answer is most often a change
    // made, and a sign-in's profile or the user's next change tells otherwise.
    CommandRoad &settingUnread(const QString &subject);
    // The one exception, of a set that no read tells and that goes one way only (a
    // notice signed for stays signed for, on every device, so that a copy sent again
    // lands over nothing): its command, when its outcome is not known, goes once more,
    // two transfer timeouts after it went, and never again. The intent stays out until
    // that copy's answer (or its loss); taken, the road ends as an answer would (the
    // completion told a second time), and whatever else it comes to, the outcome stays
    // not known and what was asked stays kept. A server that takes the first copy late
    // takes both.
    CommandRoad &sendingOnceMore();
    // The member `key` of a map as text, an absent one as empty (JsonText::textOf): the
    // value asked of the parameters sent, or the value held of a record read.
    static std::function<QString(const QVariantMap &map)> textAt(const QString &key);
    // The value asked by the newest set of `subject` still out in this sign-in (being
    // sent, waiting its turn, or being found out): the parameters it sends. A screen
    // opened meanwhile shows it, so that leaving it asks the same again.
    static std::optional<QVariantMap> askedOut(const QString &subject);

    // Whether a road of this road's intent is out now, so that start() would send
    // nothing: a screen that readies something for the answer asks first.
    bool isOut() const;
    // What makes two asks the same, where the parameters sent carry a list in the order
    // it was picked (members ticked, labels chosen): the parameters with every such list
    // in one order (sortedList). The intent, and whether a road asks what another one
    // asks, are read from these instead of the parameters sent.
    CommandRoad &askedAs(const QVariantMap &same);
    // A list of ids in one order: the comma-separated text sorted, its empty items
    // dropped.
    static QString sortedList(const QString &commaSeparated);

    // Who asked (a screen; compared while it lives, never used). A start whose intent is
    // out sends nothing and follows the road that is out: its whenFollowing runs at once,
    // its whenAnswered and whenSettled when that road has settled, and its completion
    // with that road's outcome when that road asked the same (askedAs) and nobody of this
    // requester has been told of it yet: a screen opened again hears the outcome of the
    // change it asked for again, the screen that asked first is not told twice. A road of
    // no requester is told of no outcome it did not ask for.
    CommandRoad &requestedBy(QObject *requester);
    CommandRoad &whenFollowing(std::function<void()> following);

    // What a settled change tells every screen that shows it, once the road has settled
    // in its sign-in (after its effect and the directory refresh), before the completion
    // and whether or not anybody waits: told when the answer is one the road keeps
    // (keeping's When), whether or not it has an effect. Of the changes of one subject
    // (latestWins) only the newest tells, whatever its answer: the screens then read what
    // is stored.
    CommandRoad &announcing(std::function<void()> announce);

    // Runs when the command itself goes to the server: at start, or once the file is up
    // on a road that uploads first. A screen puts its overlay on here, so that it covers
    // the command and not the upload before it. Runs while the context lives.
    CommandRoad &whenSent(std::function<void()> sent);
    // Runs as soon as the server's answer (or the failure to reach it) is there, before
    // anything is stored and whatever the sign-in, while the context lives: a screen
    // takes its overlay off here. On a road that uploads first, the upload's answer in
    // another sign-in ends the road here.
    CommandRoad &whenAnswered(std::function<void()> answered);
    // Runs when nothing of the road is out any more: with whenAnswered, or, on a road
    // whose success is followed by the directory refresh, at the refresh's answer; in
    // either case before the completion and whatever the sign-in, while the context
    // lives. A screen whose overlay covers the refresh too takes it off here.
    CommandRoad &whenSettled(std::function<void()> settled);

    // What a screen says when the server took its change but the local copy lags: the
    // action's words followed by "成功：服务器同步失败！" (SyncFailed) or "成功:本地更新失败！"
    // (StoreFault); empty for any other outcome.
    static QString outcomeText(const QString &action, const Outcome &outcome);
    // What a screen says of a command the server did not take: its own failure words,
    // followed by the server's reason when the server said no with a description
    // ("创建失败！" and "只能挂靠到您所在的群" make "创建失败！只能挂靠到您所在的群"; words that
    // end without a mark take "：" before it); or, when whether it took it is not known,
    // unknownText(). Every notice of a failure is made here, so each says the reason.
    static QString failureText(const QString &failure, const Outcome &outcome);
    // "网络超时，请稍后查看结果": the command went and no answer came.
    static QString unknownText();
    // "已在别处修改": a change found overtaken (Overtaken) by one made elsewhere meanwhile,
    // which stands.
    static QString overtakenText();

    // Starts the road, once. The completion runs with the outcome only while `context`
    // lives; a null context tells it always. Answers the data of the answer kept in the
    // reply cache when cached() was asked for and one is kept, otherwise an invalid value.
    // A road whose intent is out (isOut) sends nothing and follows the road out
    // (requestedBy).
    QVariant start(QObject *context = nullptr, Completion completion = {});

private:
    struct State;
    std::shared_ptr<State> m_state;
};
