#pragma once

#include "base/ParsedJson.h"
#include "data/store/Contact.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/SqlClause.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>

// Table "contacts": the signed-in user's copy of the campus directory. Readers that
// name OPERATE answer live rows ("U") only.
class ContactDao : public DateBaseHelper
{
public:
    static bool checkTableCreatedInDb(SqliteDatabase *db);

    // Writers. The bulk loads run in one transaction (each row replaces the row of its
    // PK_ID; a later row of the same key wins). An element that is not an object, or
    // has no PK_ID, is skipped and counted in the log; the other rows load. They answer
    // false when nothing was stored: a failed commit, or no database.
    static bool updateDBWithSQLiteStatement(const QVariantList &rows);
    static bool updateDBWithSQLiteStatement(const QVariantList &rows, bool clearFirst);
    // The same; `loaded` receives the number of rows written (the skipped ones left out).
    static bool updateDBWithSQLiteStatement(const QVariantList &rows, bool clearFirst, int *loaded);
    // The same load from rows left in a parsed reply (a sign-in's directory): each row
    // goes from the document into the values bound to the statement, with no map per
    // row, and is stored as the map reader stores the same row read by Qt's reader.
    static bool updateDBWithSQLiteStatement(const ParsedJson::List &rows, bool clearFirst, int *loaded);
    static bool updateContact(const Contact &contact);
    // Writes the mute flag IS_ACTIVATED ("0": the group's messages are silenced) of the
    // row of that PK_ID and nothing else, so whatever else changed in the row since the
    // caller read it stays. False when no row was changed or the write failed.
    static bool updateActivated(const QString &pkId, const QString &activated);
    static bool insertStrangerOrg();
    static bool insertStrangerContactFromNet(const QVariantMap &user);

    // Readers.
    static std::optional<Contact> getContactById(const QString &id);
    static std::optional<Contact> getContactByPKId(const QString &pkId);
    static bool isMyFriend(const QString &pkId);
    // A condition is a whole clause beginning with "where" (or empty), with "?" markers
    // for its values, e.g. ("where org_type=? and operate='U'", {"Group"}).
    static std::optional<Contact> getContactByWhereSQL(const SqlClause &condition, const QVariantList &args = {});
    static QList<Contact> getContactByWhere(const SqlClause &condition, const QVariantList &args = {});
    // A complete read-only SELECT with "?" markers for its values.
    static QList<Contact> getDistinctContactByWhere(const QString &statement, const QVariantList &args = {});
    // The directory's meanings, each read by its own statement with every value bound.
    // A live row is one whose OPERATE is "U"; a unit row has TYPE "O"; the rows under a
    // unit (its members) have its ID as their REF_ID; a group's row has ORG_TYPE "Group",
    // a discussion group's "Chat"; the user's friends are the rows under "Friend". All
    // answer the rows in store order.
    //
    // Every live row under the unit, whatever its kind (a group's members).
    static QList<Contact> liveMembersOf(const QString &unitId);
    // The live rows under the unit that are not units themselves (a TYPE of NULL counts
    // as a unit here, as in every "type <> 'O'" test).
    static QList<Contact> livePeopleOf(const QString &unitId);
    // The live rows of one kind of group: ORG_TYPE "Group" or "Chat".
    static QList<Contact> liveGroupsOfKind(const QString &orgType);
    // The live groups and discussion groups, and one of them by its ID.
    static QList<Contact> liveGroups();
    static std::optional<Contact> liveGroup(const QString &groupId);
    // Whether a live row of the ID is stored (a group the user sees).
    static bool hasLiveRow(const QString &id);
    // The live groups (and discussion groups) that have a chat, by the group's id: the
    // group's name, and the chat's session id and title.
    struct GroupChat
    {
        std::optional<QString> name;
        QString sessionId;
        std::optional<QString> title;
    };
    static QHash<QString, GroupChat> liveGroupsWithChats();
    // Whether the person has a live row under the unit or group (is one of its members).
    static bool isLiveMemberOf(const QString &unitId, const QString &personId);
    // In one pass: the live people under any of the units, and the live groups and
    // discussion groups.
    static QList<Contact> livePeopleOfAndGroups(const QStringList &unitIds);
    // The person's live friend row, found by the person's ID or by the row's PK_ID.
    static std::optional<Contact> friendRow(const QString &personId);
    static std::optional<Contact> friendRowByKey(const QString &pkId);
    // Whether the person has a live row under a live group or discussion group.
    static bool isInSomeGroup(const QString &personId);
    // Live rows whose NAME contains the text (taken literally), one per ID: a person
    // filed under several units comes once. Listed reads only PK_ID, ID, NAME, HEAD_IMG,
    // QP, REF_ID, TYPE, DEPT and ORG_TYPE (what a search result shows and hands on).
    enum class SearchColumns { All, Listed };
    static QList<Contact> searchOncePerId(const QString &key, SearchColumns columns = SearchColumns::All);
    // The students under a unit narrowed by grade (NJ), major (PROF_NAME) and class
    // (CLASS_NAME), each only when given.
    struct StudentFilter
    {
        std::optional<QString> grade;
        std::optional<QString> major;
        std::optional<QString> klass;
    };
    static QList<Contact> liveMembersOf(const QString &unitId, const StudentFilter &filter);
    // The distinct grades, majors or classes of the rows under a unit, narrowed by the
    // filter; deleted rows count too. NULL values are left out.
    enum class StudentFacet { Grade, Major, Class };
    static QStringList facetValuesUnder(const QString &unitId, StudentFacet facet, const StudentFilter &filter = {});

    static QList<Contact> getLeftNodeContact(const QString &nodeId);
    // Live rows directly under the node whose NAME contains the text, taken literally.
    static QList<Contact> searcherNodeContact(const QString &nodeId, const QString &key);
    static int queryChildCount(const QString &nodeId);
    static QList<Contact> queryAllOrgWithCount();
    // At most one dictionary {"name": "校园通讯录", "list": QList<Contact>}.
    static QVariantList queryOrgWithCount(const QString &flag);
    static QList<Contact> queryRecentlyContact(const QString &key);
    // Distinct values of one column (a column of the table, by name; any other name
    // answers nothing). NULL values are left out.
    static QStringList queryOrgWithrefidandkey(
        const SqlClause &column, const SqlClause &condition, const QVariantList &args = {});

    static const QStringList &columnNames();
    static Contact contactFromRow(const SqliteResultSet &rs);
    // The same with the positions of readColumns() looked up once for all rows.
    static Contact contactFromRow(const SqliteResultSet &rs, const QList<int> &indexes);
    static const QStringList &readColumns();

private:
    static bool loadRows(const QVariantList &rows, bool clearFirst, const char *failureLog, int *loaded);
    static void writeRows(SqliteDatabase *db, const QVariantList &rows, const char *failureLog);
    // Rows that are not objects or have no PK_ID, counted as the rows are made ready.
    struct Skipped
    {
        int notObjects = 0;
        int withoutKey = 0;
    };
    static void writeRows(SqliteDatabase *db, const std::vector<ParsedJson::Value> &rows, const char *failureLog,
                          Skipped *skipped);
    static void logSkippedRows(int notObjects, int withoutKey, qsizetype total);
    static QVariantList rowValues(const Contact &contact);
    static QList<Contact> readContacts(const QString &sql, const QVariantList &args, int maxRows = -1);
};
