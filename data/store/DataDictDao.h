#pragma once

#include "data/store/DataDict.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/SqlClause.h"

#include <QList>

// Table "datadict": the server's coded lists, read by type.
class DataDictDao : public DateBaseHelper
{
public:
    static bool checkTableCreatedInDb(SqliteDatabase *db);

    // Replace the whole table, or the entries of one type, in one transaction; false
    // when nothing was stored (an element that is not an object, a failed commit, no
    // database).
    static bool updateDBWithSQLiteStatement(const QVariantList &entries);
    static bool updateDataDictWithType(const QVariantList &entries, const QString &dicttypeId);
    // A condition is a whole clause beginning with "where" (or empty) with "?" markers,
    // e.g. ("where dicttypeId =?", {"7"}).
    static QList<DataDict> queryDataDict(const SqlClause &condition, const QVariantList &args = {});

    // The entries of one kind, in store order: "6" the categories of the applications,
    // "7" the work states, "8" the labels of people and groups.
    static QList<DataDict> appCategories();
    static QList<DataDict> workStates();
    // The labels whose value contains the text, taken literally.
    static QList<DataDict> labelsContaining(const QString &text);
    // The labels a text of labels names: the text is split at "," and "，", empty parts
    // dropped, and each part matched against the labels' names (a group's label text),
    // values (a person's) or ids (the group's labels as this user sends them); parts that
    // match no label are dropped.
    enum class LabelKey { Name, Value, Id };
    static QList<DataDict> labelsOf(const QString &labelText, LabelKey key);

    static DataDict dictFromRow(const SqliteResultSet &rs);

private:
    static bool load(const QVariantList &entries, const std::optional<QString> &type);
};
