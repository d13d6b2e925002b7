/*
 * Stores the directory in the "contacts" table and reads it back as Contact rows. A list of rows
 * comes in either as variant maps or as parsed JSON; both ways skip rows without a key, put fields
 * that name no column into OTHER_INFO as JSON text and replace a stored row of the same PK_ID.
 * Lookups of whole rows go through readContacts, which finds the columns by name, while the
 * summaries fill a few fields by hand. The order of columnNames() and readColumns() ties the
 * statements, the binding code and the setters together, so a column must be added or moved in all
 * of them at once.
 */
#include "data/store/ContactDao.h"

#include "base/Clock.h"
#include "base/ObjectFormat.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/StoreLog.h"
#include "data/store/StoreUser.h"

#include <algorithm>

namespace {
// "IF NOT EXISTS" leaves a table that is already there untouched, so a column added to this text
// alone does not reach a store created before.
const QString kCreate = QStringLiteral(
    "CREATE  TABLE  IF NOT EXISTS 'contacts' ('PK_ID' text PRIMARY KEY  NOT NULL  UNIQUE ,'ID' text,'NAME' text, "
    "'PROF_NAME' text,'CLASS_NAME' text,'NJ' text,'HEAD_IMG' text,'SEX' text,'QP' text,'REF_ID' text,'TYPE' "
    "text,'DEPT' text,'OPERATE' text,'IS_ACTIVATED' text,'CREATE_USER' text ,'ORG_TYPE' text,'HAS_CHILD' "
    "text,'OTHER_INFO' text,'UPDATE_TIME' date)");
// A plain insert: a row whose PK_ID is already stored makes it fail on the primary key. That is
// why updateContact deletes by key first, and why the stranger inserts answer false for a key
// already there. The 19 placeholders stand in the order of readColumns().
const QString kInsert = QStringLiteral(
    "INSERT INTO contacts "
    "(PK_ID,ID,NAME,PROF_NAME,CLASS_NAME,NJ,HEAD_IMG,SEX,QP,REF_ID,TYPE,DEPT,OPERATE,IS_ACTIVATED,CREATE_USER,ORG_"
    "TYPE,HAS_CHILD,OTHER_INFO,UPDATE_TIME) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
// The bulk loads' writer: a row of the same PK_ID is replaced.
const QString kReplace = QStringLiteral(
    "INSERT OR REPLACE INTO contacts "
    "(PK_ID,ID,NAME,PROF_NAME,CLASS_NAME,NJ,HEAD_IMG,SEX,QP,REF_ID,TYPE,DEPT,OPERATE,IS_ACTIVATED,CREATE_USER,ORG_"
    "TYPE,HAS_CHILD,OTHER_INFO,UPDATE_TIME) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
const QString kCreateIdIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS 'contacts_ID' ON 'contacts' ('ID')");
// Keys are bound, so a key holding a quote replaces only its own row.
const QString kDeleteByKey = QStringLiteral("DELETE from contacts where PK_ID=?");
// Ends in a space, so that a condition beginning with "where" can be appended as it is.
const QString kSelectFrom = QStringLiteral("SELECT * from contacts ");
const QString kRecentContactsName = QStringLiteral("最近联系人");
// The parent of the user's friend rows, and the ORG_TYPE of groups and discussion groups.
const QString kFriendParent = QStringLiteral("Friend");
const QString kGroupKind = QStringLiteral("Group");
const QString kChatKind = QStringLiteral("Chat");

// The node belongs to the user signed in: for user "42" it is "stranger42". insertStrangerOrg
// stores it as the node's key and id, and insertStrangerContactFromNet as the parent of each
// stranger, so both have to take it from here.
QString strangerNodeId()
{
    return ObjectFormat::format(QStringLiteral("stranger%@"), {StoreUser::userId()});
}
}

// The 17 text columns at places 0 to 16. setTexts, rowValues and both writers count on these
// places, and queryOrgWithrefidandkey uses the list to decide which names may enter a statement.
const QStringList &ContactDao::columnNames()
{
    static const QStringList names = {
        QStringLiteral("PK_ID"), QStringLiteral("ID"),           QStringLiteral("NAME"),
        QStringLiteral("PROF_NAME"), QStringLiteral("CLASS_NAME"), QStringLiteral("NJ"),
        QStringLiteral("HEAD_IMG"), QStringLiteral("SEX"),        QStringLiteral("QP"),
        QStringLiteral("REF_ID"), QStringLiteral("TYPE"),         QStringLiteral("DEPT"),
        QStringLiteral("OPERATE"), QStringLiteral("IS_ACTIVATED"), QStringLiteral("CREATE_USER"),
        QStringLiteral("ORG_TYPE"), QStringLiteral("HAS_CHILD")};
    return names;
}

bool ContactDao::checkTableCreatedInDb(SqliteDatabase *db)
{
    if (!createTable(db, kCreate, __LINE__))
        return false;
    // The message intake looks every sender and group up by ID; without an index each
    // look-up reads the whole directory.
    if (!db->executeUpdate(kCreateIdIndex))
        qCWarning(lcStore, "Failure on line %d", __LINE__);
    // The index only makes look-ups faster, so the table counts as ready even when the index could
    // not be made.
    return true;
}

// Adds OTHER_INFO at place 17 and UPDATE_TIME at 18, the numbers that setTexts and contactFromRow
// use.
const QStringList &ContactDao::readColumns()
{
    static const QStringList names = columnNames() + QStringList{QStringLiteral("OTHER_INFO"), QStringLiteral("UPDATE_TIME")};
    return names;
}

namespace {
// The text columns of a contact, in the order of readColumns(); `text(k)` reads the k-th.
template <class Text>
void setTexts(Contact &c, const Text &text)
{
    c.setMPK_ID(text(0));
    c.setMID(text(1));
    c.setMNAME(text(2));
    c.setMPROF_NAME(text(3));
    c.setMCLASS_NAME(text(4));
    c.setMNJ(text(5));
    c.setMHEAD_IMG(text(6));
    c.setMSEX(text(7));
    c.setMQP(text(8));
    c.setMREF_ID(text(9));
    c.setMTYPE(text(10));
    c.setMDEPT(text(11));
    c.setMOPERATE(text(12));
    c.setMIS_ACTIVATED(text(13));
    c.setMCREATE_USER(text(14));
    c.setMORG_TYPE(text(15));
    c.setMHAS_CHILD(text(16));
    c.setOtherInfo(text(17));
}
} // namespace

// Looks the column positions up by name on each call. A loop over many rows should fetch them once
// and call the overload that takes them, as readContacts does.
Contact ContactDao::contactFromRow(const SqliteResultSet &rs)
{
    return contactFromRow(rs, rs.columnIndexes(readColumns()));
}

// `at` must hold a position for each of the 19 names of readColumns(), in that order, because it
// is indexed up to 18.
Contact ContactDao::contactFromRow(const SqliteResultSet &rs, const QList<int> &at)
{
    auto text = [&rs, &at](int k) { return rs.stringForColumnIndex(at.at(k)); };
    Contact c;
    setTexts(c, text);
    c.setUpdate_time(SqliteResultSet::dateOfValue(rs.valueForColumnIndex(at.at(18))));
    return c;
}

// Follows kInsert's column order, with the extra fields and the time last. Two text values swapped
// here would land in each other's columns without any error.
QVariantList ContactDao::rowValues(const Contact &c)
{
    return {bindText(c.mPK_ID()),     bindText(c.mID()),          bindText(c.mNAME()),
            bindText(c.mPROF_NAME()), bindText(c.mCLASS_NAME()),  bindText(c.mNJ()),
            bindText(c.mHEAD_IMG()),  bindText(c.mSEX()),         bindText(c.mQP()),
            bindText(c.mREF_ID()),    bindText(c.mTYPE()),        bindText(c.mDEPT()),
            bindText(c.mOPERATE()),   bindText(c.mIS_ACTIVATED()), bindText(c.mCREATE_USER()),
            bindText(c.mORG_TYPE()),  bindText(c.mHAS_CHILD()),   bindText(c.otherInfo()),
            bindDate(c.update_time())};
}

// ---- writers ----

bool ContactDao::updateDBWithSQLiteStatement(const QVariantList &rows)
{
    // Nothing is cleared, so stored rows that the list does not name stay as they are.
    return loadRows(rows, false, "失败--", nullptr);
}

bool ContactDao::updateDBWithSQLiteStatement(const QVariantList &rows, bool clearFirst)
{
    return loadRows(rows, clearFirst, "失败", nullptr);
}

bool ContactDao::updateDBWithSQLiteStatement(const QVariantList &rows, bool clearFirst, int *loaded)
{
    return loadRows(rows, clearFirst, "失败", loaded);
}

// Sorts out the bad rows first, then hands the rest to bulkLoad. True means the load was
// committed, even if rows were skipped; `loaded`, which may be null, tells how many rows went in
// and stays 0 when the load was not committed.
bool ContactDao::loadRows(const QVariantList &rows, bool clearFirst, const char *failureLog, int *loaded)
{
    if (loaded)
        *loaded = 0;
    // A row that is not an object, or has no PK_ID, can never be stored, however often
    // the server sends it: it is skipped and counted, and the good rows of the list load.
    const QString keyName = QStringLiteral("PK_ID");
    int notObjects = 0;
    int withoutKey = 0;
    QVariantList good; // filled only once a bad row shows up
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariant &element = rows.at(i);
        bool keep = isObject(element);
        if (!keep) {
            ++notObjects;
        } else {
            // A row may be held as a map or as a hash; each is asked in its own form, so a hash is
            // not converted to a map just to find one key.
            const QVariant key = element.typeId() == QMetaType::QVariantMap ? element.toMap().value(keyName)
                                                                            : element.toHash().value(keyName);
            // Only a missing or null key disqualifies a row; a key that is an empty text still
            // counts as one.
            keep = key.isValid() && !key.isNull();
            if (!keep)
                ++withoutKey;
        }
        // The list is copied only from the first bad row on. With five rows and a bad one at index
        // 2, `good` starts as rows 0 and 1 and then takes rows 3 and 4. A second bad row makes
        // `bad` 2, so neither branch runs and it is simply left out.
        const int bad = notObjects + withoutKey;
        if (!keep && bad == 1)
            good = rows.mid(0, i);
        else if (keep && bad > 0)
            good.append(element);
    }
    const bool skipped = notObjects + withoutKey > 0;
    logSkippedRows(notObjects, withoutKey, rows.size());
    // Without a bad row the caller's own list is used and `good` stays empty, so testing `good`
    // for emptiness could not replace `skipped`: a list of nothing but bad rows leaves it empty
    // too.
    const QVariantList &load = skipped ? good : rows;
    std::optional<Clearing> clearing;
    if (clearFirst)
        clearing = Clearing{QStringLiteral("DELETE from contacts "), {}};
    const bool committed = bulkLoad(load, &ContactDao::checkTableCreatedInDb, clearing,
        [&load, failureLog](SqliteDatabase *db) { writeRows(db, load, failureLog); });
    // Counted only after the commit, so a caller never sees rows reported that were not kept.
    if (committed && loaded)
        *loaded = int(load.size());
    return committed;
}

// Both loaders report through here, so the message is the same whichever way the rows came; a load
// without bad rows logs nothing.
void ContactDao::logSkippedRows(int notObjects, int withoutKey, qsizetype total)
{
    if (notObjects + withoutKey > 0)
        qCWarning(lcStore).noquote() << QStringLiteral("directory load: %1 of %2 rows skipped (%3 not objects, %4 "
                                                       "without PK_ID)")
                                            .arg(notObjects + withoutKey)
                                            .arg(total)
                                            .arg(notObjects)
                                            .arg(withoutKey);
}

void ContactDao::writeRows(SqliteDatabase *db, const QVariantList &rows, const char *failureLog)
{
    // Done once per load: the columns in the order the row's keys come in (a QVariantMap
    // holds them sorted), so each row is read in one pass over its keys.
    struct Slot
    {
        // Compared with the row's own key exactly, case included.
        QString key;
        int position; // in the INSERT's values; kUpdateTime for the time
    };
    constexpr int kUpdateTime = -1;
    static const QList<Slot> keyOrder = [] {
        QList<Slot> list;
        for (int i = 0; i < columnNames().size(); ++i)
            list.append({columnNames().at(i), i});
        list.append({QStringLiteral("UPDATE_TIME"), kUpdateTime});
        // This must be the order in which a QVariantMap keeps its keys, QString's own "<". Under
        // another order, one that ignores case for example, the pass over a row would step past a
        // column and its value would end up among the extra fields.
        std::sort(list.begin(), list.end(), [](const Slot &a, const Slot &b) { return a.key < b.key; });
        return list;
    }();
    // Made once, because rows without extra fields share the same text.
    static const QString noExtraFields = ORMRecord::jsonObjectText(QVariantMap());
    const qsizetype columns = columnNames().size();
    QVariantList values;
    const auto make = [&](qsizetype index, BoundValues &bound) {
        // Read in place (no copy of the row): a directory delta can hold tens of thousands.
        const QVariantMap row = objectOf(rows.at(index));
        // The list is reused from row to row: 17 columns, then OTHER_INFO at 17 and UPDATE_TIME at
        // 18. Each value is emptied first, otherwise a column this row does not name would keep
        // the value of the row before.
        values.resize(columns + 2);
        for (QVariant &value : values)
            value = QVariant();
        QVariantMap rest;
        // Row keys and columns are both sorted, so they are walked side by side. For the keys "ID"
        // and "X", the slot moves past the five columns sorted before "ID" and matches; for "X" it
        // runs to the end of the list, and "X" goes to the extra fields.
        auto slot = keyOrder.cbegin();
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            while (slot != keyOrder.cend() && slot->key < it.key())
                ++slot;
            if (slot == keyOrder.cend() || slot->key != it.key()) {
                // The slot stays where it is, since the next key may still match it. Keys arrive
                // in rising order, so the end of `rest` is the right place for each. OTHER_INFO is
                // not among the slots, so a row field of that name is kept here as an extra field.
                rest.insert(rest.cend(), it.key(), it.value());
                continue;
            }
            if (slot->position == kUpdateTime)
                values[columns + 1] = WireTimes::bindValue(it.value());
            else
                values[slot->position] = bindValue(it.value());
            // A map holds a key once, so a matched column cannot come up again in this row.
            ++slot;
        }
        values[columns] = rest.isEmpty() ? noExtraFields : ORMRecord::jsonObjectText(rest);
        bound.assign(values);
    };
    // One statement replaces the row of the same key (a later row of the load wins).
    writeRowsAlongside(db, kReplace, rows.size(), make, failureLog);
}

