/*
 * Formats a moment as text, converting it to local time first so that the zone the QDateTime
 * carries does not matter.
 */
#include "platform/DatePlugins.h"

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
    // zzz is milliseconds padded to three digits.
    return date.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}
