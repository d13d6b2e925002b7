#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A text field of a persisted model: none when the column is NULL.
#define ORM_TEXT_PROPERTY(getter, setter)                                                                              \
public:                                                                                                                \
    const std::optional<QString> &getter() const { return m_##getter; }                                                \
    void setter(const std::optional<QString> &value) { m_##getter = value; }                                           \
                                                                                                                       \
private:                                                                                                               \
    std::optional<QString> m_##getter;

// Base of every persisted model: the record time and the JSON object text of the
// fields that have no column of their own. A record is a plain value; nothing
// reaches the database until a data-access operation writes it.
class ORMRecord
{
public:
    std::optional<QDateTime> update_time() const { return m_update_time; }
    void setUpdate_time(const std::optional<QDateTime> &time) { m_update_time = time; }
    std::optional<QDateTime> getUpdateTime() const { return m_update_time; }

    std::optional<QString> otherInfo() const { return m_otherInfo; }
    void setOtherInfo(const std::optional<QString> &text) { m_otherInfo = text; }

    // otherInfo parsed as a JSON object; none when it is none, empty or not an object.
    std::optional<QVariantMap> getOtherInfoContentMap() const;
    // The extra field under the key, or an invalid value when there is none.
    QVariant getValue(const QString &key) const;
    // Sets one extra field; an invalid value removes the key.
    void putValue(const QVariant &value, const QString &key);
    // Adds every entry to the extra fields; none changes nothing.
    void putValues(const std::optional<QVariantMap> &values);

    // JSON object text of a dictionary ("{}" for an empty one).
    static QString jsonObjectText(const QVariantMap &map);
    static std::optional<QVariantMap> parseJsonObject(const QString &text);

private:
    QVariantMap extraFieldsForWriting() const;

    std::optional<QDateTime> m_update_time;
    std::optional<QString> m_otherInfo;
};
