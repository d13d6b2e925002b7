#pragma once

#include "data/store/Contact.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The alphabetical index of a directory list, shared by the screens that list a unit's
// or a group's members under index letters: rows sorted by their pinyin (`mQP`) with a
// plain code-unit comparison, each filed under the pinyin's first character as stored,
// or "#" when the pinyin is empty or absent. Keys sort the same way, so "#" comes
// before digits and letters, and "Z" before "z".
struct PinyinIndex
{
    QStringList keySortList;                    // the section keys in order
    QHash<QString, QList<Contact>> keyCountMap; // key -> its rows, in pinyin order

    // Builds the index of the rows; with `hideInactive`, rows of people who never
    // activated their account (see isInactive) are left out.
    static PinyinIndex build(QList<Contact> rows, bool hideInactive);
    // The show-inactive setting of the directory drawer: inactive people are hidden
    // only while "IS_SHOW_UNACTIVE_USER" holds exactly "OFF".
    static bool hidesInactive();
    // A row whose head image is the default one ("...defaultheadimg.png").
    static bool isInactive(const Contact &row);
    // The row's key: the first character of its pinyin, or "#".
    static QString keyOf(const Contact &row);

    int sectionCount() const { return int(keySortList.size()); }
    // The rows of the section at that position (none for a position out of range).
    QList<Contact> rowsOfSection(int section) const;
    int rowCount() const;
};