// Does the work of loadRows for a list that is still parsed JSON, without building a map for each
// row. Bad rows are not sorted out beforehand but found by writeRows while it binds.
bool ContactDao::updateDBWithSQLiteStatement(const ParsedJson::List &rows, bool clearFirst, int *loaded)
{
    if (loaded)
        *loaded = 0;
    const std::vector<ParsedJson::Value> elements = rows.value.elements();
    // The rows are skipped as the map reader skips them, each found out as it is made
    // ready to bind: a row's fields are read once.
    Skipped skipped;
    std::optional<Clearing> clearing;
    if (clearFirst)
        clearing = Clearing{QStringLiteral("DELETE from contacts "), {}};
    const bool committed = bulkWrite(&ContactDao::checkTableCreatedInDb, clearing,
        [&elements, &skipped](SqliteDatabase *db) { writeRows(db, elements, "失败", &skipped); });
    // Only now are the counts filled in, since the write itself finds the bad rows.
    logSkippedRows(skipped.notObjects, skipped.withoutKey, qsizetype(elements.size()));
    // Ten elements with one that is no object and two without a key give 7.
    if (committed && loaded)
        *loaded = int(elements.size()) - skipped.notObjects - skipped.withoutKey;
    return committed;
}

namespace {
// Printable ASCII that JSON writes as it is (no quote, no backslash), as
// ORMRecord::jsonObjectText writes it directly.
bool isPlainText(std::string_view utf8)
{
    // The bytes of a character outside ASCII lie above 0x7e, so "A-1" passes while a Chinese name
    // does not and is left to ORMRecord::jsonObjectText.
    for (const char c : utf8)
        if (uchar(c) < 0x20 || uchar(c) > 0x7e || c == '"' || c == '\\')
            return false;
    return true;
}

// The place among the INSERT's values of the column a key names, or -1.
int placeOf(std::string_view key)
{
    // Held as UTF-8, so the parser's keys are compared without making a QString of each. The match
    // is exact: "NAME" gives 2, "name" gives -1.
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> list;
        for (const QString &name : ContactDao::readColumns())
            list.push_back(name.toUtf8());
        return list;
    }();
    for (size_t i = 0; i < names.size(); ++i)
        if (key == std::string_view(names[i].constData(), size_t(names[i].size())))
            return int(i);
    return -1;
}
} // namespace

