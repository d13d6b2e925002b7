#pragma once

#include "data/store/PublicAccount.h"

#include <QString>

#include <optional>

// An application under test ("debugMode" "1") may be followed only by the users its
// "debugUser" names: the real ids, separated by ",", each compared exactly. The
// detail screen and the list's row button both ask here, so neither lets anyone else
// follow it.
namespace DebugFollowRule {
bool isUnderTest(const PublicAccount &account);
// Whether the user with the real id may follow the account (any user may follow an
// account that is not under test; nobody without a real id may follow one that is).
bool mayFollow(const PublicAccount &account, const std::optional<QString> &realId);
// The same for the signed-in user ("LOGIN_USER_REALID").
bool currentUserMayFollow(const PublicAccount &account);
// What the follow button says where the rule refuses.
QString refusedTitle();
} // namespace DebugFollowRule
