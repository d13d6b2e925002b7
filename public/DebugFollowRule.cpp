/*
 * Decides from an account's own "debugMode" and "debugUser" values who may follow it, with the
 * checks ordered so that anything missing on an account under test ends in a refusal.
 */
#include "public/DebugFollowRule.h"

#include "data/UserSettings.h"

namespace DebugFollowRule {

bool isUnderTest(const PublicAccount &account)
{
    return account.getValue(QStringLiteral("debugMode")).toString() == QLatin1String("1");
}

bool mayFollow(const PublicAccount &account, const std::optional<QString> &realId)
{
    if (!isUnderTest(account))
        return true;
    if (!realId || realId->isEmpty())
        return false;
    const QVariant users = account.getValue(QStringLiteral("debugUser"));
    if (!users.isValid())
        return false;
    // Each piece exactly: a blank beside an id makes another id.
    const QStringList pieces = users.toString().split(QLatin1Char(','));
    // With "12,34" the id "1" is refused, because whole pieces are compared and not parts of the
    // text.
    return pieces.contains(*realId);
}

bool currentUserMayFollow(const PublicAccount &account)
{
    return mayFollow(account, UserSettings::realId());
}

QString refusedTitle()
{
    return QStringLiteral("应用调试中，不能关注");
}

} // namespace DebugFollowRule
