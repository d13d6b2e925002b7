/*
 * Reads and writes the rows of the account table, each call opening the database and making sure
 * the table exists before its own statement. Writes come in three forms: a load of the whole
 * table, a replacement of one row, and an update of a few flag columns. Both whole-row forms build
 * a value list whose order must match the insert statement. Reads go through one helper that turns
 * rows into records, and a failed read there looks the same as an empty result.
 */
#include "data/store/PublicAccountDao.h"

#include "base/Clock.h"
#include "data/store/StoreLog.h"

namespace {
// An existing table is left as it is, so a column added here does not reach a database that
// already holds the table.
const QString kCreate = QStringLiteral(
    "CREATE  TABLE  IF NOT EXISTS 'publicaccount' ('appId' text PRIMARY KEY  NOT NULL  UNIQUE ,'appName' text,'type' "
    "text, 'sort' text,'qp' text,'initialWord' text,'funcDesc' text,'headImg' text,'subscribeStatus' "
    "text,'isRecommend' text,'isReceive' text,'disableChat' text,'OTHER_INFO' text,'UPDATE_TIME' date,'isBasic' "
    "text,'isBanner' text,'appType' text,'isHome' text,'userSort' text)");
// The markers are filled by position: twelve columns, then the two common ones, then five more. A
// plain INSERT fails on an appId already stored, so a single row is deleted by its key first.
const QString kInsert = QStringLiteral(
    "INSERT INTO publicaccount "
    "(appId,appName,type,sort,qp,initialWord,funcDesc,headImg,subscribeStatus,isRecommend,isReceive,disableChat,"
    "OTHER_INFO,UPDATE_TIME,isBasic,isBanner,appType,isHome,userSort) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
// The key is bound, so an appId holding a quote removes only its own row.
const QString kDeleteByKey = QStringLiteral("DELETE from publicaccount where appId=?");
// OTHER_INFO and UPDATE_TIME stand after the twelfth column.
constexpr int kColumnsBeforeCommon = 12;
}

const QString PublicAccountDao::academicReportAppId = QStringLiteral("PUB_1463743319906032");

// These names must keep the order of the insert statement with OTHER_INFO and UPDATE_TIME left
// out, since rowValues walks them to build its positional list.
const QStringList &PublicAccountDao::columnNames()
{
    static const QStringList names = {
        QStringLiteral("appId"),       QStringLiteral("appName"),         QStringLiteral("type"),
        QStringLiteral("sort"),        QStringLiteral("qp"),              QStringLiteral("initialWord"),
        QStringLiteral("funcDesc"),    QStringLiteral("headImg"),         QStringLiteral("subscribeStatus"),
        QStringLiteral("isRecommend"), QStringLiteral("isReceive"),       QStringLiteral("disableChat"),
        QStringLiteral("isBasic"),     QStringLiteral("isBanner"),        QStringLiteral("appType"),
        QStringLiteral("isHome"),      QStringLiteral("userSort")};
    return names;
}

bool PublicAccountDao::checkTableCreatedInDb(SqliteDatabase *db)
{
    return createTable(db, kCreate, __LINE__);
}

PublicAccount PublicAccountDao::accountFromRow(const SqliteResultSet &rs)
{
    PublicAccount a;
    a.setAppId(rs.stringForColumn(QStringLiteral("appId")));
    a.setAppName(rs.stringForColumn(QStringLiteral("appName")));
    a.setType(rs.stringForColumn(QStringLiteral("type")));
    a.setSort(rs.stringForColumn(QStringLiteral("sort")));
    a.setQp(rs.stringForColumn(QStringLiteral("qp")));
    a.setInitialWord(rs.stringForColumn(QStringLiteral("initialWord")));
    a.setFuncDesc(rs.stringForColumn(QStringLiteral("funcDesc")));
    a.setHeadImg(rs.stringForColumn(QStringLiteral("headImg")));
    a.setSubscribeStatus(rs.stringForColumn(QStringLiteral("subscribeStatus")));
    a.setIsRecommend(rs.stringForColumn(QStringLiteral("isRecommend")));
    a.setIsReceive(rs.stringForColumn(QStringLiteral("isReceive")));
    a.setDisableChat(rs.stringForColumn(QStringLiteral("disableChat")));
    a.setIsBasic(rs.stringForColumn(QStringLiteral("isBasic")));
    a.setIsBanner(rs.stringForColumn(QStringLiteral("isBanner")));
    a.setAppType(rs.stringForColumn(QStringLiteral("appType")));
    a.setIsHome(rs.stringForColumn(QStringLiteral("isHome")));
    a.setUserSort(rs.stringForColumn(QStringLiteral("userSort")));
    a.setOtherInfo(rs.stringForColumn(QStringLiteral("OTHER_INFO")));
    a.setUpdate_time(rs.dateForColumn(QStringLiteral("UPDATE_TIME")));
    return a;
}

// Lists the values in the order of kInsert's columns, the two common ones already in their place
// after disableChat.
QVariantList PublicAccountDao::rowValues(const PublicAccount &a)
{
    return {bindText(a.appId()),       bindText(a.appName()),     bindText(a.type()),
            bindText(a.sort()),        bindText(a.qp()),          bindText(a.initialWord()),
            bindText(a.funcDesc()),    bindText(a.headImg()),     bindText(a.subscribeStatus()),
            bindText(a.isRecommend()), bindText(a.isReceive()),   bindText(a.disableChat()),
            bindText(a.otherInfo()),   bindDate(a.update_time()),  bindText(a.isBasic()),
            bindText(a.isBanner()),    bindText(a.appType()),     bindText(a.isHome()),
            bindText(a.userSort())};
}

// The map is taken by value because each column's entry is removed from it as it is bound; the
// caller's map stays whole. With restAsOtherInfo, what remains at the end becomes OTHER_INFO.
QVariantList PublicAccountDao::rowValues(QVariantMap account, bool restAsOtherInfo)
{
    QVariantList values;
    const QStringList &columns = columnNames();
    for (const QString &column : columns)
        values.append(bindValue(account.take(column)));
    QVariant time;
    QVariant otherInfo;
    if (restAsOtherInfo) {
        // Taken out before the rest is turned into JSON, or the time would also be stored among
        // the extra fields.
        time = bindDate(wireDateOf(account.take(QStringLiteral("UPDATE_TIME"))));
        otherInfo = ORMRecord::jsonObjectText(account);
    } else {
        // Here otherInfo stays invalid and is bound as NULL, and keys that are not columns are
        // dropped.
        time = Clock::now();
    }
    // Both go in at index 12, so the second pushes the first along: otherInfo ends at 12, time at
    // 13, and isBasic moves from 12 to 14, as kInsert expects.
    values.insert(kColumnsBeforeCommon, time);
    values.insert(kColumnsBeforeCommon, otherInfo);
    return values;
}

bool PublicAccountDao::updateDBWithSQLiteStatement(const QVariantList &accounts)
{
    return bulkLoad(accounts, &PublicAccountDao::checkTableCreatedInDb,
                    Clearing{QStringLiteral("DELETE from publicaccount "), {}}, [&accounts](SqliteDatabase *db) {
                        // A row that is refused, for example for an appId already inserted from
                        // the same list, does not stop the loop.
                        for (const QVariant &element : accounts) {
                            if (!db->executeUpdate(kInsert, rowValues(objectOf(element), true)))
                                qCWarning(lcStore) << "失败: a public account row was not inserted; the others follow";
                        }
                    });
}

// Every column is written from the record, so a copy read earlier overwrites what was stored
// since; setFlags changes single columns instead.
bool PublicAccountDao::updatePublicAccount(const PublicAccount &account)
{
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    return replaceRow(db.get(), kDeleteByKey, bindText(account.appId()), kInsert, rowValues(account));
}

// Builds the SET list from the flags that have a value. With subscribeStatus "0" and userSort "3"
// it runs "UPDATE publicaccount SET subscribeStatus=?, userSort=? WHERE appId=?" with "0", "3" and
// the id.
bool PublicAccountDao::setFlags(const QString &appId, const Flags &flags)
{
    SqlClause assignments;
    QVariantList values;
    // Adds the marker and its value together, so the two lists stay in step; a flag without a
    // value adds neither.
    const auto assign = [&](const SqlClause &column, const std::optional<QString> &value) {
        if (!value)
            return;
        assignments += assignments.isEmpty() ? column : SqlClause(", ") + column;
        values.append(*value);
    };
    assign("subscribeStatus=?", flags.subscribeStatus);
    assign("isReceive=?", flags.isReceive);
    assign("isHome=?", flags.isHome);
    assign("userSort=?", flags.userSort);
    // json_set changes one key and keeps the others. A stored value that is NULL, not JSON or not
    // an object is replaced by an empty object first.
    if (flags.userSort && flags.userSortInExtraFields)
        assign("OTHER_INFO=json_set(CASE WHEN json_valid(OTHER_INFO) AND json_type(OTHER_INFO)='object' "
               "THEN OTHER_INFO ELSE '{}' END, '$.userSort', ?)",
               flags.userSort);
    // With nothing to write the call succeeds without opening the database, whether or not the
    // account is stored.
    if (assignments.isEmpty())
        return true;
    Database db = openDateBase();
    if (!db || !checkTableCreatedInDb(db.get()))
        return false;
    // The id goes last because its marker follows all the assignments.
    values.append(appId);
    // An UPDATE that matches no row still succeeds in SQLite, so the count of changed rows tells
    // whether the account is stored.
    return db->executeUpdate(
               (SqlClause("UPDATE publicaccount SET ") + assignments + SqlClause(" WHERE appId=?")).text(), values)
           && db->changes() > 0;
}

// Unlike the bulk load, this stamps the row with the current time and keeps no extra fields.
bool PublicAccountDao::insertPublicAccount(const QVariantMap &account)
{
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    return replaceRow(db.get(), kDeleteByKey, bindValue(account.value(QStringLiteral("appId"))), kInsert,
                      rowValues(account, false));
}

// A negative maxRows sets no limit. Without a database, or when the query fails, the list is
// empty.
QList<PublicAccount> PublicAccountDao::readAccounts(const QString &sql, const QVariantList &args, int maxRows)
{
    QList<PublicAccount> list;
    Database db = openDateBase();
    if (!db)
        return list;
    checkTableCreatedInDb(db.get());
    SqliteResultSet rs = db->executeQuery(sql, args, maxRows);
    list.reserve(rs.rowCount());
    while (rs.next())
        list.append(accountFromRow(rs));
    return list;
}

// The key is unique, so reading stops after one row.
std::optional<PublicAccount> PublicAccountDao::queryForId(const QString &appId)
{
    const QList<PublicAccount> rows =
        readAccounts(QStringLiteral("SELECT * from publicaccount where appId=?"), {appId}, 1);
    return rows.isEmpty() ? std::nullopt : std::optional<PublicAccount>(rows.first());
}

// An account whose status is NULL matches neither value and is in neither list.
QList<PublicAccount> PublicAccountDao::getSubscribePublicAccount(bool subscribed)
{
    return readAccounts(QStringLiteral("SELECT * from publicaccount where subscribeStatus=? order by APPID asc"),
                        {subscribed ? QStringLiteral("1") : QStringLiteral("0")});
}

QList<PublicAccount> PublicAccountDao::getHomePublicAccount()
{
    QList<PublicAccount> list =
        readAccounts(QStringLiteral("SELECT * from publicaccount where subscribeStatus=1  and isHome=1  "), {});
    // Checked by id, not by name: an academic-report account already on the home page
    // under another name must not show twice.
    for (const PublicAccount &account : std::as_const(list))
        if (account.appId() == academicReportAppId)
            return list;
    // Added last, whatever its own subscribeStatus and isHome say; when it is not stored, this
    // query adds nothing.
    list.append(readAccounts(QStringLiteral("SELECT * from publicaccount where appid = ?"), {academicReportAppId}));
    return list;
}

QList<PublicAccount> PublicAccountDao::subscribedHomeAccounts()
{
    return getPublicAccountWhere("where subscribeStatus=? and isHome=?", {QStringLiteral("1"), QStringLiteral("1")});
}

QList<PublicAccount> PublicAccountDao::recommendedAccounts()
{
    return getPublicAccountWhere("where isRecommend = ?", {QStringLiteral("1")});
}

QList<PublicAccount> PublicAccountDao::webApplications()
{
    return getPublicAccountWhere("where type=?", {QStringLiteral("3")});
}

QList<PublicAccount> PublicAccountDao::getPublicAccountWhere(const SqlClause &condition, const QVariantList &args)
{
    return readAccounts(QStringLiteral("SELECT * from publicaccount ") + condition.text(), args);
}

// Runs the query once and deals the accounts out to the categories in query order. A category
// without accounts is still returned, with an empty list, and an account whose type matches no
// category is left out.
QList<DataDict> PublicAccountDao::getPublicAccountWhere(
    const SqlClause &condition, const QVariantList &args, const QList<DataDict> &appTypes)
{
    const QList<PublicAccount> accounts = getPublicAccountWhere(condition, args);
    QList<DataDict> groups = appTypes;
    for (DataDict &group : groups) {
        QList<PublicAccount> members;
        // The first test keeps an account without a type from being matched with a category at
        // all.
        for (const PublicAccount &account : accounts)
            if (account.appType() && account.appType() == group.dictdataName())
                members.append(account);
        group.setOtherArray(members);
    }
    return groups;
}

// The escape character in the SQL is a single backslash, which the pattern must use before a
// literal % or _. Descending order puts "1" before "0" and NULL last, so subscribed accounts come
// first.
QList<PublicAccount> PublicAccountDao::searcherNodePublicAccount(const QString &key)
{
    const QString pattern = likeContains(key);
    return readAccounts(QStringLiteral("SELECT * from publicaccount where  appName  like ? ESCAPE '\\' or funcDesc "
                                       "like ? ESCAPE '\\' order by subscribeStatus desc,appname desc  "),
                        {pattern, pattern});
}
