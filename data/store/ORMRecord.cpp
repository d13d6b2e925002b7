#include "data/store/ORMRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Printable ASCII that JSON writes as it is: no quote, no backslash.
bool isPlainText(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            return false;
    return true;
}
}

QString ORMRecord::jsonObjectText(const QVariantMap &map)
{
    // The common case, texts of plain ASCII under plain ASCII keys (a directory row's
    // "number"), written directly: the same text Qt's writer gives, keys in the map's
    // order, which is its order too. A directory load writes one per row.
    QString text = QStringLiteral("{");
    bool plain = true;
    for (auto it = map.cbegin(); it != map.cend() && plain; ++it) {
        const QString value = it.value().typeId() == QMetaType::QString ? it.value().toString() : QString();
        plain = it.value().typeId() == QMetaType::QString && isPlainText(it.key()) && isPlainText(value);
        if (!plain)
            break;
        if (text.size() > 1)
            text += QLatin1Char(',');
        text += QLatin1Char('"') + it.key() + QStringLiteral("\":\"") + value + QLatin1Char('"');
    }
    if (plain)
        return text + QLatin1Char('}');
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

std::optional<QVariantMap> ORMRecord::parseJsonObject(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

std::optional<QVariantMap> ORMRecord::getOtherInfoContentMap() const
{
    if (!m_otherInfo)
        return std::nullopt;
    return parseJsonObject(*m_otherInfo);
}

QVariant ORMRecord::getValue(const QString &key) const
{
    const std::optional<QVariantMap> map = getOtherInfoContentMap();
    if (!map)
        return QVariant();
    return map->value(key);
}

QVariantMap ORMRecord::extraFieldsForWriting() const
{
    // Text that does not parse counts as an empty object.
    return getOtherInfoContentMap().value_or(QVariantMap());
}

void ORMRecord::putValue(const QVariant &value, const QString &key)
{
    QVariantMap map = extraFieldsForWriting();
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    m_otherInfo = jsonObjectText(map);
}

void ORMRecord::putValues(const std::optional<QVariantMap> &values)
{
    if (!values)
        return;
    QVariantMap map = extraFieldsForWriting();
    for (auto it = values->cbegin(); it != values->cend(); ++it)
        map.insert(it.key(), it.value());
    m_otherInfo = jsonObjectText(map);
}
