/*
 * Stores and reads the rows of the data dictionary. Both public writers end in load(), which hands
 * bulkLoad() a clearing statement and a function that inserts the entries one by one. The named
 * readers only choose a where clause and its bound values; queryDataDict() runs the SELECT and
 * dictFromRow() turns each row into an entry. Keys outside the six known columns are kept together
 * as JSON text in OTHER_INFO.
 */
#include "data/store/DataDictDao.h"

#include "data/store/StoreLog.h"

#include <QRegularExpression>

namespace {
const QString kCreate = QStringLiteral(
    "CREATE  TABLE  IF NOT EXISTS 'datadict' ('dictdataId' text PRIMARY KEY  NOT NULL  UNIQUE ,'dictdataName' "
    "text,'dictdataOrder' text, 'dictdataValue' text,'dicttypeId' text,'dictdataDesc' text,'OTHER_INFO' "
    "text,'UPDATE_TIME' date)");
const QString kInsert = QStringLiteral(
    "INSERT INTO datadict "
    "(dictdataId,dictdataName,dictdataOrder,dictdataValue,dicttypeId,dictdataDesc,OTHER_INFO,UPDATE_TIME) VALUES "
    "(?,?,?,?,?,?,?,?)");
const QString kAppCategories = QStringLiteral("6");
const QString kWorkStates = QStringLiteral("7");
const QString kLabels = QStringLiteral("8");
// Same order as the first six columns of kInsert, because load() binds by position; OTHER_INFO and
// UPDATE_TIME follow.
const QStringList kColumns = {QStringLiteral("dictdataId"),    QStringLiteral("dictdataName"),
                              QStringLiteral("dictdataOrder"), QStringLiteral("dictdataValue"),
                              QStringLiteral("dicttypeId"),    QStringLiteral("dictdataDesc")};
}

bool DataDictDao::checkTableCreatedInDb(SqliteDatabase *db)
{
    return createTable(db, kCreate, __LINE__);
}

// Reads by column name, so the column order of "SELECT *" doesn't matter; the result set must
// already stand on a row.
DataDict DataDictDao::dictFromRow(const SqliteResultSet &rs)
{
    DataDict d;
    d.setDictdataId(rs.stringForColumn(QStringLiteral("dictdataId")));
    d.setDictdataName(rs.stringForColumn(QStringLiteral("dictdataName")));
    d.setDictdataOrder(rs.stringForColumn(QStringLiteral("dictdataOrder")));
    d.setDictdataValue(rs.stringForColumn(QStringLiteral("dictdataValue")));
    d.setDicttypeId(rs.stringForColumn(QStringLiteral("dicttypeId")));
    d.setDictdataDesc(rs.stringForColumn(QStringLiteral("dictdataDesc")));
    d.setOtherInfo(rs.stringForColumn(QStringLiteral("OTHER_INFO")));
    d.setUpdate_time(rs.dateForColumn(QStringLiteral("UPDATE_TIME")));
    return d;
}

bool DataDictDao::updateDBWithSQLiteStatement(const QVariantList &entries)
{
    return load(entries, std::nullopt);
}

bool DataDictDao::updateDataDictWithType(const QVariantList &entries, const QString &dicttypeId)
{
    return load(entries, dicttypeId);
}

bool DataDictDao::load(const QVariantList &entries, const std::optional<QString> &type)
{
    // With a type only that type's rows are deleted and the others stay; without one the whole
    // table is emptied.
    const Clearing clearing = type ? Clearing{QStringLiteral("DELETE from datadict where dicttypeId =?"), {*type}}
                                   : Clearing{QStringLiteral("DELETE from datadict "), {}};
    return bulkLoad(entries, &DataDictDao::checkTableCreatedInDb, clearing, [&entries, &type](SqliteDatabase *db) {
        for (const QVariant &element : entries) {
            QVariantMap rest = objectOf(element);
            // Rows of other types were not cleared, so their entries are passed over: loading type
            // "7" skips an entry of type "8". The test must come before take() removes the key.
            if (type && textOf(rest.value(QStringLiteral("dicttypeId"))) != *type)
                continue;
            QVariantList values;
            // take() also removes the key, so {dictdataId, dicttypeId, color} leaves only color
            // for OTHER_INFO.
            for (const QString &column : kColumns)
                values.append(bindValue(rest.take(column)));
            // "UPDATE_TIME" stays among the extra fields as well.
            values.append(ORMRecord::jsonObjectText(rest));
            values.append(bindDate(wireDateOf(rest.value(QStringLiteral("UPDATE_TIME")))));
            // A plain INSERT: a dictdataId already in the table breaks the primary key, so the
            // earlier row stays and the loop goes on.
            if (!db->executeUpdate(kInsert, values))
                qCWarning(lcStore) << "失败: a data dictionary row was not inserted; the others follow";
        }
    });
}

QList<DataDict> DataDictDao::queryDataDict(const SqlClause &condition, const QVariantList &args)
{
    QList<DataDict> list;
    // Without a database the answer is an empty list, the same as for no match.
    Database db = openDateBase();
    if (!db)
        return list;
    checkTableCreatedInDb(db.get());
    const QString sql = QStringLiteral("SELECT * from datadict ") + condition.text();
    qCDebug(lcStore).noquote() << "执行数据库语句：" + sql;
    SqliteResultSet rs = db->executeQuery(sql, args);
    while (rs.next())
        list.append(dictFromRow(rs));
    return list;
}

QList<DataDict> DataDictDao::appCategories()
{
    return queryDataDict("where dicttypeId =?", {kAppCategories});
}

QList<DataDict> DataDictDao::workStates()
{
    return queryDataDict("where dicttypeId =?", {kWorkStates});
}

QList<DataDict> DataDictDao::labelsContaining(const QString &text)
{
    // SQLite receives a single backslash as the escape character, so an escaped % or _ in the
    // pattern matches literally.
    return queryDataDict("where dicttypeId =? and dictdataValue like ? ESCAPE '\\'", {kLabels, likeContains(text)});
}

QList<DataDict> DataDictDao::labelsOf(const QString &labelText, LabelKey key)
{
    // Splits at the ASCII and the full-width comma: "a,,b，c" gives a, b and c. Spaces around a
    // part are kept.
    static const QRegularExpression separators(QStringLiteral("[,，]"));
    const QStringList parts = labelText.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    // The parts bound as one list: a part holding a quote is matched as it is.
    const QVariantList args{kLabels, listValue(parts)};
    switch (key) {
    case LabelKey::Name:
        return queryDataDict("where dicttypeId =? and dictdataName in (select value from json_each(?))", args);
    case LabelKey::Value:
        return queryDataDict("where dicttypeId =? and dictdataValue in (select value from json_each(?))", args);
    // Leaves the switch for the final return, so every path returns a value.
    case LabelKey::Id:
        break;
    }
    return queryDataDict("where dicttypeId =? and dictdataId in (select value from json_each(?))", args);
}
