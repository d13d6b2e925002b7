/*
 * Derives each path from one mutex-guarded folder value, filled in on first read if nothing set
 * it; setting it also creates the subfolders before the two stores are pointed into them.
 */
#include "base/AppPaths.h"

#include "base/SecretStore.h"
#include "base/UserDefaults.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace {
QMutex folderMutex;
QString folderValue;
}

void AppPaths::setDataFolder(const QString &folder)
{
    {
        // The inner scope lets the mutex go before documentsFolder() and preferencesFolder() lock
        // it again through dataFolder(); QMutex is not recursive, so keeping it would deadlock.
        QMutexLocker lock(&folderMutex);
        folderValue = QDir(folder).absolutePath();
    }
    QDir().mkpath(documentsFolder());
    QDir().mkpath(preferencesFolder());
    UserDefaults::standard().setStorageFile(preferencesFolder() + QStringLiteral("/defaults.dat"));
    SecretStore::instance().setStorageFile(preferencesFolder() + QStringLiteral("/secrets.dat"));
}

QString AppPaths::dataFolder()
{
    QMutexLocker lock(&folderMutex);
    if (folderValue.isEmpty())
        folderValue = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folderValue;
}

QString AppPaths::documentsFolder()
{
    return dataFolder() + QStringLiteral("/Documents");
}

QString AppPaths::preferencesFolder()
{
    return dataFolder() + QStringLiteral("/Library/Preferences");
}
