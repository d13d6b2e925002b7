#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Text helpers shared by the whole application.
namespace StringPlugins {
// Parses the wire time stamp "yyyyMMddHHmmssSSS" (Qt spells the milliseconds "zzz") in local time; another layout gives nothing.
std::optional<QDateTime> dateFromString(const QString &text);
// The date and the time of day a wire time stamp names; false (and neither set) for
// another layout or a day or time that does not exist.
bool wireTimeFields(const QString &text, QDate *day, QTime *time);
// MD5 of the UTF-8 bytes as 32 lower-case hexadecimal digits.
QString md5Hash(const QString &text);
// Case-sensitive substring test; an empty needle gives false.
bool containString(const QString &text, const QString &needle);
}

// Base64 of a text's UTF-8 bytes and back.
namespace StringBase64 {
QString stringToBase64(const QString &text);
// Skips every character outside the alphabet; bytes that are not UTF-8 give "(null)".
QString base64ToString(const QString &text);
}
