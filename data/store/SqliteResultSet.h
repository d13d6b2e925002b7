#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The rows of one query, read whole from the database, with access by column name
// (case-insensitive, as SQLite names are) or by position. Starts before the first row.
class SqliteResultSet
{
public:
    SqliteResultSet() = default;

    bool next();
    void close();

    int columnCount() const { return int(m_names.size()); }
    int rowCount() const { return int(m_rows.size()); }
    QStringList columnNames() const { return m_names; }
    bool hasColumn(const QString &name) const;
    int columnIndex(const QString &name) const; // -1 when the statement does not deliver it

    // NULL and a column the statement does not deliver read as none, 0 or an invalid value.
    const QVariant &valueForColumn(const QString &name) const;
    const QVariant &valueForColumnIndex(int index) const;
    // The positions of several columns at once, for readers that turn many rows into models.
    QList<int> columnIndexes(const QStringList &names) const;
    std::optional<QString> stringForColumn(const QString &name) const;
    std::optional<QString> stringForColumnIndex(int index) const;
    int intForColumn(const QString &name) const;
    // The value read as seconds since 1970.
    std::optional<QDateTime> dateForColumn(const QString &name) const;

    static std::optional<QString> textOfValue(const QVariant &value);
    static int intOfValue(const QVariant &value);
    static std::optional<QDateTime> dateOfValue(const QVariant &value);

private:
    friend class SqliteDatabase;

    QStringList m_names;
    QHash<QString, int> m_exact; // name as delivered -> first column of that name
    QHash<QString, int> m_index; // lower-case name -> first column of that name
    QList<QList<QVariant>> m_rows;
    int m_position = -1;
};
