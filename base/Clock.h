#pragma once

#include <QDateTime>

#include <functional>

// The one source of "now" for every time rule; tests put their own clock in.
namespace Clock {
QDateTime now();
void setNowProvider(std::function<QDateTime()> provider);
// Milliseconds of a clock that only goes forward, whatever is done to the wall clock:
// for rules of "at most once a minute". Costs no look-up of the time zone.
qint64 steadyMs();
void setSteadyProvider(std::function<qint64()> provider);
// Milliseconds the machine has spent suspended (asleep or hibernated) since it started;
// 0 where the system does not tell. What changes between two readings slept in between.
qint64 suspendedMs();
void setSuspendedProvider(std::function<qint64()> provider);
// Every clock back to the system's.
void reset();
}
