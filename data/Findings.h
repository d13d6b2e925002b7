#pragma once

#include "data/OwedFindings.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// What a read of the server tells of a change whose command went and whose answer never
// came. OwedFindings decides when a read goes; this says what its answer means, and the
// command's road (CommandRoad) does what follows:
// - Made: the server has the change; the road ends as if its answer had come.
// - NotMade: the server does not have it, and can no longer be taking it; a change whose
//   intent is still out goes once more (never twice for one ask), anything else ends as
//   not made.
// - Overtaken: the server holds a value set elsewhere since; it stands.
// - NotYet: the answer tells nothing yet (a refusal, a walk that stopped short, or a read
//   too soon to believe that the change is not there); it is read again later.
// - Untold: no read can tell it (a history that goes no further back): the finding
//   ends, the outcome still not known, and the user decides.
//
// A read tells "not made" (or "overtaken") only when it began at least two transfer
// timeouts after the command went (settleMs): a slow server may still be taking a
// command whose answer its asker gave up on, and the read would then overtake it. An
// earlier read can tell only that the change was made. Main thread.
namespace Findings {

enum class Verdict { NotYet, Made, NotMade, Overtaken, Untold };

struct Found
{
    Verdict verdict = Verdict::NotYet;
    // Of Overtaken: the value the server holds.
    QString held;
    // Of Made: what the road reads as the command's answer (a message's time).
    QVariant data;
};

// How long after a command went a read must begin before it may tell that the change is
// not there: two transfer timeouts.
qint64 settleMs();
// Whether a read begun at `readBeganMs` may tell "not there" of a command that went at
// `commandWentMs` (both of Clock::steadyMs).
bool lateEnough(qint64 readBeganMs, qint64 commandWentMs);

// The read that finds a change out, and what its answer tells: `judge` is given the
// answer, the parameters the command sent and when it went.
struct Read
{
    QString key; // roads of one key share one request
    OwedFindings::Attempt attempt;
    std::function<Found(const OwedFindings::Answer &answer, const QVariantMap &sent, qint64 wentMs)> judge;
};

// A change of friends, groups or members: the directory refresh (one for every road that
// owes it), after which `made` reads the store. Only a refresh the server answered and
// whose delta is stored tells.
Read inDirectory(std::function<bool()> made);

// A value that a read of the server holds: the read, and the value held of its answer,
// none when the answer does not tell it (a refusal, another record).
struct ValueRead
{
    QString key;
    OwedFindings::Attempt read;
    std::function<std::optional<QString>(const OwedFindings::Answer &answer)> held;
};
// A set of a value: the value asked (`asked` of the parameters sent) is Made; the value
// from `before` the set is NotMade; any other is Overtaken.
Read ofValue(ValueRead read, std::function<QString(const QVariantMap &sent)> asked, const QString &before);

} // namespace Findings
