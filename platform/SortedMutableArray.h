// No screen uses this sorted list; it is kept as a building block.
#pragma once

#include <QVariant>
#include <QVariantList>

#include <optional>

// A list kept sorted as elements are added, by binary search, that refuses
// duplicates: ascending (smallest first) or descending (largest first). Elements are
// values that compare with each other (numbers with numbers, texts with texts, dates
// with dates); a missing value, or one that does not compare with the elements
// already held, is refused.
class SortedMutableArray
{
public:
    // An empty list; `orderDesc` true: largest first.
    explicit SortedMutableArray(bool orderDesc = false) : m_orderDesc(orderDesc) {}

    // Inserts the value at its place; false for a missing value, one that does not
    // compare with the elements, or one that compares the same as an element held.
    bool append(const QVariant &object);
    // Removes every element equal to the value. Answers true, also when nothing was
    // removed (callers have always read it as "done").
    bool remove(const QVariant &object);
    QVariant objectAtIndex(qint32 index) const { return m_array.value(index); }
    qint32 count() const { return qint32(m_array.size()); }
    // The index the value would be inserted at: the number of elements that sort
    // before it; -(i + 1) when the element at i compares the same.
    qint32 findPosition(const QVariant &object) const;

    const QVariantList &array() const { return m_array; }
    // Takes the list as it is; it is the caller's part to hand it over sorted.
    void setArray(const QVariantList &array) { m_array = array; }
    bool orderDesc() const { return m_orderDesc; }
    void setOrderDesc(bool orderDesc) { m_orderDesc = orderDesc; }

private:
    // -1, 0 or +1 as a sorts before, with or after b in ascending order; nullopt
    // when the two do not compare.
    static std::optional<int> compare(const QVariant &a, const QVariant &b);

    QVariantList m_array;
    bool m_orderDesc = false;
};
