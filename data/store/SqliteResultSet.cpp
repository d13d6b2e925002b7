#include "data/store/SqliteResultSet.h"

#include <cmath>
#include <limits>

bool SqliteResultSet::next()
{
    if (m_position + 1 >= m_rows.size()) {
        m_position = int(m_rows.size());
        return false;
    }
    ++m_position;
    return true;
}

void SqliteResultSet::close()
{
    m_rows.clear();
    m_position = -1;
}

bool SqliteResultSet::hasColumn(const QString &name) const
{
    return m_index.contains(name.toLower());
}

QVariant SqliteResultSet::valueForColumnIndex(int index) const
{
    if (m_position < 0 || m_position >= m_rows.size())
        return QVariant();
    const QList<QVariant> &row = m_rows.at(m_position);
    if (index < 0 || index >= row.size())
        return QVariant();
    return row.at(index);
}

QVariant SqliteResultSet::valueForColumn(const QString &name) const
{
    auto it = m_index.constFind(name.toLower());
    if (it == m_index.cend())
        return QVariant();
    return valueForColumnIndex(it.value());
}

std::optional<QString> SqliteResultSet::textOfValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return value.toString();
    }
}

int SqliteResultSet::intOfValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (ok)
        return int(n);
    return int(value.toDouble());
}

std::optional<QDateTime> SqliteResultSet::dateOfValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds) || std::fabs(seconds) > double(std::numeric_limits<qint64>::max() / 1000))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)));
}

std::optional<QString> SqliteResultSet::stringForColumn(const QString &name) const
{
    return textOfValue(valueForColumn(name));
}

std::optional<QString> SqliteResultSet::stringForColumnIndex(int index) const
{
    return textOfValue(valueForColumnIndex(index));
}

int SqliteResultSet::intForColumn(const QString &name) const
{
    return intOfValue(valueForColumn(name));
}

std::optional<QDateTime> SqliteResultSet::dateForColumn(const QString &name) const
{
    return dateOfValue(valueForColumn(name));
}
