/*
 * Ties the tables' layout to a version text kept in the settings and recreates the tables when the
 * two differ. The setting's key is built from the real id held at the moment of the call, so that
 * id has to be in place before a check. checkVersion writes the version and hands the work to its
 * callback, while rebuild itself neither reads nor writes the version.
 */
#include "data/store/StoreSchema.h"

#include "base/UserDefaults.h"
#include "data/SettingsKeys.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/KeyWordDao.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "data/store/StoreUser.h"

QString StoreSchema::versionKey()
{
    return versionKey(UserDefaults::standard().value(SettingsKeys::kRealId));
}

QString StoreSchema::versionKey(const QVariant &realId)
{
    return SettingsKeys::schemaVersion(realId);
}

bool StoreSchema::isCurrent()
{
    // A setting never written reads as invalid, so a user's first check finds the store not
    // current. Texts are compared for equality, not order: a stored "1.02" is as outdated as
    // "1.00".
    const QVariant version = UserDefaults::standard().value(versionKey());
    return version.isValid() && version.toString() == kVersion;
}

bool StoreSchema::checkVersion(const std::function<void()> &rebuild)
{
    if (isCurrent())
        return false;
    UserDefaults::standard().setValue(versionKey(), kVersion);
    rebuild();
    return true;
}

void StoreSchema::rebuild()
{
    struct Table
    {
        const char *drop;
        bool (*create)(SqliteDatabase *db);
    };
    static const Table tables[] = {
        {"DROP  TABLE IF EXISTS 'contacts'", &ContactDao::checkTableCreatedInDb},
        {"DROP  TABLE  IF EXISTS 'datadict'", &DataDictDao::checkTableCreatedInDb},
        {"DROP  TABLE IF EXISTS 'keybooks'", &KeyWordDao::checkTableCreatedInDb},
        {"DROP  TABLE IF EXISTS 'message'", &MessageDao::checkTableCreatedInDb},
        {"DROP  TABLE  IF EXISTS  'messagesession'", &MessageSessionDao::checkTableCreatedInDb},
        {"DROP  TABLE  IF EXISTS 'publicaccount'", &PublicAccountDao::checkTableCreatedInDb},
    };
    if (DateBaseHelper::Database db = DateBaseHelper::openDateBase()) {
        for (const Table &table : tables) {
            // IF EXISTS lets a store that lacks the table pass; the drop comes first, so that the
            // create starts from nothing.
            db->executeUpdate(QString::fromLatin1(table.drop));
            table.create(db.get()); // a failure is logged and the next table follows
        }
        db->close();
    }
    StoreUser::storeDropped();
}
