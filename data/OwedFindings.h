#pragma once

#include "data/SignInStamp.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

class DataEngine;

// What the application owes itself after a change whose command went and whose answer
// never came: finding out whether the server made it. A command road that keeps such an
// outcome owes a finding under a key; what finds it out is a request of its own, shared
// by every road of the key:
// - a change of friends, groups or members, and a value the directory holds: the
//   directory refresh ("refreshAdBook"), after which each road reads the store;
// - a value another read tells: that read (the user's information, the apps list, the
//   group's information);
// - a chat message: the chat's history ("queryHisMessage").
// A set of a value that no read tells owes nothing: it is kept as asked, never sent again.
//
// A finding goes as soon as the server answers again (any reply, serverAnswered), and
// when a user taps the same intent again (tryNow). Where nothing else gets an answer, the
// application asks by itself: one finding at a time, each in turn (the one asked longest
// ago first), after 5 s, then twice the delay before, at most 60 s; only while something
// is owed, so nothing polls otherwise. A try that got no answer stays owed (each road
// waiting on it hears so). A try the server answered is read by each road waiting on it,
// which says whether that told it what it waits for: one told is owed no more; one not
// told yet (a refusal, a read begun too soon after the command to tell "not made") is
// asked again by the application's own asking, not at every answer of the server, which
// would only ask the same again.
//
// Findings belong to the sign-in they were owed in: one of a new sign-in never shares a
// request of an older one, and a change of sign-in drops the older's (each road waiting
// hears so). A road may set a time by which it stops waiting, counted with the time the
// machine slept: past it, it hears that it has expired, before anything more is asked
// for it; a try out at that time is waited for, and its answer heard first. Main thread.
class OwedFindings : public QObject
{
    Q_OBJECT
public:
    // What the server answered a finding (a refusal too).
    struct Answer
    {
        bool success = false;
        int code = 0;
        std::optional<QString> desc;
        QVariant data;
        // When the try began (Clock::steadyMs): what the server held then, at the latest.
        qint64 beganMs = 0;
    };
    // A finding's request ends: with the server's answer, or none when it got none
    // (failed in transport).
    using Ended = std::function<void(const std::optional<Answer> &answer)>;
    // A reply as a finding reads it: none when it failed in transport.
    static std::optional<Answer> answerOf(bool success, int code, const std::optional<QString> &desc,
                                          const QVariant &data);
    using Attempt = std::function<void(Ended ended)>;
    // The attempt that sends `command` with `params` (DataEngine::serverCall) and ends
    // with its reply.
    static Attempt asking(const QString &command, const QVariantMap &params);
    enum class Turn {
        Answered, // the server answered the finding: the road reads what it tells
        NoAnswer, // this try got no answer; the finding stays owed
        Dropped,  // the sign-in it was owed in has ended
        Expired,  // owed longer than the road's limit: nothing more is asked for it
    };
    // Told after every try until the road has what it waits for. After an Answered turn
    // it says whether the answer told it (true: owed no more) or not yet (false).
    using Heard = std::function<bool(Turn turn, const Answer &answer)>;

    // How long a set of a value waits to be found out, from the moment it was first owed:
    // past it, what is stored stands, and nothing older is sent over what may have been
    // set since.
    static constexpr qint64 kLifetimeMs = 10 * 60 * 1000;
    // The time `ms` from now, of the clock the limits are counted in (sleep included).
    static qint64 deadlineIn(qint64 ms);

    explicit OwedFindings(DataEngine *hub);

    // Owes the finding `key` in the sign-in of now; `attempt` is the request that finds
    // it out (the first owed of a key in the sign-in gives it; later ones share it).
    // `heard` is told after every try until it is told, its sign-in ends, or, with an
    // `expiresAtMs` (deadlineIn), that time has passed. Answers a ticket that withdraws it.
    quint64 owe(const QString &key, Attempt attempt, Heard heard, std::optional<qint64> expiresAtMs = std::nullopt);
    // Nobody waits for it any more (a newer change of the same value was asked): a key
    // nobody waits for is owed no more.
    void withdraw(quint64 ticket);
    // The same intent was asked again: the finding of the sign-in of now goes now,
    // unless it is out.
    void tryNow(const QString &key);
    // Whether a try of the finding of the sign-in of now is out.
    bool isOut(const QString &key) const;
    // The server has answered a request: every finding owed goes that waits for the
    // server to answer again.
    void serverAnswered();

    // The findings owed in the sign-in of now.
    int owedCount() const;
    // The self-asked tries' delays: after `firstMs`, each time twice the delay before, at
    // most `longestMs` (5 s and 60 s; tests shorten them).
    void setDelays(int firstMs, int longestMs);

signals:
    // A finding was sent by the application's own back-off (tests count them).
    void probed(const QString &key);

private:
    struct Waiting
    {
        quint64 ticket = 0;
        Heard heard;
        qint64 expiresAtMs = 0; // of the clock that counts sleep; 0: never
    };
    struct Owed
    {
        QString key;
        Attempt attempt;
        SignInStamp signIn;
        QList<Waiting> waiting;
        bool out = false;
        // Answered, but not yet what its roads wait for: asked again after a delay only.
        bool waitsForTime = false;
        quint64 serial = 0; // of the try out, so that a withdrawn key's late answer is dropped
        qint64 tryBeganMs = 0; // of Clock::steadyMs
        qint64 lastTryMs = 0;  // the same, kept: the self-asked tries go in turn
    };

    Owed *find(const QString &key, quint64 generation);
    const Owed *find(const QString &key, quint64 generation) const;
    // Owed no more: each road waiting on it hears `turn`.
    void drop(const QString &key, quint64 generation, Turn turn);
    // Those waiting past their limit hear that they have expired, but for those whose try
    // is out (they hear its answer first); a key nobody waits for any more is owed no more.
    void expire();
    void run(const QString &key, quint64 generation);
    void ended(const QString &key, quint64 generation, quint64 serial, const std::optional<Answer> &answer);
    void scheduleProbe();
    void probe();
    bool anyOut() const;
    bool current(const SignInStamp &signIn) const;
    static qint64 nowMs();

    DataEngine *m_hub;
    QList<Owed> m_owed; // oldest first
    quint64 m_nextTicket = 0;
    quint64 m_nextSerial = 0;
    int m_failures = 0;
    int m_firstMs = 5000;
    int m_longestMs = 60000;
    QTimer *m_timer; // a child, so that it moves with the hub to the main thread
};
