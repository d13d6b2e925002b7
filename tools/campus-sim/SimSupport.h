#pragma once

#include "base/DatePlugins.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>
#include <QVariantMap>

// What every part of the local campus server reads requests and writes records with.

Q_DECLARE_LOGGING_CATEGORY(lcSim)

namespace SimText {
// A member of a request or record as text; the empty text when it is missing.
inline QString str(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// The present time as the server writes it into records ("yyyyMMddHHmmssSSS").
inline QString now()
{
    return DatePlugins::stringFromDateDB(QDateTime::currentDateTime());
}

// A record written as compact JSON text (the "detail" of a command record).
inline QString jsonText(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}
} // namespace SimText
