/*
 * Builds text in one left-to-right pass over the pattern, turning each value into text by its
 * stored type through describe().
 */
#include "base/ObjectFormat.h"

#include "base/JsonText.h"

#include <QJsonDocument>

QString ObjectFormat::describe(const QVariant &value)
{
    // JSON null arrives as a nullptr variant, so it takes this exit too; toString() would give an
    // empty text.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return JsonText::numberText(value.toDouble()); // the text every key reader uses
    default:
        return value.toString();
    }
}

QString ObjectFormat::format(const QString &pattern, const QVariantList &values)
{
    QString out;
    out.reserve(pattern.size() + 16);
    int next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('@')) {
            // Values past the last marker are ignored: "%@_%@" with only 7 gives "7_(null)".
            // Inserted text is not scanned again for markers.
            out += describe(next < values.size() ? values[next] : QVariant());
            ++next;
            ++i;
        } else {
            // A "%" without "@" after it is kept, so "%%@" with 5 gives "%5".
            out += pattern[i];
        }
    }
    return out;
}
