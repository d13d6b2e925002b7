#pragma once

#include <QString>

// Where the application keeps its files. One data folder plays the phone's
// application container: "Documents" (per-user folders, voice recordings) and
// "Library/Preferences" (the user-defaults store and the secret file).
namespace AppPaths {
// Sets the data folder and points the defaults and secret stores at it.
void setDataFolder(const QString &folder);
// The data folder: the one set, or the platform's application data location.
QString dataFolder();
// The documents folder, without a trailing "/".
QString documentsFolder();
QString preferencesFolder();
}
