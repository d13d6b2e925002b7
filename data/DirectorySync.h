#pragma once

#include "base/ParsedJson.h"
#include "data/OwedFindings.h"
#include "data/SignInStamp.h"

#include <QMutex>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class DataEngine;
class GlobalVariables;
class QObject;

// The local copy of the directory kept up to date: the one refresh ("refreshAdBook"
// from the stored address-book version, the delta applied on the main thread) and the
// load of a delta {"version", "updates"} with the version stored after its rows.
//
// One refresh serves many asks: those made in one turn (a batch of pushed command records)
// go as one, and those made while a refresh is out go as one more after it, each ask told
// the outcome of the refresh that served it. Two kinds of caller use the refresh. A pushed command that changed friends or groups
// (MessageDispatch) sets it off and waits for nothing. A change this user made and the
// server accepted (the command roads) waits for it: the outcome follows the stored
// rows, and a failure here means only that the local copy lags, since the change is
// already made on the server; the version stays, and the next refresh, check-in or
// push-driven refresh brings the rows. A change whose command went without an answer
// (CommandRoad's Unanswered) may have been made all the same: the refresh that finds it
// out (findOut) is owed until the server answers (OwedFindings).
class DirectorySync
{
public:
    enum class Outcome {
        Done,          // the delta is stored (or there was none to store)
        ServerFailure, // refused by the server or lost on the way
        StoreFault,    // the rows could not be stored
    };
    // `description` is the reply's description (e.g. "连接失败") for a server failure.
    using Completion = std::function<void(Outcome outcome, const QString &description)>;
    // When the delta of a successful reply is applied: a turn of the main loop after
    // the reply (what a pushed command sets off), or in the reply's own turn, right
    // before the completion (what a command of this user waits for).
    enum class Apply { NextTurn, InReply };

    DirectorySync(DataEngine *hub, GlobalVariables &globals);

    // Sends the refresh in the calling thread's sign-in. The session id and business id
    // are what "ContactChangeMessage" carries when rows came (the group rename passes
    // the group's session id and "updateGrpName"; a plain refresh neither). The
    // completion, if any, runs once on the main thread with the outcome, after the
    // delta was applied, and only while `context` lives (a null context: always); the
    // delta is stored either way. A reply that comes back after the sign-in changed
    // (or, applied a turn later, whose sign-in changed by then) is dropped and logged:
    // nothing is stored and nothing is called but `answered`, which runs on the main
    // thread as soon as the reply (or the failure to get one) is there, whatever the
    // sign-in: a screen takes its overlay off there.
    void refresh(const std::optional<QString> &sessionId, const std::optional<QString> &businessId,
                 Apply when = Apply::NextTurn, QObject *context = nullptr, Completion completion = {},
                 std::function<void()> answered = {});

    // Finds out what a change of friends or groups whose answer never came did: the
    // refresh, its delta applied in the reply's turn, then `ended` with the server's
    // answer, or none when the refresh got none either (OwedFindings, which the hub
    // runs it for). Main thread.
    void findOut(std::function<void(const std::optional<OwedFindings::Answer> &answer)> ended);

    // What a screen shows when the server accepted its change but the refresh failed:
    // the action's words followed by "成功：服务器同步失败！", or, when storing failed,
    // by "成功:本地更新失败！". Empty for Done.
    static QString outcomeText(const QString &action, Outcome outcome);

    // Applies a delta; "ContactChangeMessage" follows when sendout is set and rows
    // came. False only when the rows could not be stored (the version then stays); a
    // delta without "updates" stores nothing and answers true.
    bool apply(const QVariant &txl, const std::optional<QString> &sessionId,
               const std::optional<QString> &businessId, bool sendout);
    // Stores a delta's rows, then its version. An "updates" that is not a list, or rows
    // that could not be committed, answer false and keep the version; rows that are not
    // objects or lack PK_ID are skipped. A delta without "updates" only stores its
    // version. `loaded` receives the number of rows written. With valid `keptRows` (the
    // sign-in's rows, left in the parsed reply), those are the delta's rows.
    // The chats of the groups whose names the rows changed take the new names
    // (ChatSessions::loadFollowingGroupNames), and announceRenamed tells it.
    bool store(const QVariantMap &txl, int *loaded = nullptr, const ParsedJson::List &keptRows = {});
    // Every screen that shows one of the groups a directory load renamed is told: the
    // group's change (SettledChanges::groupChanged) and "ContactChangeMessage" with
    // "updateGrpName" and the chat's session id, as a rename announced in the chat tells
    // it. Any thread.
    static void announceRenamed(const QStringList &groupIds);

private:
    // One ask of a refresh: who waits for it, and for what. `heard`, when given, is told
    // the reply's head (none for a transport failure) once the delta is applied.
    struct Ask
    {
        SignInStamp signIn;
        std::optional<QString> sessionId;
        std::optional<QString> businessId;
        Apply when = Apply::NextTurn;
        QPointer<QObject> context;
        bool hasContext = false;
        Completion completion;
        std::function<void()> answered;
        std::function<void(const std::optional<OwedFindings::Answer> &)> heard;
    };
    // Asks made in one turn go as one refresh at its end; asks made while a refresh is
    // out go as one more after it.
    void ask(Ask asked);
    void sendWaiting();
    void send(const SignInStamp &signIn, QList<Ask> asks);
    // "ContactChangeMessage" with the session id and business id.
    static void announce(const std::optional<QString> &sessionId, const std::optional<QString> &businessId);

    DataEngine *m_hub;
    GlobalVariables &m_globals;
    QMutex m_mutex; // the asks come from the main and the push threads
    QList<Ask> m_waiting;
    bool m_out = false;
    bool m_scheduled = false;
};
