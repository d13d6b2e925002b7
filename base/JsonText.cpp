/*
 * Converts variants to text by their stored type, with doubles going through numberText() so that
 * their form does not depend on how large they are. The lookups by key build on the plain
 * conversion but turn containers away first, and give an empty string where the plain one gives
 * none.
 */
#include "base/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

QString JsonText::numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value); // "inf", "-inf", "nan": no JSON text carries them
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    // No cast to an integer type: a double beyond the 64-bit range has no such value.
    if (std::trunc(value) == value)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool JsonText::isNumber(const QVariant &value)
{
    // Bool is left out on purpose of the listed types: a truth value is not a number here, though
    // QVariant could convert it to one.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

std::optional<QString> JsonText::textOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // A whole double takes the same form as an integer: 12.0 and the int 12 both give "12", so
        // a key stored from one is found by the other.
        return numberText(value.toDouble());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        // Unsigned types have their own branch because the largest 64-bit value,
        // 18446744073709551615, does not fit a signed one.
        return QString::number(value.toULongLong());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // QJsonDocument holds an object or an array at its top, so the value is sorted into one of
        // the two; a hash becomes an object and a string list an array.
        const QJsonValue json = QJsonValue::fromVariant(value);
        if (json.isObject())
            return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    }
    default:
        return value.toString();
    }
}

QString JsonText::textOf(const QVariantMap &object, const QString &key)
{
    const QVariant value = object.value(key);
    // A missing key yields an invalid variant, which falls to the default branch and comes out
    // empty.
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QString();
    default:
        return textOf(value).value_or(QString());
    }
}

QString JsonText::textOf(const QVariantMap &object, const char *key)
{
    // The key is read as Latin-1, so one with characters outside it must use the QString overload.
    return textOf(object, QString::fromLatin1(key));
}
