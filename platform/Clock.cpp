/*
 * Hands out the current time from a replaceable provider or the system clock, with one mutex
 * guarding the provider.
 */
#include "platform/Clock.h"

#include <QMutex>

namespace {
QMutex providerMutex;
std::function<QDateTime()> provider;
}

QDateTime Clock::now()
{
    QMutexLocker lock(&providerMutex);
    // The provider runs with the lock held, so it must not call back into Clock.
    return provider ? provider() : QDateTime::currentDateTime();
}

void Clock::setNowProvider(std::function<QDateTime()> p)
{
    QMutexLocker lock(&providerMutex);
    provider = std::move(p);
}

void Clock::reset()
{
    setNowProvider({});
}
