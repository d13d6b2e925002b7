#include "data/OwedFindings.h"

#include "base/Clock.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/ServerEngine.h"

#include <algorithm>

namespace {
// The key as the log shows it: its first line.
QString shown(const QString &key)
{
    return key.section(QLatin1Char('\n'), 0, 0);
}
} // namespace

OwedFindings::OwedFindings(DataEngine *hub) : QObject(hub), m_hub(hub), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer); // a delay of the back-off is never cut short
    connect(m_timer, &QTimer::timeout, this, [this] { probe(); });
}

qint64 OwedFindings::nowMs()
{
    // A sleep counts: a machine that wakes the next day finds its findings aged.
    return Clock::steadyMs() + Clock::suspendedMs();
}

OwedFindings::Owed *OwedFindings::find(const QString &key, quint64 generation)
{
    const auto it = std::find_if(m_owed.begin(), m_owed.end(), [&](const Owed &owed) {
        return owed.key == key && owed.signIn.generation == generation;
    });
    return it == m_owed.end() ? nullptr : &*it;
}

const OwedFindings::Owed *OwedFindings::find(const QString &key, quint64 generation) const
{
    return const_cast<OwedFindings *>(this)->find(key, generation);
}

std::optional<OwedFindings::Answer> OwedFindings::answerOf(bool success, int code, const std::optional<QString> &desc,
                                                          const QVariant &data)
{
    if (!success && ServerEngine::failedInTransport(code))
        return std::nullopt;
    return Answer{success, code, desc, data};
}

OwedFindings::Attempt OwedFindings::asking(const QString &command, const QVariantMap &params)
{
    return [command, params](const Ended &ended) {
        DataEngine::getInstance()->serverCall(
            command, params,
            [ended](bool success, int code, const std::optional<QString> &desc, const QVariant &data,
                    const QVariantMap &) { ended(answerOf(success, code, desc, data)); });
    };
}

void OwedFindings::drop(const QString &key, quint64 generation, Turn turn)
{
    const auto it = std::find_if(m_owed.begin(), m_owed.end(), [&](const Owed &owed) {
        return owed.key == key && owed.signIn.generation == generation;
    });
    if (it == m_owed.end())
        return;
    const QList<Waiting> waiting = it->waiting;
    m_owed.erase(it);
    for (const Waiting &w : waiting) {
        if (w.heard)
            w.heard(turn, Answer());
    }
}

bool OwedFindings::current(const SignInStamp &signIn) const
{
    return signIn.generation == m_hub->currentSignIn().generation;
}

bool OwedFindings::anyOut() const
{
    return std::any_of(m_owed.cbegin(), m_owed.cend(), [](const Owed &owed) { return owed.out; });
}

int OwedFindings::owedCount() const
{
    const quint64 now = m_hub->currentSignIn().generation;
    return int(std::count_if(m_owed.cbegin(), m_owed.cend(), [now](const Owed &owed) { return owed.signIn.generation == now; }));
}

void OwedFindings::setDelays(int firstMs, int longestMs)
{
    m_firstMs = firstMs;
    m_longestMs = longestMs;
}

qint64 OwedFindings::deadlineIn(qint64 ms)
{
    return nowMs() + ms;
}

quint64 OwedFindings::owe(const QString &key, Attempt attempt, Heard heard, std::optional<qint64> expiresAtMs)
{
    const SignInStamp now = m_hub->currentSignIn();
    Owed *owed = find(key, now.generation);
    if (!owed) {
        qCInfo(lcData).noquote() << QStringLiteral("a change went without an answer: \"%1\" owed").arg(shown(key));
        m_owed.append(Owed{key, std::move(attempt), now, {}, false, false, 0, 0, 0});
        owed = &m_owed.last();
    }
    const quint64 ticket = ++m_nextTicket;
    owed->waiting.append(Waiting{ticket, std::move(heard), expiresAtMs ? std::max<qint64>(*expiresAtMs, 1) : 0});
    scheduleProbe();
    return ticket;
}

void OwedFindings::withdraw(quint64 ticket)
{
    for (auto it = m_owed.begin(); it != m_owed.end(); ++it) {
        const qsizetype before = it->waiting.size();
        it->waiting.removeIf([ticket](const Waiting &w) { return w.ticket == ticket; });
        if (it->waiting.size() == before)
            continue;
        // Nobody waits for it: its try out, if any, is heard by nobody.
        if (it->waiting.isEmpty())
            m_owed.erase(it);
        break;
    }
    scheduleProbe();
}

void OwedFindings::expire()
{
    const qint64 now = nowMs();
    QList<Waiting> expired;
    for (auto it = m_owed.begin(); it != m_owed.end();) {
        // A try out is waited for: its answer may tell.
        if (it->out) {
            ++it;
            continue;
        }
        const qsizetype before = expired.size();
        it->waiting.removeIf([&](const Waiting &w) {
            if (!w.expiresAtMs || w.expiresAtMs > now)
                return false;
            expired.append(w);
            return true;
        });
        if (expired.size() != before)
            qCInfo(lcData).noquote() << QStringLiteral("\"%1\" owed too long: nothing more is asked for it").arg(shown(it->key));
        // A try out for nobody is heard by nobody.
        it = it->waiting.isEmpty() ? m_owed.erase(it) : std::next(it);
    }
    for (const Waiting &w : std::as_const(expired)) {
        if (w.heard)
            w.heard(Turn::Expired, Answer());
    }
}