void ContactDao::writeRows(SqliteDatabase *db, const std::vector<ParsedJson::Value> &rows, const char *failureLog,
                           Skipped *skipped)
{
    using Kind = ParsedJson::Value::Kind;
    // The values in the order of readColumns(): the columns, OTHER_INFO, UPDATE_TIME.
    const int columns = int(columnNames().size());
    // These places follow the text columns, 17 and 18, and match readColumns(), from which placeOf
    // takes its answers.
    const int otherInfo = columns;
    const int updateTime = columns + 1;
    // The keys of the row before and their places: rows mostly name the same keys in
    // the same order, so a key is looked up only where it differs from the row before.
    std::vector<std::pair<std::string_view, int>> lastKeys;
    // Declared outside `make` so that their room is reused from row to row; a row of up to 24
    // fields needs no heap memory for them.
    QVarLengthArray<ParsedJson::Field, 24> fields;
    QVarLengthArray<int, 24> at;
    QVarLengthArray<int, 8> rest; // fields that name no column, a key given twice once
    QByteArray restText;
    // Turns one parsed row into the values of kReplace, and must store what the map writer would
    // store for the same row, so a change to one belongs in the other. It keeps state between
    // calls (the last keys, the buffers, the skip counts), so calls must not overlap and each row
    // must be made ready only once.
    const auto make = [&](qsizetype index, BoundValues &bound) {
        bound.clear();
        const ParsedJson::Value &row = rows[size_t(index)];
        if (row.kind() != Kind::Object) {
            ++skipped->notObjects;
            return; // left without values: not written
        }
        row.fields(fields);
        // For each column, the index of the field that fills it, or -1 when the row does not name
        // it.
        at.resize(updateTime + 1);
        std::fill(at.begin(), at.end(), -1);
        rest.clear();
        for (int i = 0; i < fields.size(); ++i) {
            const std::string_view key = fields[i].key;
            int place;
            // After a row with the keys "ID" and "QP", a row with "ID" and "NAME" reuses place 1
            // for "ID", looks "NAME" up as 2 and remembers it in place of "QP". The remembered
            // keys are views, so the text behind them has to last as long as the load.
            if (size_t(i) < lastKeys.size() && lastKeys[size_t(i)].first == key) {
                place = lastKeys[size_t(i)].second;
            } else {
                place = placeOf(key);
                if (size_t(i) < lastKeys.size())
                    lastKeys[size_t(i)] = {key, place};
                else
                    lastKeys.emplace_back(key, place);
            }
            // A key given twice keeps its last value, as Qt's reader keeps it.
            if (place >= 0 && place != otherInfo) {
                at[place] = i;
                continue;
            }
            // An extra field named twice keeps one entry, moved to the later field, so the JSON
            // text does not hold the same key twice.
            const auto same = std::find_if(rest.begin(), rest.end(), [&](int r) { return fields[r].key == key; });
            if (same != rest.end())
                *same = i;
            else
                rest.append(i);
        }
        // No PK_ID, or a null one (a key given twice counts with its last value, as
        // Qt's reader keeps it).
        if (at[0] < 0 || fields[at[0]].value.kind() == Kind::Null) {
            // Nothing has been appended to `bound` yet, so the row stays without values and is not
            // written, like an element that is no object.
            ++skipped->withoutKey;
            return;
        }
        // Values are appended in statement order, so a column the row does not name still needs
        // its null; without it each later value would move one column to the left.
        for (int c = 0; c < columns; ++c) {
            if (at[c] < 0) {
                bound.appendNull();
                continue;
            }
            const ParsedJson::Value &value = fields[at[c]].value;
            switch (value.kind()) {
            case Kind::Null:
                bound.appendNull();
                break;
            case Kind::Text:
                // Text is handed on as the parser's UTF-8 bytes, with no QString in between.
                bound.appendText(QByteArrayView(value.text().data(), qsizetype(value.text().size())));
                break;
            default:
                // Numbers, booleans and nested values take the same bindValue as in the map
                // writer, so both ways store them alike.
                bound.append(bindValue(value.toVariant()));
                break;
            }
        }
        // The fields that name no column, as ORMRecord::jsonObjectText writes them.
        bool plain = true;
        // A single extra field that is not plain text sends the whole set down the slower way,
        // because the text is built by one way or the other, not by a mix.
        for (const int r : rest)
            plain = plain && isPlainText(fields[r].key) && fields[r].value.kind() == Kind::Text
                && isPlainText(fields[r].value.text());
        if (plain) {
            // A QVariantMap would give the keys sorted, so they are sorted here too. For
            // {"b":"2","a":"1"} both ways give {"a":"1","b":"2"}; with no extra field at all the
            // result is "{}".
            std::sort(rest.begin(), rest.end(), [&](int a, int b) { return fields[a].key < fields[b].key; });
            restText = "{";
            for (const int r : rest) {
                if (restText.size() > 1)
                    restText += ',';
                restText += '"';
                restText.append(fields[r].key.data(), qsizetype(fields[r].key.size()));
                restText += "\":\"";
                restText.append(fields[r].value.text().data(), qsizetype(fields[r].value.text().size()));
                restText += '"';
            }
            restText += '}';
        } else {
            // Quotes, control characters, non-ASCII text and values that are not text need real
            // JSON writing, so these fields go through a map after all.
            QVariantMap map;
            for (const int r : rest)
                map.insert(QString::fromUtf8(fields[r].key.data(), qsizetype(fields[r].key.size())),
                           fields[r].value.toVariant());
            restText = ORMRecord::jsonObjectText(map).toUtf8();
        }
        // OTHER_INFO has to come before the time, as in the statement's column list.
        bound.appendText(restText);
        if (at[updateTime] < 0)
            bound.appendNull();
        else
            bound.append(WireTimes::bindValue(fields[at[updateTime]].value.toVariant()));
    };
    writeRowsAlongside(db, kReplace, qsizetype(rows.size()), make, failureLog);
}

