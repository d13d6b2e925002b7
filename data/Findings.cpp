/*
 * Builds reads as a key, an attempt and a judge. Each judge first drops an answer that tells
 * nothing, then looks for the change itself, and weighs the read's timing only when the change is
 * not found.
 */
#include "data/Findings.h"

#include "data/DataEngine.h"
#include "data/ServerEngine.h"

qint64 Findings::settleMs()
{
    return 2 * qint64(DataEngine::getInstance()->serverEngine()->transferTimeout());
}

bool Findings::lateEnough(qint64 readBeganMs, qint64 commandWentMs)
{
    // With a timeout of 30000 ms, a command sent at 10000 needs a read begun at 70000 or later.
    return readBeganMs - commandWentMs >= settleMs();
}

Findings::Read Findings::inDirectory(std::function<bool()> made)
{
    return {DataEngine::kDirectoryFinding, DataEngine::getInstance()->directoryFinding(),
            [made = std::move(made)](const OwedFindings::Answer &answer, const QVariantMap &, qint64 wentMs) {
                if (!answer.success)
                    return Found{};
                // An empty `made` counts as a change not found.
                if (made && made())
                    return Found{Verdict::Made, {}, {}};
                return Found{lateEnough(answer.beganMs, wentMs) ? Verdict::NotMade : Verdict::NotYet, {}, {}};
            }};
}

Findings::Read Findings::ofValue(ValueRead read, std::function<QString(const QVariantMap &sent)> asked,
                                 const QString &before)
{
    return {read.key, read.read,
            [held = std::move(read.held), asked = std::move(asked), before](
                const OwedFindings::Answer &answer, const QVariantMap &sent, qint64 wentMs) {
                const std::optional<QString> value = held ? held(answer) : std::nullopt;
                if (!value)
                    return Found{};
                // Tested ahead of `before`, so a set that asks for the value already held ends as
                // Made, even on an early read.
                if (*value == (asked ? asked(sent) : QString()))
                    return Found{Verdict::Made, {}, {}};
                // The command may still be on its way into the server: only a late read
                // tells that it is not there.
                if (!lateEnough(answer.beganMs, wentMs))
                    return Found{};
                return *value == before ? Found{Verdict::NotMade, {}, {}} : Found{Verdict::Overtaken, *value, {}};
            }};
}
