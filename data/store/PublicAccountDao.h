#pragma once

#include "data/store/DataDict.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/PublicAccount.h"
#include "data/store/SqlClause.h"

#include <QList>
#include <QStringList>

// Table "publicaccount": the public accounts and web applications.
class PublicAccountDao : public DateBaseHelper
{
public:
    static bool checkTableCreatedInDb(SqliteDatabase *db);

    // Replaces the whole table with the list in one transaction; false when nothing
    // was stored (an element that is not an object, a failed commit, no database).
    static bool updateDBWithSQLiteStatement(const QVariantList &accounts);
    static bool updatePublicAccount(const PublicAccount &account);
    // The user's own flags of one account, as "1"/"0" texts (userSort: the home app's
    // place): only the columns given are written, so whatever else a refresh stored in
    // the row since the caller read it stays. False when the row is not stored or the
    // write failed.
    struct Flags
    {
        std::optional<QString> subscribeStatus;
        std::optional<QString> isReceive;
        std::optional<QString> isHome;
        std::optional<QString> userSort;
        // The sort also kept among the account's extra fields (under "userSort").
        bool userSortInExtraFields = false;
    };
    static bool setFlags(const QString &appId, const Flags &flags);
    static bool insertPublicAccount(const QVariantMap &account);

    static std::optional<PublicAccount> queryForId(const QString &appId);
    static QList<PublicAccount> getSubscribePublicAccount(bool subscribed);
    // The subscribed home apps; the academic-report account is added when stored and
    // not already among them.
    static QList<PublicAccount> getHomePublicAccount();
    // The subscribed accounts on the home page, and nothing added; the recommended
    // accounts; the web applications (type "3"). All in store order.
    static QList<PublicAccount> subscribedHomeAccounts();
    static QList<PublicAccount> recommendedAccounts();
    static QList<PublicAccount> webApplications();
    // A condition is a whole clause beginning with "where" (or empty) with "?" markers.
    static QList<PublicAccount> getPublicAccountWhere(const SqlClause &condition, const QVariantList &args = {});
    // The given categories, each with the accounts whose appType is its dictdataName.
    static QList<DataDict> getPublicAccountWhere(
        const SqlClause &condition, const QVariantList &args, const QList<DataDict> &appTypes);
    // Accounts whose name or description contains the text, taken literally.
    static QList<PublicAccount> searcherNodePublicAccount(const QString &key);

    static const QStringList &columnNames();
    static PublicAccount accountFromRow(const SqliteResultSet &rs);
    static const QString academicReportAppId;

private:
    static QVariantList rowValues(const PublicAccount &account);
    static QVariantList rowValues(QVariantMap account, bool restAsOtherInfo);
    static QList<PublicAccount> readAccounts(const QString &sql, const QVariantList &args, int maxRows = -1);
};