// Replaces the row as a whole, so the contact must carry each field that is to survive. To change
// the mute flag alone, updateActivated leaves the other columns as they are.
bool ContactDao::updateContact(const Contact &contact)
{
    Database db = openDateBase();
    bool ok = false;
    if (db) {
        checkTableCreatedInDb(db.get());
        ok = replaceRow(db.get(), kDeleteByKey, bindText(contact.mPK_ID()), kInsert, rowValues(contact));
    }
    if (ok)
        qCDebug(lcStore).noquote() << "成功updateContact=" + contact.mNAME().value_or(QStringLiteral("(null)"));
    else
        qCWarning(lcStore) << "失败--updateContact";
    return ok;
}

// Writes one column, so it cannot undo what a load stored in the others meanwhile. A key without a
// row changes nothing and answers false; setting the value the row already has still counts as a
// change in SQLite and answers true.
bool ContactDao::updateActivated(const QString &pkId, const QString &activated)
{
    Database db = openDateBase();
    if (!db || !checkTableCreatedInDb(db.get()))
        return false;
    const bool ok = db->executeUpdate(QStringLiteral("UPDATE contacts SET IS_ACTIVATED=? WHERE PK_ID=?"),
                                      {activated, pkId})
                    && db->changes() > 0;
    if (!ok)
        qCWarning(lcStore) << "失败--updateActivated";
    return ok;
}

