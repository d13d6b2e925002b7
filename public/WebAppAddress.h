#pragma once

#include "data/store/PublicAccount.h"

#include <QString>

#include <optional>

// The start address of a web application (an account of type "3"): its "indexUrl"
// with the user's real id and password put in, behind the file engine unless it is
// a whole address. The home page's icons and the app lists open it.
namespace WebAppAddress {
// "REAL_USER_ID" becomes the global "LOGIN_USER_REALUSERID", then "LOGIN_PWD" the
// global "USER_PASSWORD" percent-encoded in UTF-8; a missing global puts in the
// empty text. None when the app has no "indexUrl" (or an empty one).
std::optional<QString> startAddress(const PublicAccount &app);
// The same for an address text and the two values.
QString fillIn(const QString &indexUrl, const QString &realUserId, const QString &password);
} // namespace WebAppAddress
