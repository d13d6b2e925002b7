#include "base/Clock.h"

#include <QMutex>

#include <atomic>
#include <chrono>

namespace {
QMutex providerMutex;
std::function<QDateTime()> provider;
std::function<qint64()> steadyProvider;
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
        if (steadyProvider)
            return steadyProvider();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Clock::setSteadyProvider(std::function<qint64()> p)
{
    QMutexLocker lock(&providerMutex);
    steadyProvided.store(bool(p), std::memory_order_release);
    steadyProvider = std::move(p);
}

void Clock::reset()
{
    setNowProvider({});
    setSteadyProvider({});
}
