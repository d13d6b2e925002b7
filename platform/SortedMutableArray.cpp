#include "platform/SortedMutableArray.h"

#include "platform/UiLog.h"

std::optional<int> SortedMutableArray::compare(const QVariant &a, const QVariant &b)
{
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    if (order == QPartialOrdering::Greater)
        return 1;
    return std::nullopt;
}

qint32 SortedMutableArray::findPosition(const QVariant &object) const
{
    qint32 low = 0;
    qint32 high = count() - 1;
    while (low <= high) {
        const qint32 mid = (low + high) / 2;
        // An element that does not compare counts as one the value sorts before;
        // append refuses such values, so only a list set from outside can hold one.
        const int r = compare(object, m_array.at(mid)).value_or(-1);
        const int c = m_orderDesc ? r : -r;
        if (c > 0)
            high = mid - 1;
        else if (c < 0)
            low = mid + 1;
        else
            return -(mid + 1);
    }
    return low;
}

bool SortedMutableArray::append(const QVariant &object)
{
    if (!object.isValid() || object.isNull())
        return false;
    // The elements all compare with each other, so the first one stands for them all.
    if (!m_array.isEmpty() && !compare(object, m_array.first())) {
        qCWarning(lcUi) << "a sorted list refuses a value that does not compare with its elements"
                        << object.typeName() << m_array.first().typeName();
        return false;
    }
    const qint32 position = findPosition(object);
    if (position < 0)
        return false;
    m_array.insert(position, object);
    return true;
}

bool SortedMutableArray::remove(const QVariant &object)
{
    m_array.removeAll(object);
    return true;
}