// Stores the unit under which strangers are listed. Its key and its id are the same, so a
// stranger's REF_ID finds it, and TYPE "O" makes it a unit for queryAllOrgWithCount. When the node
// is already stored the insert fails on its key and the answer is false.
bool ContactDao::insertStrangerOrg()
{
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    const QString nodeId = strangerNodeId();
    const QString empty;
    const QVariantList values = {nodeId, nodeId, QStringLiteral("陌生人"), empty, empty, empty, empty, empty,
                                 QStringLiteral("moshengren"), QStringLiteral("msr"), QStringLiteral("O"), empty,
                                 QStringLiteral("U"), empty, empty, empty, empty, QVariant(), Clock::now()};
    const bool ok = db->executeUpdate(kInsert, values);
    qCDebug(lcStore) << "stranger node stored:" << (ok ? "成功" : "失败");
    return ok;
}

// Stores a person under the user's stranger node with a key of its own: user id "7" gives
// "stranger_7". The row can therefore stand beside a directory row of the same ID. A stranger
// stored before is not refreshed: the insert fails on the key and answers false.
bool ContactDao::insertStrangerContactFromNet(const QVariantMap &user)
{
    Database db = openDateBase();
    if (!db)
        return false;
    checkTableCreatedInDb(db.get());
    auto v = [&user](const char *key) { return bindValue(user.value(QLatin1String(key))); };
    const QString pkId = ObjectFormat::format(QStringLiteral("stranger_%@"), {user.value(QStringLiteral("userId"))});
    const QVariantList values = {pkId,         v("userId"),     v("userName"), v("profName"),
                                 v("className"), v("nj"),       v("headImg"),  v("sex"),
                                 v("qp"),        strangerNodeId(), v("type"),   v("dept"),
                                 QStringLiteral("U"), QStringLiteral("1"), v("create_user"), v("org_type"),
                                 v("has_child"), QVariant(),     Clock::now()};
    const bool ok = db->executeUpdate(kInsert, values);
    qCDebug(lcStore) << "stranger from the server stored:" << (ok ? "成功" : "失败");
    return ok;
}

// ---- readers ----

QList<Contact> ContactDao::readContacts(const QString &sql, const QVariantList &args, int maxRows)
{
    // An empty list can mean that no row matched or that the store could not be read; callers
    // cannot tell the two apart.
    QList<Contact> list;
    Database db = openDateBase();
    if (!db)
        return list;
    checkTableCreatedInDb(db.get());
    // A limit of zero or more goes through a result set, which the single-row lookups use with 1.
    // A negative limit reads all rows through the streaming way below.
    if (maxRows >= 0) {
        SqliteResultSet rs = db->executeQuery(sql, args, maxRows);
        list.reserve(rs.rowCount());
        const QList<int> indexes = rs.columnIndexes(readColumns());
        while (rs.next())
            list.append(contactFromRow(rs, indexes));
        return list;
    }
    // Straight from the statement into the models: the rows are not held twice.
    QList<int> at;
    // Rows often share their change time: equal stored times give one date, made once.
    bool anyTime = false;
    std::optional<QString> lastTime;
    std::optional<QDateTime> lastDate;
    const bool read = db->forEachRow(sql, args, [&](const SqliteRow &row) {
        // The positions are the same for the whole statement, so they are looked up at the first
        // row only.
        if (at.isEmpty()) {
            for (const QString &column : readColumns())
                at.append(row.columnIndex(column));
        }
        auto text = [&row, &at](int k) { return row.text(at.at(k)); };
        Contact &c = list.emplaceBack();
        setTexts(c, text);
        const std::optional<QString> time = row.text(at.at(18));
        // Only the row just before is compared: times A, A, B make two dates, while A, B, A make
        // three.
        if (!anyTime || time != lastTime) {
            anyTime = true;
            lastTime = time;
            lastDate = row.date(at.at(18));
        }
        c.setUpdate_time(lastDate);
    });
    // A query that fails part-way answers nothing, as the whole-result reader does.
    if (!read)
        list.clear();
    return list;
}

