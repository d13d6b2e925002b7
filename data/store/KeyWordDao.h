#pragma once

#include "data/store/DateBaseHelper.h"

#include <QVariantList>

// Table "keybooks": the sensitive-word list of the user, enciphered, one row per kid
// ("%@_keyBookVersion" of the user id).
class KeyWordDao : public DateBaseHelper
{
public:
    static bool checkTableCreatedInDb(SqliteDatabase *db);

    // Replaces the row of the kid with the words text as given (already enciphered).
    static bool updateKeyBooks(const QString &kid, const QString &words);
    // The stored words text; the empty text when there is none.
    static QString queryKeyBooksById(const QString &kid);

    // The word list as JSON text enciphered under the envelope key, stored under the kid.
    static bool updateKeyWordList(const QString &kid, const QVariantList &list);
    // The stored list deciphered under the envelope key and parsed; none when nothing
    // is stored or the text does not decipher to a JSON array.
    static std::optional<QVariantList> queryKeyWordList(const QString &kid);
};
