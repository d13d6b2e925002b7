#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The rows of one query, read whole from the database, with access by column name
// (case-insensitive, as SQLite names are) or by position. Starts before the first row.
class SqliteResultSet
{
public:
    SqliteResultSet() = default;

    bool next();
    void close();

    int columnCount() const { return m_columns ? int(m_columns->names.size()) : 0; }
    int rowCount() const { return int(m_rows.size()); }
    QStringList columnNames() const { return m_columns ? m_columns->names : QStringList(); }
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
    // The instant dateOfValue reads, as milliseconds since 1970.
    static std::optional<qint64> epochMSecsOfValue(const QVariant &value);
    // The same, of a time stored as a number of seconds.
    static std::optional<qint64> epochMSecsOfSeconds(double seconds);

private:
    friend class SqliteDatabase;

    // The columns a statement delivers; shared by every result of one prepared statement.
    struct Columns
    {
        QList<QByteArray> utf8; // as SQLite names them
        QStringList names;
        QHash<QString, int> lower; // lower-case name -> first column of that name
    };
    std::shared_ptr<const Columns> m_columns;
    QList<QList<QVariant>> m_rows;
    int m_position = -1;
};
