#include "public/DebugFollowRule.h"

#include "data/DataEngine.h"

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
    return pieces.contains(*realId);
}

bool currentUserMayFollow(const PublicAccount &account)
{
    const QVariant realId = DataEngine::getInstance()->getGlobalVar(QStringLiteral("LOGIN_USER_REALID"));
    return mayFollow(account, realId.isValid() ? std::optional<QString>(realId.toString()) : std::nullopt);
}

QString refusedTitle()
{
    return QStringLiteral("应用调试中，不能关注");
}

} // namespace DebugFollowRule
