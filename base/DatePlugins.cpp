#include "base/DatePlugins.h"

#include "base/Clock.h"

#include <QHash>

#include <atomic>

QString DatePlugins::stringFromDate(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DatePlugins::stringFromDateEx(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("MM月dd日 HH:mm"));
}

QString DatePlugins::stringFromDateDB(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

namespace {
constexpr qint64 kMsPerHour = 3600 * 1000;
constexpr qint64 kUnixEpochJulianDay = 2440588;
// No change of offset is larger: an hour this close to a change is not kept, so a
// local hour that a change passes twice is never taken for one with a single moment.
constexpr qint64 kMargin = 3 * kMsPerHour;
// Moments beyond this take the general way (hours of them would overflow).
constexpr qint64 kLargestKept = qint64(1) << 52;

std::atomic<quint64> zoneGeneration{0};

// The hours one thread has looked up, each with its offset in seconds, or none when
// the hour cannot be kept.
struct KeptHours
{
    QHash<qint64, std::optional<int>> local; // Julian day * 24 + hour of the local time
    QHash<qint64, std::optional<int>> utc;   // hours since 1970
    qint64 since = 0;
    quint64 generation = 0;
    bool started = false;
};

KeptHours &keptHours()
{
    thread_local KeptHours kept;
    const qint64 now = Clock::steadyMs();
    const quint64 generation = zoneGeneration.load(std::memory_order_acquire);
    if (!kept.started || kept.generation != generation || now - kept.since >= DatePlugins::kOffsetsKeptMs
        || now < kept.since) {
        kept.local.clear();
        kept.utc.clear();
        kept.since = now;
        kept.generation = generation;
        kept.started = true;
    }
    return kept;
}

// The offset of a moment, looked up.
int offsetAt(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).offsetFromUtc();
}

// The one offset of every moment from `first` to `last` and kMargin around them; none
// when a change of offset falls there.
std::optional<int> steadyOffset(qint64 first, qint64 last)
{
    const int offset = offsetAt(first);
    if (offsetAt(last) != offset || offsetAt(first - kMargin) != offset || offsetAt(last + kMargin) != offset)
        return std::nullopt;
    return offset;
}

std::optional<int> localHourOffset(QDate day, int hour)
{
    KeptHours &kept = keptHours();
    const qint64 key = day.toJulianDay() * 24 + hour;
    auto found = kept.local.constFind(key);
    if (found == kept.local.cend()) {
        // The hour serves only when its first and last moment are plain local times
        // (no gap inside it) of one offset.
        const QTime start(hour, 0), end(hour, 59, 59, 999);
        const QDateTime first(day, start, Qt::LocalTime);
        const QDateTime last(day, end, Qt::LocalTime);
        std::optional<int> offset;
        if (first.isValid() && last.isValid() && first.date() == day && last.date() == day && first.time() == start
            && last.time() == end)
            offset = steadyOffset(first.toMSecsSinceEpoch(), last.toMSecsSinceEpoch());
        found = kept.local.insert(key, offset);
    }
    return found.value();
}

std::optional<int> utcHourOffset(qint64 msecs)
{
    KeptHours &kept = keptHours();
    const qint64 hour = msecs >= 0 ? msecs / kMsPerHour : -((-msecs + kMsPerHour - 1) / kMsPerHour);
    auto found = kept.utc.constFind(hour);
    if (found == kept.utc.cend())
        found = kept.utc.insert(hour, steadyOffset(hour * kMsPerHour, hour * kMsPerHour + kMsPerHour - 1));
    return found.value();
}

struct Moment
{
    qint64 msecs;
    int offset;
};

std::optional<Moment> localMoment(QDate day, QTime time)
{
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const qint64 local = (day.toJulianDay() - kUnixEpochJulianDay) * 24 * kMsPerHour + time.msecsSinceStartOfDay();
    if (local > kLargestKept || local < -kLargestKept)
        return std::nullopt;
    const std::optional<int> offset = localHourOffset(day, time.hour());
    if (!offset)
        return std::nullopt;
    return Moment{local - qint64(*offset) * 1000, *offset};
}
}

std::optional<qint64> DatePlugins::localMSecsSinceEpoch(QDate day, QTime time)
{
    const std::optional<Moment> moment = localMoment(day, time);
    return moment ? std::optional<qint64>(moment->msecs) : std::nullopt;
}

QDateTime DatePlugins::localDateTime(QDate day, QTime time)
{
    const std::optional<Moment> moment = localMoment(day, time);
    if (!moment)
        return QDateTime(day, time, Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(moment->msecs, Qt::OffsetFromUTC, moment->offset);
}

QDateTime DatePlugins::localDateTime(qint64 msecs)
{
    if (msecs > kLargestKept || msecs < -kLargestKept)
        return QDateTime::fromMSecsSinceEpoch(msecs);
    const std::optional<int> offset = utcHourOffset(msecs);
    if (!offset)
        return QDateTime::fromMSecsSinceEpoch(msecs);
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, *offset);
}

qint64 DatePlugins::msecsSinceEpoch(const QDateTime &date)
{
    if (date.timeSpec() != Qt::LocalTime || !date.isValid())
        return date.toMSecsSinceEpoch();
    // A local date holds its date and time; only their moment needs the offset.
    if (const std::optional<qint64> msecs = localMSecsSinceEpoch(date.date(), date.time()))
        return *msecs;
    return date.toMSecsSinceEpoch();
}

void DatePlugins::timeZoneChanged()
{
    zoneGeneration.fetch_add(1, std::memory_order_acq_rel);
}
