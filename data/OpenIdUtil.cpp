/*
 * Builds the request that identifies the signed-in user to a web application. The user id is
 * enciphered with DES under a key made for that app, then escaped, and the result travels in a
 * header.
 */
#include "data/OpenIdUtil.h"

#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/ServerEngine.h"
#include "data/SettingsKeys.h"

#include <QLoggingCategory>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcData)

namespace {
constexpr int kKeyLength = 8; // DES takes an 8-byte key
}

QString OpenIdUtil::getOpenIdDesKey(const QString &appId)
{
    // App id "123" with suffix "abcd" gives "123abcd", padded to "123abcd0".
    QString key = appId + DataEngine::getInstance()->openIdKeySuffix();
    if (key.size() > kKeyLength)
        key.truncate(kKeyLength);
    while (key.size() < kKeyLength)
        key.append(QLatin1Char('0'));
    return key;
}

QString OpenIdUtil::base62Encode(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        // "i" marks an escape, so a literal one must be doubled to stay distinguishable: "a+i"
        // becomes "aipii".
        switch (c.unicode()) {
        case 'i': out += QLatin1String("ii"); break;
        case '+': out += QLatin1String("ip"); break;
        case '/': out += QLatin1String("is"); break;
        case '=': out += QLatin1String("ie"); break;
        case ' ': out += QLatin1String("ib"); break;
        case '\n': break;
        default: out += c; break;
        }
    }
    return out;
}

QString OpenIdUtil::createOpenId(const QString &userId, const QString &appId)
{
    // A failed encryption yields an empty string, not an error.
    const std::optional<QString> sealed = ServerEngine::encryptDES(userId, getOpenIdDesKey(appId));
    if (!sealed)
        return QString();
    return base62Encode(*sealed);
}

QNetworkRequest OpenIdUtil::synCookies(const QString &url, const QString &appId)
{
    QNetworkRequest request{QUrl(url)};
    const QString openId = createOpenId(DataEngine::getInstance()->userId(), appId);
    request.setRawHeader(QByteArrayLiteral("OpenId"), openId.toLatin1());
    // The value itself stays out of the log.
    qCInfo(lcData).noquote() << QStringLiteral("---cookie--") << "set for app" << appId;
    // Written only when no value is stored, so a user agent set earlier is kept.
    UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.contains(SettingsKeys::kUserAgent))
        defaults.setValue(SettingsKeys::kUserAgent, QStringLiteral("iOS_TZM"));
    return request;
}
