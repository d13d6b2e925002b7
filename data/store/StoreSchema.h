#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// The layout of the six tables of a user's store and its version, kept per user in the
// settings under SettingsKeys::schemaVersion of the real id ("LOGIN_USER_REALID").
namespace StoreSchema {
// The version of the tables' layout. A new version drops the stored history: at the
// first start or sign-in under it, every user's six tables are dropped and made again
// empty (messages, conversations, directory, dictionary, public accounts and word
// list), and the user signs in again.
inline const QString kVersion = QStringLiteral("1.01");

// The setting the version is kept under: for the stored real id, or for the real id
// (the typed user name) given.
QString versionKey();
QString versionKey(const QVariant &realId);
// Whether the version stored for the stored real id is kVersion.
bool isCurrent();
// The check of the signed-in user's store: false when it is current. Otherwise kVersion
// is stored first, so that a start after an interrupted rebuild finds the store
// current; then `rebuild` runs (the caller's: rebuild() and its own ending), and the
// answer is true.
bool checkVersion(const std::function<void()> &rebuild);
// Drops the six tables of the signed-in user's store and makes them again empty, each
// with its data-access class's own creation text (and the directory's ID index); a
// table that fails is logged and the next follows. Then the layer above forgets what
// went with the old store (StoreUser::storeDropped).
void rebuild();
} // namespace StoreSchema
