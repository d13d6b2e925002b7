/*
 * Answers each time question from a replaceable provider when one is set, and from the system
 * otherwise. One mutex guards the three providers and is held while a provider runs, so a provider
 * must not call back into Clock.
 */
#include "base/Clock.h"

#include <QMutex>

#include <atomic>
#include <chrono>

#include <time.h>

namespace {
QMutex providerMutex;
std::function<QDateTime()> provider;
std::function<qint64()> steadyProvider;
std::function<qint64()> suspendedProvider;
// Read at every conversion of a local time: the lock is taken only while a test's clock is in.
std::atomic<bool> steadyProvided{false};
}

QDateTime Clock::now()
{
    QMutexLocker lock(&providerMutex);
    return provider ? provider() : QDateTime::currentDateTime();
}

void Clock::setNowProvider(std::function<QDateTime()> p)
{
    QMutexLocker lock(&providerMutex);
    provider = std::move(p);
}

qint64 Clock::steadyMs()
{
    if (steadyProvided.load(std::memory_order_acquire)) {
        QMutexLocker lock(&providerMutex);
        // Asked again under the lock: the provider may have been taken out after the flag was
        // read, and calling an empty std::function throws.
        if (steadyProvider)
            return steadyProvider();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Clock::setSteadyProvider(std::function<qint64()> p)
{
    QMutexLocker lock(&providerMutex);
    // The flag is worked out before the move, which leaves p in an unspecified state.
    steadyProvided.store(bool(p), std::memory_order_release);
    steadyProvider = std::move(p);
}

qint64 Clock::suspendedMs()
{
    {
        QMutexLocker lock(&providerMutex);
        if (suspendedProvider)
            return suspendedProvider();
    }
#ifdef CLOCK_BOOTTIME
    // The boot-time clock goes on while the machine sleeps, the monotonic one does not.
    timespec boot{};
    timespec monotonic{};
    // The monotonic clock is read first, so time passing between the two reads cannot make the
    // difference negative. Readings of 4400500 ms monotonic and 5000000 ms boot give 599500 ms
    // suspended.
    if (clock_gettime(CLOCK_MONOTONIC, &monotonic) != 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return 0;
    const qint64 bootMs = qint64(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
    const qint64 monotonicMs = qint64(monotonic.tv_sec) * 1000 + monotonic.tv_nsec / 1000000;
    return bootMs - monotonicMs;
#else
    return 0;
#endif
}

void Clock::setSuspendedProvider(std::function<qint64()> p)
{
    QMutexLocker lock(&providerMutex);
    suspendedProvider = std::move(p);
}

void Clock::reset()
{
    setNowProvider({});
    setSteadyProvider({});
    setSuspendedProvider({});
}
