#pragma once

#include <QNetworkRequest>
#include <QString>

// The OpenId value that web applications get for the signed-in user: the user id
// enciphered under a key derived from the app id, escaped to letters and digits.
// The value is an identity token: it is never written to the log.
class OpenIdUtil
{
public:
    static QString createOpenId(const QString &userId, const QString &appId);
    // The app id followed by the configured 4-character suffix, cut to 8 characters
    // (completed with "0" when shorter, so DES always gets its 8 bytes).
    static QString getOpenIdDesKey(const QString &appId);
    // "i" -> "ii", "+" -> "ip", "/" -> "is", "=" -> "ie", blank -> "ib", line feed dropped.
    static QString base62Encode(const QString &text);
    // A request for the URL whose header "OpenId" carries the signed-in user's value
    // for the app; also makes "iOS_TZM" the user agent default of the web views.
    static QNetworkRequest synCookies(const QString &url, const QString &appId);

    OpenIdUtil() = delete;
};
