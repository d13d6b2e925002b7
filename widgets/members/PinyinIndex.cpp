/*
 * Sorts contacts by pinyin and files them into sections, giving an ordered list of keys and a hash
 * from key to rows. Because build sorts before it files, each section's rows are in order as they
 * are appended. A key enters both containers together, and only when there is a row to hold, so
 * build leaves no section empty.
 */
#include "widgets/members/PinyinIndex.h"

#include "data/UserSettings.h"

#include <algorithm>

PinyinIndex PinyinIndex::build(QList<Contact> rows, bool hideInactive)
{
    // The lambda returns a reference, so a missing pinyin needs an empty string that outlives the
    // call.
    static const QString none;
    const auto pinyin = [](const Contact &c) -> const QString & { return c.mQP() ? *c.mQP() : none; };
    // QString's operator< compares code units, with no locale: upper case before lower
    // case, "#" before digits. Equal pinyin keeps the store's order.
    std::stable_sort(rows.begin(), rows.end(),
                     [&pinyin](const Contact &a, const Contact &b) { return pinyin(a) < pinyin(b); });
    PinyinIndex index;
    for (const Contact &row : std::as_const(rows)) {
        if (hideInactive && isInactive(row))
            continue;
        const QString key = keyOf(row);
        auto it = index.keyCountMap.find(key);
        if (it == index.keyCountMap.end()) {
            it = index.keyCountMap.insert(key, {});
            index.keySortList.append(key);
        }
        it->append(row);
    }
    // Filing order is not quite key order: an empty pinyin comes first and creates "#", yet a
    // later pinyin starting with "!" has to stand before it.
    std::sort(index.keySortList.begin(), index.keySortList.end());
    return index;
}

bool PinyinIndex::hidesInactive()
{
    return !UserSettings::showsInactiveUsers();
}

bool PinyinIndex::isInactive(const Contact &row)
{
    return row.mHEAD_IMG() && row.mHEAD_IMG()->endsWith(QLatin1String("defaultheadimg.png"));
}

QString PinyinIndex::keyOf(const Contact &row)
{
    const std::optional<QString> &qp = row.mQP();
    if (!qp || qp->isEmpty())
        return QStringLiteral("#");
    // A character outside the basic plane is one key, not half of one.
    const int length = qp->size() > 1 && qp->at(0).isHighSurrogate() && qp->at(1).isLowSurrogate() ? 2 : 1;
    return qp->left(length);
}

QList<Contact> PinyinIndex::rowsOfSection(int section) const
{
    if (section < 0 || section >= keySortList.size())
        return {};
    return keyCountMap.value(keySortList.at(section));
}

int PinyinIndex::rowCount() const
{
    int n = 0;
    for (const QList<Contact> &rows : keyCountMap)
        n += int(rows.size());
    return n;
}
