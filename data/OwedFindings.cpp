#include "data/OwedFindings.h"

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

OwedFindings::Owed *OwedFindings::find(const QString &key)
{
    const auto it = std::find_if(m_owed.begin(), m_owed.end(), [&key](const Owed &owed) { return owed.key == key; });
    return it == m_owed.end() ? nullptr : &*it;
}

std::optional<OwedFindings::Answer> OwedFindings::answerOf(bool success, int code, const std::optional<QString> &desc,
                                                          const QVariant &data)
{
    if (!success && ServerEngine::failedInTransport(code))
        return std::nullopt;
    return Answer{success, code, desc, data};
}

void OwedFindings::drop(const QString &key, Turn turn, const Answer &answer)
{
    const auto it = std::find_if(m_owed.begin(), m_owed.end(), [&key](const Owed &owed) { return owed.key == key; });
    if (it == m_owed.end())
        return;
    const QList<Waiting> waiting = it->waiting;
    m_owed.erase(it);
    for (const Waiting &w : waiting) {
        if (w.heard)
            w.heard(turn, answer);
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

void OwedFindings::setDelays(int firstMs, int longestMs)
{
    m_firstMs = firstMs;
    m_longestMs = longestMs;
}

quint64 OwedFindings::owe(const QString &key, Attempt attempt, Heard heard)
{
    const SignInStamp now = m_hub->currentSignIn();
    Owed *owed = find(key);
    if (owed && owed->signIn.generation != now.generation && !owed->out) {
        // Owed in a sign-in that has ended: nothing of it can be found any more.
        drop(key, Turn::Dropped, Answer());
        owed = nullptr;
    }
    if (!owed) {
        qCInfo(lcData).noquote() << QStringLiteral("a change went without an answer: \"%1\" owed").arg(shown(key));
        m_owed.append(Owed{key, std::move(attempt), now, {}, false, 0});
        owed = &m_owed.last();
    }
    const quint64 ticket = ++m_nextTicket;
    owed->waiting.append(Waiting{ticket, std::move(heard)});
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

void OwedFindings::tryNow(const QString &key)
{
    run(key);
}

void OwedFindings::serverAnswered()
{
    if (m_owed.isEmpty())
        return;
    m_failures = 0;
    m_timer->stop();
    QStringList keys;
    for (const Owed &owed : std::as_const(m_owed)) {
        if (!owed.out)
            keys.append(owed.key);
    }
    for (const QString &key : std::as_const(keys))
        run(key);
    scheduleProbe();
}

void OwedFindings::run(const QString &key)
{
    Owed *owed = find(key);
    if (!owed || owed->out)
        return;
    if (!current(owed->signIn)) {
        drop(key, Turn::Dropped, Answer());
        return;
    }
    owed->out = true;
    const quint64 serial = owed->serial = ++m_nextSerial;
    // Copied: the attempt may owe or withdraw (and so move the list) before it returns.
    const Attempt attempt = owed->attempt;
    attempt([this, key, serial](const std::optional<Answer> &answer) { ended(key, serial, answer); });
}

void OwedFindings::ended(const QString &key, quint64 serial, const std::optional<Answer> &answer)
{
    Owed *owed = find(key);
    if (!owed || owed->serial != serial)
        return;
    owed->out = false;
    if (answer) {
        m_failures = 0;
        qCInfo(lcData).noquote() << QStringLiteral("\"%1\" found out").arg(shown(key));
        drop(key, Turn::Answered, *answer);
    } else if (!current(owed->signIn)) {
        drop(key, Turn::Dropped, Answer());
    } else {
        ++m_failures;
        // Still owed to those who wait on it (a key nobody waits for is owed no more).
        const QList<Waiting> waiting = owed->waiting;
        if (waiting.isEmpty())
            drop(key, Turn::NoAnswer, Answer());
        for (const Waiting &w : waiting) {
            if (w.heard)
                w.heard(Turn::NoAnswer, Answer());
        }
    }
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
    // The oldest first; what a change of sign-in left is dropped on the way.
    while (!m_owed.isEmpty()) {
        const QString key = m_owed.first().key;
        if (current(m_owed.first().signIn)) {
            qCInfo(lcData).noquote() << QStringLiteral("nothing answered for a while: asking \"%1\" again").arg(shown(key));
            emit probed(key);
            run(key);
            return;
        }
        run(key); // drops it
    }
    scheduleProbe();
}