void OwedFindings::tryNow(const QString &key)
{
    expire();
    run(key, m_hub->currentSignIn().generation);
    scheduleProbe();
}

bool OwedFindings::isOut(const QString &key) const
{
    const Owed *owed = find(key, m_hub->currentSignIn().generation);
    return owed && owed->out;
}

void OwedFindings::serverAnswered()
{
    if (m_owed.isEmpty())
        return;
    expire();
    // What waits for the server to answer again; what the server answered already, and
    // did not tell yet, waits for time instead.
    QList<QPair<QString, quint64>> due;
    for (const Owed &owed : std::as_const(m_owed)) {
        if (!owed.out && !owed.waitsForTime)
            due.append({owed.key, owed.signIn.generation});
    }
    if (due.isEmpty())
        return;
    m_failures = 0;
    m_timer->stop();
    for (const auto &[key, generation] : std::as_const(due))
        run(key, generation);
    scheduleProbe();
}

void OwedFindings::run(const QString &key, quint64 generation)
{
    Owed *owed = find(key, generation);
    if (!owed || owed->out)
        return;
    if (!current(owed->signIn)) {
        drop(key, generation, Turn::Dropped);
        return;
    }
    owed->out = true;
    owed->waitsForTime = false;
    owed->tryBeganMs = owed->lastTryMs = Clock::steadyMs();
    const quint64 serial = owed->serial = ++m_nextSerial;
    // Copied: the attempt may owe or withdraw (and so move the list) before it returns.
    const Attempt attempt = owed->attempt;
    attempt([this, key, generation, serial](const std::optional<Answer> &answer) {
        ended(key, generation, serial, answer);
    });
}

void OwedFindings::ended(const QString &key, quint64 generation, quint64 serial, const std::optional<Answer> &answer)
{
    Owed *owed = find(key, generation);
    if (!owed || owed->serial != serial)
        return;
    owed->out = false;
    std::optional<Answer> heardAnswer = answer;
    if (heardAnswer)
        heardAnswer->beganMs = owed->tryBeganMs;
    if (!answer && !current(owed->signIn)) {
        drop(key, generation, Turn::Dropped);
        scheduleProbe();
        return;
    }
    // Copied: a road that hears may owe or withdraw (and so move the list).
    const QList<Waiting> waiting = owed->waiting;
    QList<quint64> told;
    for (const Waiting &w : waiting) {
        const bool hasIt =
            !w.heard || w.heard(answer ? Turn::Answered : Turn::NoAnswer, heardAnswer.value_or(Answer()));
        if (answer && hasIt)
            told.append(w.ticket);
    }
    if (Owed *still = find(key, generation); still && still->serial == serial && !still->out) {
        still->waiting.removeIf([&told](const Waiting &w) { return told.contains(w.ticket); });
        if (still->waiting.isEmpty()) {
            if (answer)
                qCInfo(lcData).noquote() << QStringLiteral("\"%1\" found out").arg(shown(key));
            m_owed.removeIf([still](const Owed &o) { return &o == still; });
        } else if (answer) {
            // Answered without telling some of those who wait: they wait for time.
            still->waitsForTime = true;
        }
    }
    if (answer && told.size() == waiting.size())
        m_failures = 0;
    else
        ++m_failures;
    // Those whose time ran out while the try was out have heard its answer: past their
    // limit, nothing more is asked for them.
    expire();
    // The next try waits its delay from this one's end.
    m_timer->stop();
    scheduleProbe();
}

void OwedFindings::scheduleProbe()
{
    if (m_owed.isEmpty()) {
        m_timer->stop();
        m_failures = 0;
        return;
    }
    // A try out is followed by the next once it ends.
    if (anyOut() || m_timer->isActive())
        return;
    m_timer->start(DataEngine::checkinRetryDelay(m_failures + 1, m_firstMs, m_longestMs));
}

void OwedFindings::probe()
{
    if (anyOut())
        return;
    expire();
    // What a change of sign-in left is dropped.
    QList<QPair<QString, quint64>> stale;
    for (const Owed &owed : std::as_const(m_owed)) {
        if (!current(owed.signIn))
            stale.append({owed.key, owed.signIn.generation});
    }
    for (const auto &[key, generation] : std::as_const(stale))
        drop(key, generation, Turn::Dropped);
    // The one asked longest ago, never asked first (the oldest of those): each in turn, so
    // that one that keeps waiting never holds the others back.
    const auto next = std::min_element(m_owed.cbegin(), m_owed.cend(),
                                       [](const Owed &a, const Owed &b) { return a.lastTryMs < b.lastTryMs; });
    if (next == m_owed.cend()) {
        scheduleProbe();
        return;
    }
    const QString key = next->key;
    qCInfo(lcData).noquote() << QStringLiteral("nothing answered for a while: asking \"%1\" again").arg(shown(key));
    emit probed(key);
    run(key, next->signIn.generation);
}
