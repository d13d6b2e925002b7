#include "public/WebAppAddress.h"

#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/SettingsKeys.h"
#include "data/UserSettings.h"

#include <QUrl>

namespace WebAppAddress {

QString fillIn(const QString &indexUrl, const QString &realUserId, const QString &password)
{
    QString address = indexUrl;
    address.replace(QStringLiteral("REAL_USER_ID"), realUserId);
    // Everything but letters, digits and "-._~" is encoded, the reserved characters
    // "!*'();:@&=+$,/?%#[]" included, so the password stays one query value.
    address.replace(QStringLiteral("LOGIN_PWD"), QString::fromLatin1(QUrl::toPercentEncoding(password)));
    return FileAddress::absoluteUrl(address);
}

std::optional<QString> startAddress(const PublicAccount &app)
{
    const QVariant indexUrl = app.getValue(QStringLiteral("indexUrl"));
    if (!indexUrl.isValid() || indexUrl.isNull() || indexUrl.toString().isEmpty())
        return std::nullopt;
    DataEngine *hub = DataEngine::getInstance();
    // The campus's web applications sign the user in with the password in the address;
    // it is never logged or shown, and the web view's profile keeps nothing on disk.
    return fillIn(indexUrl.toString(), UserSettings::realUserId(),
                  hub->getGlobalVar(SettingsKeys::kUserPassword).toString());
}

} // namespace WebAppAddress
