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

    static DataDict dictFromRow(const SqliteResultSet &rs);

private:
    static bool load(const QVariantList &entries, const std::optional<QString> &type);
};
