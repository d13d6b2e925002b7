#pragma once

// What the benchmarks measure with: the median of a run's figures, and a wait that
// sleeps in the event loop until a condition holds.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <functional>

// The middle of the figures (the upper middle of an even count), 0 for none.
inline double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Sleeps in this thread's event loop until done() holds, looking again after every batch
// of events and at least every tickMs; false once timeoutMs have gone by. The harness
// must not spin: a spinning main thread takes a core from the client it measures, which
// a baseline run without it does not share.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs, int tickMs = 20)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(tickMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