// ID is not unique: the same person can have a row under several parents. This takes the first
// live row the store gives, so a caller that needs a particular one must ask by PK_ID.
std::optional<Contact> ContactDao::getContactById(const QString &id)
{
    const QList<Contact> rows =
        readContacts(QStringLiteral("SELECT * from contacts where ID=? and operate ='U'"), {id}, 1);
    return rows.isEmpty() ? std::nullopt : std::optional<Contact>(rows.first());
}

std::optional<Contact> ContactDao::getContactByPKId(const QString &pkId)
{
    const QList<Contact> rows =
        readContacts(QStringLiteral("SELECT * from contacts where PK_ID=? and operate ='U'"), {pkId}, 1);
    return rows.isEmpty() ? std::nullopt : std::optional<Contact>(rows.first());
}

// True for a live row of this key under whatever parent; friendRowByKey also asks that the parent
// is the friend list.
bool ContactDao::isMyFriend(const QString &pkId)
{
    return !readContacts(QStringLiteral("SELECT * from contacts where PK_ID=? and OPERATE ='U'"), {pkId}, 1).isEmpty();
}

// The condition brings its own "where" and its own test for live rows, as nothing is added to it
// here. Values belong in `args`, one for each "?" in order.
std::optional<Contact> ContactDao::getContactByWhereSQL(const SqlClause &condition, const QVariantList &args)
{
    const QString sql = kSelectFrom + condition.text();
    qCDebug(lcStore).noquote() << "执行sql:" + sql;
    const QList<Contact> rows = readContacts(sql, args, 1);
    return rows.isEmpty() ? std::nullopt : std::optional<Contact>(rows.first());
}

QList<Contact> ContactDao::getContactByWhere(const SqlClause &condition, const QVariantList &args)
{
    const QString sql = kSelectFrom + condition.text();
    qCDebug(lcStore).noquote() << "执行sql:" + sql;
    return readContacts(sql, args);
}

// Takes a whole statement, not a condition. Its columns must carry the table's names, because
// readContacts finds them by name.
QList<Contact> ContactDao::getDistinctContactByWhere(const QString &statement, const QVariantList &args)
{
    qCDebug(lcStore).noquote() << "执行剔重sql:" + statement;
    return readContacts(statement, args);
}

// Includes the units directly below as well as the people; livePeopleOf leaves the units out.
QList<Contact> ContactDao::liveMembersOf(const QString &unitId)
{
    return getContactByWhere("where ref_id=? and operate='U'", {unitId});
}

// In SQL a comparison with null is not true, so a row without a TYPE is left out together with the
// units.
QList<Contact> ContactDao::livePeopleOf(const QString &unitId)
{
    return getContactByWhere("where ref_id=? and operate='U' and type <> 'O'", {unitId});
}

QList<Contact> ContactDao::liveGroupsOfKind(const QString &orgType)
{
    return getContactByWhere("where org_type=? and operate='U'", {orgType});
}

// The outer brackets keep the test for live rows over both halves; without them, groups that are
// no longer live would come back too. With one bound list the statement stays the same for however
// many units.
QList<Contact> ContactDao::livePeopleOfAndGroups(const QStringList &unitIds)
{
    // The unit keys are bound as one list.
    return getContactByWhere(
        "where operate='U' and ((ref_id in (select value from json_each(?)) and type <> 'O') or org_type in (?,?))",
        {listValue(unitIds), kGroupKind, kChatKind});
}

QList<Contact> ContactDao::liveGroups()
{
    return getContactByWhere("where org_type in (?,?) and operate='U'", {kGroupKind, kChatKind});
}

// Asks for the group kinds as well as the ID, so a person's or unit's row with the same ID is not
// taken for a group.
std::optional<Contact> ContactDao::liveGroup(const QString &groupId)
{
    return getContactByWhereSQL("where ID=? and ORG_TYPE in (?,?) and OPERATE='U'", {groupId, kGroupKind, kChatKind});
}

// The join reads the session table directly, so writePendingSessions comes before it and its
// failure gives an empty answer. ChatSessions::loadFollowingGroupNames calls this before and after
// a load and compares the names.
QHash<QString, ContactDao::GroupChat> ContactDao::liveGroupsWithChats()
{
    QHash<QString, GroupChat> groups;
    Database db = openDateBase();
    if (!db || !checkTableCreatedInDb(db.get()) || !MessageSessionDao::checkTableCreatedInDb(db.get())
        || !MessageIntake::writePendingSessions())
        return groups;
    // The group chats are few: each finds its group's row by the id index.
    SqliteResultSet rs = db->executeQuery(
        QStringLiteral("SELECT c.ID AS groupId, c.NAME AS name, s.sess_id AS session, s.title AS title FROM "
                       "messagesession s JOIN contacts c ON c.ID=s.oppositeId WHERE s.sessionType='p2g' AND "
                       "c.ORG_TYPE IN (?,?) AND c.OPERATE='U'"),
        {kGroupKind, kChatKind});
    // Keyed by group id: when a group has more than one matching row, the last one read stands.
    while (rs.next())
        groups.insert(rs.stringForColumn(QStringLiteral("groupId")).value_or(QString()),
                      {rs.stringForColumn(QStringLiteral("name")),
                       rs.stringForColumn(QStringLiteral("session")).value_or(QString()),
                       rs.stringForColumn(QStringLiteral("title"))});
    return groups;
}

bool ContactDao::hasLiveRow(const QString &id)
{
    return getContactByWhereSQL("where ID=? and OPERATE='U'", {id}).has_value();
}

