#include "data/store/SqliteResultSet.h"

#include "base/DatePlugins.h"
#include "base/JsonText.h"

#include <algorithm>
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

int SqliteResultSet::columnIndex(const QString &name) const
{
    // Most readers name columns exactly as the table declares them; only others pay
    // for the case-insensitive look-up.
    if (!m_columns)
        return -1;
    // A row has a few dozen columns at most: comparing the names as delivered is
    // quicker than hashing the one asked for.
    const QStringList &names = m_columns->names;
    for (qsizetype c = 0; c < names.size(); ++c)
        if (names.at(c).size() == name.size() && names.at(c) == name)
            return int(c); // the first column of that name
    auto it = m_columns->lower.constFind(name.toLower());
    return it == m_columns->lower.cend() ? -1 : it.value();
}

bool SqliteResultSet::hasColumn(const QString &name) const
{
    return columnIndex(name) >= 0;
}

namespace {
const QVariant &noValue()
{
    static const QVariant none;
    return none;
}
}

const QVariant &SqliteResultSet::valueForColumnIndex(int index) const
{
    if (m_position < 0 || m_position >= m_rows.size())
        return noValue();
    const QList<QVariant> &row = m_rows.at(m_position);
    if (index < 0 || index >= row.size())
        return noValue();
    return row.at(index);
}

QList<int> SqliteResultSet::columnIndexes(const QStringList &names) const
{
    QList<int> indexes;
    indexes.reserve(names.size());
    for (const QString &name : names)
        indexes.append(columnIndex(name));
    return indexes;
}

const QVariant &SqliteResultSet::valueForColumn(const QString &name) const
{
    return valueForColumnIndex(columnIndex(name));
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
        return JsonText::numberText(value.toDouble());
    default:
        return value.toString();
    }
}

int SqliteResultSet::intOfValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    // Out-of-range values are clamped: a cast of such a value to int has no defined result.
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    if (value.typeId() != QMetaType::Double) {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (ok)
            return int(std::clamp<qlonglong>(n, lowest, highest));
    }
    const double d = value.toDouble();
    if (std::isnan(d))
        return 0;
    return int(std::clamp<double>(d, lowest, highest));
}

std::optional<qint64> SqliteResultSet::epochMSecsOfValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return epochMSecsOfSeconds(value.toDouble());
}

std::optional<qint64> SqliteResultSet::epochMSecsOfSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > double(std::numeric_limits<qint64>::max() / 1000))
        return std::nullopt;
    return qint64(std::llround(seconds * 1000.0));
}

std::optional<QDateTime> SqliteResultSet::dateOfValue(const QVariant &value)
{
    const std::optional<qint64> msecs = epochMSecsOfValue(value);
    if (!msecs)
        return std::nullopt;
    // The local offset from the hours kept: readers turn a stored time into a date for
    // every row.
    return DatePlugins::localDateTime(*msecs);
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
