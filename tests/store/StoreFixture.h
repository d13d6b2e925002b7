#pragma once

#include "base/AppPaths.h"
#include "base/NotificationCenter.h"
#include "base/SecretStore.h"
#include "data/DataEngine.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/SqlClause.h"
#include "shell/ShellRoutes.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>

// A temporary data folder and a fresh signed-in user per test, so every test works
// on a database file of its own; the application's wiring is installed as at start-up.
namespace StoreFixture {
inline void setUp(const QTemporaryDir &dir)
{
    AppPaths::setDataFolder(dir.path());
    SecretStore::instance().setKeychainEnabled(false);
    ShellRoutes::install();
}

inline QString useFreshUser()
{
    static int counter = 0;
    const QString id = QStringLiteral("u%1").arg(++counter, 4, 10, QLatin1Char('0'));
    DataEngine::getInstance()->setUserId(id);
    return id;
}

// Raw look at the current user's file, beside the data-access classes.
inline SqliteResultSet query(const QString &sql, const QVariantList &args = {})
{
    return DateBaseHelper::openDateBase()->executeQuery(sql, args);
}

// The six tables of a user's store.
inline const QList<SqlClause> &tables()
{
    static const QList<SqlClause> all{"contacts", "datadict", "keybooks", "message", "messagesession", "publicaccount"};
    return all;
}

inline int count(const SqlClause &table)
{
    SqliteResultSet rs = query((SqlClause("select count(*) as cc from ") + table).text());
    return rs.next() ? rs.intForColumn(QStringLiteral("cc")) : -1;
}
}

// Counts the broadcasts of one name posted while it lives.
class BroadcastCounter : public QObject
{
public:
    explicit BroadcastCounter(const QString &name)
    {
        NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification &) { ++hits; });
    }
    std::atomic<int> hits{0};
};