bool ContactDao::isLiveMemberOf(const QString &unitId, const QString &personId)
{
    return getContactByWhereSQL("where ID=? and REF_ID=? and OPERATE='U'", {personId, unitId}).has_value();
}

// A person can have rows under other parents too; the parent test picks the one in the friend
// list.
std::optional<Contact> ContactDao::friendRow(const QString &personId)
{
    return getContactByWhereSQL("where ID=? and REF_ID=? and OPERATE='U'", {personId, kFriendParent});
}

std::optional<Contact> ContactDao::friendRowByKey(const QString &pkId)
{
    return getContactByWhereSQL("where PK_ID=? and REF_ID=? and OPERATE='U'", {pkId, kFriendParent});
}

// Membership is a row of the person whose REF_ID is the group's ID. Person "7" with a live row
// under "g1" counts if "g1" itself has a live row of ORG_TYPE "Group" or "Chat"; once that group
// row is no longer live, the membership stops counting.
bool ContactDao::isInSomeGroup(const QString &personId)
{
    return getContactByWhereSQL("where ID=? and OPERATE='U' and REF_ID in (select ID from contacts where OPERATE='U' "
                                "and ORG_TYPE in (?, ?))",
                                {personId, kGroupKind, kChatKind})
        .has_value();
}

// Grouping by id gives one contact for a person with several rows. SQLite takes the other columns
// from some row of that group, so the PK_ID and REF_ID of a result are one of the person's, not a
// chosen one.
QList<Contact> ContactDao::searchOncePerId(const QString &key, SearchColumns columns)
{
    // The text is bound and escaped: a quote, "%" or "_" is looked for as typed.
    static const QString all = QStringLiteral(
        "SELECT *,count(distinct id) from contacts where operate='U' and name like ? ESCAPE '\\' group by id ");
    // The shorter form reads nine columns, so contacts from it carry no grade, major, class, mute
    // flag or change time.
    static const QString listed = QStringLiteral(
        "SELECT PK_ID,ID,NAME,HEAD_IMG,QP,REF_ID,TYPE,DEPT,ORG_TYPE from contacts where operate='U' and name like ? "
        "ESCAPE '\\' group by id ");
    return getDistinctContactByWhere(columns == SearchColumns::All ? all : listed, {likeContains(key)});
}

namespace {
// The filter's tests after a condition, their values appended to the arguments.
SqlClause narrowed(SqlClause condition, const ContactDao::StudentFilter &filter, QVariantList *args)
{
    // A test and its value are added together, which keeps placeholders and arguments in step.
    // Grade "2020" and class "3" without a major add " and nj=? and class_name=?" and the two
    // values in that order. Only a missing value skips its test; an empty text is compared like
    // another.
    const auto add = [&](const SqlClause &test, const std::optional<QString> &value) {
        if (!value)
            return;
        condition += test;
        args->append(*value);
    };
    add(" and nj=?", filter.grade);
    add(" and prof_name=?", filter.major);
    add(" and class_name=?", filter.klass);
    return condition;
}
} // namespace

QList<Contact> ContactDao::liveMembersOf(const QString &unitId, const StudentFilter &filter)
{
    // The unit's placeholder comes first in the condition, so its value has to be in the list
    // before narrowed() appends the others.
    QVariantList args{unitId};
    const SqlClause condition = narrowed("where ref_id=? and operate='U'", filter, &args);
    return getContactByWhere(condition, args);
}

QStringList ContactDao::facetValuesUnder(const QString &unitId, StudentFacet facet, const StudentFilter &filter)
{
    QVariantList args{unitId};
    const SqlClause condition = narrowed("where ref_id=?", filter, &args);
    // The column comes from this fixed choice and not from a caller's text, because a column name
    // cannot be bound as a value.
    const SqlClause column = facet == StudentFacet::Grade ? SqlClause("NJ")
        : facet == StudentFacet::Major                    ? SqlClause("PROF_NAME")
                                                          : SqlClause("CLASS_NAME");
    return queryOrgWithrefidandkey(column, condition, args);
}

// Stricter than livePeopleOf: only types "T" and "S" pass, so a row with another type, or with
// none, is left out.
QList<Contact> ContactDao::getLeftNodeContact(const QString &nodeId)
{
    return readContacts(
        QStringLiteral("SELECT * from contacts where TYPE in('T','S') and   REF_ID =? and OPERATE='U'"), {nodeId});
}

// Searches the rows directly under the node and does not go down into the units below it.
QList<Contact> ContactDao::searcherNodeContact(const QString &nodeId, const QString &key)
{
    // Both texts are bound and the search text is escaped: a quote, "%" or "_" in it
    // is looked for as typed.
    const QString sql =
        QStringLiteral("SELECT * from contacts where REF_ID=? and OPERATE='U' and NAME like ? ESCAPE '\\'");
    qCDebug(lcStore).noquote() << "执行sql:" + sql;
    return readContacts(sql, {nodeId, likeContains(key)});
}

// Counts units and people alike, one level down; a store that cannot be opened gives 0.
int ContactDao::queryChildCount(const QString &nodeId)
{
    Database db = openDateBase();
    if (!db)
        return 0;
    checkTableCreatedInDb(db.get());
    SqliteResultSet rs = db->executeQuery(
        QStringLiteral("SELECT count(*) as cc from contacts where ref_id=? and operate ='U'"), {nodeId});
    int count = 0;
    while (rs.next())
        count = rs.intForColumn(QStringLiteral("cc"));
    return count;
}

