#pragma once

#include <QDateTime>
#include <QString>

// Date texts, in the device's local time zone.
namespace DatePlugins {
QString stringFromDate(const QDateTime &date);   // "yyyy-MM-dd HH:mm:ss"
QString stringFromDateEx(const QDateTime &date); // "MM月dd日 HH:mm"
QString stringFromDateDB(const QDateTime &date); // "yyyyMMddHHmmssSSS"
}
