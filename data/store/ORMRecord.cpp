#include "data/store/ORMRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

QString ORMRecord::jsonObjectText(const QVariantMap &map)
{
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
