/*
 * Builds the per-user settings keys: each named maker passes its two parts through ofUser, so one
 * format serves them all.
 */
#include "data/SettingsKeys.h"

#include "base/ObjectFormat.h"

QString SettingsKeys::ofUser(const QVariant &user, const QVariant &key)
{
    return ObjectFormat::format(QStringLiteral("%@_%@"), {user, key});
}

QString SettingsKeys::addressBookVersion(const QVariant &realId, const QVariant &contactVersion)
{
    return ofUser(realId, contactVersion);
}

QString SettingsKeys::schemaVersion(const QVariant &realId)
{
    return ofUser(realId, kDatabaseVersionSuffix);
}

QString SettingsKeys::wordListVersion(const QVariant &userId)
{
    // User id 42 gives "42_keyBookVersion".
    return ofUser(userId, kKeyBookVersionSuffix);
}
