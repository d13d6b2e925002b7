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
// outcome owes a finding under a key; what finds it out is a request of its own:
// - a change of friends, groups or members: the directory refresh ("refreshAdBook"),
//   one for every road that owes it, after which each road reads the store;
// - a set of a value: the newest asked set, sent again (a key of the road's own);
// - a chat message: the chat's history ("queryHisMessage"), one for the chat's messages.
//
// A finding goes as soon as the server answers again (any reply, serverAnswered), and
// when a user taps the same intent again (tryNow). Where nothing else gets an answer, the
// application asks by itself: one finding at a time, the oldest first, after 5 s, then
// twice the delay before, at most 60 s; only while something is owed, so nothing polls
// otherwise. A finding that got no answer again stays owed (each road waiting on it hears
// so); one the server answered, whatever it said, is found. Findings are kept for the
// sign-in they were owed in: a change of sign-in drops them (each road hears so). Main
// thread.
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
    };
    // A finding's request ends: with the server's answer, or none when it got none
    // (failed in transport).
    using Ended = std::function<void(const std::optional<Answer> &answer)>;
    // A reply as a finding reads it: none when it failed in transport.
    static std::optional<Answer> answerOf(bool success, int code, const std::optional<QString> &desc,
                                          const QVariant &data);
    using Attempt = std::function<void(Ended ended)>;
    enum class Turn {
        Answered, // the server answered the finding: the outcome can be read
        NoAnswer, // this try got no answer; the finding stays owed
        Dropped,  // the sign-in it was owed in has ended
    };
    using Heard = std::function<void(Turn turn, const Answer &answer)>;

    explicit OwedFindings(DataEngine *hub);

    // Owes the finding `key` in the sign-in of now; `attempt` is the request that finds
    // it out (the first owed of a key gives it; later ones of the key share it). `heard`
    // is told after every try until the server answers or the sign-in ends. Answers a
    // ticket that withdraws it.
    quint64 owe(const QString &key, Attempt attempt, Heard heard);
    // Nobody waits for it any more (a newer change of the same value was asked): a key
    // nobody waits for is owed no more.
    void withdraw(quint64 ticket);
    // The same intent was asked again: its finding goes now, unless it is out.
    void tryNow(const QString &key);
    // The server has answered a request: every finding owed goes.
    void serverAnswered();

    int owedCount() const { return int(m_owed.size()); }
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
    };
    struct Owed
    {
        QString key;
        Attempt attempt;
        SignInStamp signIn;
        QList<Waiting> waiting;
        bool out = false;
        quint64 serial = 0; // of the try out, so that a withdrawn key's late answer is dropped
    };

    Owed *find(const QString &key);
    // Owed no more: each road waiting on it hears `turn`.
    void drop(const QString &key, Turn turn, const Answer &answer);
    void run(const QString &key);
    void ended(const QString &key, quint64 serial, const std::optional<Answer> &answer);
    void scheduleProbe();
    void probe();
    bool anyOut() const;
    bool current(const SignInStamp &signIn) const;

    DataEngine *m_hub;
    QList<Owed> m_owed; // oldest first
    quint64 m_nextTicket = 0;
    quint64 m_nextSerial = 0;
    int m_failures = 0;
    int m_firstMs = 5000;
    int m_longestMs = 60000;
    QTimer *m_timer; // a child, so that it moves with the hub to the main thread
};
