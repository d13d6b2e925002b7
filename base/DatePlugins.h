#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Date texts, in the device's local time zone, and the local times of moments.
//
// Local times are worked out with the local time's offset from UTC looked up once for
// each hour they fall in, not for each time: a look-up reads the time zone (where TZ
// is not set, the status of its file each time), some microseconds, and the intake
// and the directory loads convert a few times for every row. Each thread keeps the
// hours it looked up for at most kOffsetsKeptMs of Clock::steadyMs(), and drops them
// at once on timeZoneChanged(): a change of the device's time zone shows within a
// minute. An hour in which the offset changes is never kept: its times are worked out
// one by one, as Qt does.
namespace DatePlugins {
QString stringFromDate(const QDateTime &date);   // "yyyy-MM-dd HH:mm:ss"
QString stringFromDateEx(const QDateTime &date); // "MM月dd日 HH:mm"
QString stringFromDateDB(const QDateTime &date); // "yyyyMMddHHmmssSSS"

constexpr qint64 kOffsetsKeptMs = 60 * 1000;

// The moment of a local date and time, as QDateTime(day, time, Qt::LocalTime) names
// it, in milliseconds since 1970; none when its hour changes its offset.
std::optional<qint64> localMSecsSinceEpoch(QDate day, QTime time);
// A local date and time as a date: the moment and the date and time of
// QDateTime(day, time, Qt::LocalTime), with its offset carried (Qt::OffsetFromUTC)
// so that reading its moment again reads no time zone.
QDateTime localDateTime(QDate day, QTime time);
// A moment as a local date, as QDateTime::fromMSecsSinceEpoch gives it, the offset carried.
QDateTime localDateTime(qint64 msecsSinceEpoch);
// A date's moment, as toMSecsSinceEpoch() gives it; a local date's offset comes from
// the hours kept.
qint64 msecsSinceEpoch(const QDateTime &date);
// The device's time zone has changed: every thread looks its hours up again.
void timeZoneChanged();
}