QList<Contact> ContactDao::queryAllOrgWithCount()
{
    QList<Contact> list;
    Database db = openDateBase();
    if (!db)
        return list;
    checkTableCreatedInDb(db.get());
    SqliteResultSet rs = db->executeQuery(QStringLiteral(
        "select t1.id,t1.name,t1.pk_id,t2.count from contacts t1 , (select ref_id,count(*) count from contacts where "
        "type <> 'O' and operate='U'  group by ref_id) t2 where t1.id = t2.ref_id and t1.type = 'O' and "
        "t1.operate='U' order by  (case t1.ref_id when 'virtual' then 'z98' when 'usergrp' then 'z99' when 'msr' "
        "then  'zz9' when 'friend' then 'a01' else t1.ref_id end) "));
    while (rs.next()) {
        Contact c;
        c.setMID(rs.stringForColumn(QStringLiteral("ID")));
        c.setMNAME(rs.stringForColumn(QStringLiteral("NAME")));
        c.setMPK_ID(rs.stringForColumn(QStringLiteral("PK_ID")));
        // The fourth selected column is the count, kept as text in otherInfo. The other fields of
        // these contacts stay unset.
        c.setOtherInfo(rs.stringForColumnIndex(3));
        list.append(c);
    }
    return list;
}

// Counts live people under seven fixed parents and answers one section that holds them as
// contacts. "group by 1" groups by the first selected column, the parent's id, so a parent without
// people does not appear.
QVariantList ContactDao::queryOrgWithCount(const QString &flag)
{
    QVariantList answer;
    Database db = openDateBase();
    if (!db)
        return answer;
    checkTableCreatedInDb(db.get());
    SqliteResultSet rs = db->executeQuery(QStringLiteral(
        "select ref_id id, (case ref_id     when 'Classmate' then '我的同学'    when  'Teacher' then '我的老师'    "
        "when  'Instructor' then '我的辅导员'    when  'ClassStudent' then '我授课的学生'    when  'InstruStudent' "
        "then '我辅导的学生'    when  'Friend' then '我的好友'    when  'Roommate' then '我的舍友'    else ref_id end "
        ") NAME,count(1) CNT      from contacts a where type <> 'O' and operate ='U'    and ref_id "
        "in('Classmate','Teacher','Instructor','ClassStudent','InstruStudent','Friend','Roommate')    group by 1 "));
    QList<Contact> summaries;
    while (rs.next()) {
        Contact c;
        c.setMID(rs.stringForColumn(QStringLiteral("ID")));
        c.setMNAME(rs.stringForColumn(QStringLiteral("NAME")));
        c.setOtherInfo(rs.stringForColumn(QStringLiteral("CNT")));
        summaries.append(c);
    }
    // Decided before the entry for recent contacts is added, so without any counted parent the
    // answer is empty even for flag "1".
    if (summaries.isEmpty())
        return answer;
    QList<Contact> list;
    // This entry goes first and carries no count; its id is made up here and does not come from a
    // row of the table.
    if (flag == QLatin1String("1")) {
        Contact recent;
        recent.setMID(QStringLiteral("9999"));
        recent.setMNAME(kRecentContactsName);
        list.append(recent);
    }
    list.append(summaries);
    // The contacts are wrapped as one QList<Contact> value, so a reader must take them out as that
    // type and not as a QVariantList.
    answer.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("校园通讯录")},
                              {QStringLiteral("list"), QVariant::fromValue(list)}});
    return answer;
}

// Finds people who have a "p2p" session and whose name contains the text. "distinct" compares all
// the selected columns, so a person whose rows differ in one of them, the type for example, is
// listed more than once.
QList<Contact> ContactDao::queryRecentlyContact(const QString &key)
{
    QList<Contact> list;
    Database db = openDateBase();
    if (!db)
        return list;
    checkTableCreatedInDb(db.get());
    SqliteResultSet rs = db->executeQuery(
        QStringLiteral("select distinct a.id,a.name ,a.prof_name,a.class_name,a.nj,b.sessionpic head_img,    "
                       "a.sex,a.qp,a.type,a.dept,a.is_activated from contacts a ,messagesession b    where "
                       "b.oppositeId= a.id and b.sessiontype='p2p'    and a.operate ='U' and a.name like ? ESCAPE "
                       "'\\' "),
        {likeContains(key)});
    while (rs.next()) {
        // Only the id and the name are filled in; without a PK_ID, such a contact cannot be looked
        // up again by key.
        Contact c;
        c.setMID(rs.stringForColumn(QStringLiteral("ID")));
        c.setMNAME(rs.stringForColumn(QStringLiteral("NAME")));
        list.append(c);
    }
    return list;
}

// Gives the different values of one column among the rows the condition selects, in whatever order
// the store returns them.
QStringList ContactDao::queryOrgWithrefidandkey(
    const SqlClause &column, const SqlClause &condition, const QVariantList &args)
{
    QStringList values;
    // The column is named in the statement, so it must be one of the table's own.
    const int index = columnNames().indexOf(column.text().toUpper());
    if (index < 0) {
        qCWarning(lcStore) << "queryOrgWithrefidandkey: not a column of contacts";
        return values;
    }
    Database db = openDateBase();
    if (!db)
        return values;
    checkTableCreatedInDb(db.get());
    // The name put into the statement is the table's own spelling, found by its upper-case form:
    // "nj" becomes "NJ".
    const QString sql = QStringLiteral("select distinct(") + columnNames().at(index)
        + QStringLiteral(") keyname from contacts ") + condition.text();
    SqliteResultSet rs = db->executeQuery(sql, args);
    // "distinct" can give null as one of the values; it is dropped here, while an empty text stays
    // in the list.
    while (rs.next()) {
        if (const std::optional<QString> value = rs.stringForColumn(QStringLiteral("keyname")))
            values.append(*value);
    }
    return values;
}
