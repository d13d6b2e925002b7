// The reply reader against Qt's: wherever the library's reading gives a map for a text,
// Qt's reader must read the same text as an object, and the two must hold the same keys,
// values and value types all the way down. With the sign-in's directory left in the
// document, the map and the rows read from the document must together be Qt's reading.
// Where the library leaves a text to Qt's reader, the reading is Qt's own.
#include "Harness.h"

#include "base/ParsedJson.h"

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
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    std::optional<QVariantMap> qts;
    if (error.error == QJsonParseError::NoError && document.isObject())
        qts = document.object().toVariantMap();

    QByteArray buffer = bytes;
    const std::optional<QVariantMap> reading = ParsedJson::readObject(buffer);
    if (reading.has_value() != qts.has_value()
        || (reading && !differenceOf(*reading, *qts, QStringLiteral("$")).isEmpty()))
        Harness::fail(QStringLiteral("the reply's reading differs from Qt's"));

    const std::shared_ptr<const ParsedJson> parsed = ParsedJson::parse(buffer);
    const std::optional<QVariantMap> ours = parsed ? parsed->object() : std::nullopt;
    if (!ours)
        return 0;
    if (!qts)
        Harness::fail(QStringLiteral("read a text Qt refuses: %1").arg(error.errorString()));
    const QString difference = differenceOf(*ours, *qts, QStringLiteral("$"));
    if (!difference.isEmpty())
        Harness::fail(QStringLiteral("read differently from Qt's reader at %1").arg(difference));

    // The same text with the directory's rows left in the document.
    ParsedJson::List kept;
    const std::optional<QVariantMap> aside = parsed->object({"data", "txl", "updates"}, &kept);
    if (!aside)
        Harness::fail(QStringLiteral("leaving the directory in the document refused a text read otherwise"));
    if (!kept.isValid()) {
        if (!differenceOf(*aside, *qts, QStringLiteral("$")).isEmpty())
            Harness::fail(QStringLiteral("no directory left in the document, yet the reading changed"));
        return 0;
    }
    QVariantList rows;
    for (const ParsedJson::Value &row : kept.value.elements())
        rows.append(row.toVariant());
    QVariantMap dataMap = aside->value(QStringLiteral("data")).toMap();
    QVariantMap txl = dataMap.value(QStringLiteral("txl")).toMap();
    if (txl.contains(QStringLiteral("updates")))
        Harness::fail(QStringLiteral("the rows left in the document are in the map too"));
    txl.insert(QStringLiteral("updates"), rows);
    dataMap.insert(QStringLiteral("txl"), txl);
    QVariantMap whole = *aside;
    whole.insert(QStringLiteral("data"), dataMap);
    const QString rowsDifference = differenceOf(whole, *qts, QStringLiteral("$"));
    if (!rowsDifference.isEmpty())
        Harness::fail(QStringLiteral("the directory left in the document reads differently at %1").arg(rowsDifference));
    return 0;
}
