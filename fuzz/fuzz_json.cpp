// The reply reader against Qt's: wherever the reply reader gives a map for a text, Qt's
// reader must read the same text as an object, and the two must hold the same keys,
// values and value types all the way down. Where the reply reader gives none, the text
// goes to Qt's reader, so nothing is asked of it there.
#include "Harness.h"

#include "data/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Where two values part, or an empty text when they are the same.
QString differenceOf(const QVariant &ours, const QVariant &qts, const QString &path)
{
    if (ours.metaType() != qts.metaType())
        return QStringLiteral("%1: %2 against Qt's %3").arg(path, QString::fromLatin1(ours.typeName()),
                                                           QString::fromLatin1(qts.typeName()));
    if (ours.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap a = ours.toMap(), b = qts.toMap();
        if (a.keys() != b.keys())
            return QStringLiteral("%1: keys differ").arg(path);
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            const QString d = differenceOf(it.value(), b.value(it.key()), path + QLatin1Char('.') + it.key());
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    if (ours.metaType().id() == QMetaType::QVariantList) {
        const QVariantList a = ours.toList(), b = qts.toList();
        if (a.size() != b.size())
            return QStringLiteral("%1: %2 elements against Qt's %3").arg(path).arg(a.size()).arg(b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QString d = differenceOf(a[i], b[i], QStringLiteral("%1[%2]").arg(path).arg(i));
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    return ours == qts ? QString() : QStringLiteral("%1: values differ").arg(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QVariantMap> ours = JsonReader::readObject(bytes);
    // Every list of two elements or more read in pieces gives the same reading.
    const std::optional<QVariantMap> inPieces = JsonReader::readObject(bytes, 1);
    if (ours.has_value() != inPieces.has_value()
        || (ours && !differenceOf(*ours, *inPieces, QStringLiteral("$")).isEmpty()))
        Harness::fail(QStringLiteral("read in pieces differently from in one go"));
    if (!ours)
        return 0;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        Harness::fail(QStringLiteral("read a text Qt refuses: %1").arg(error.errorString()));
    const QString difference = differenceOf(*ours, document.object().toVariantMap(), QStringLiteral("$"));
    if (!difference.isEmpty())
        Harness::fail(QStringLiteral("read differently from Qt's reader at %1").arg(difference));
    return 0;
}
