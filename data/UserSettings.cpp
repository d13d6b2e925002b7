/*
 * Converts settings between the hub's global variables and text, optional text or bool. No value
 * is kept here: each getter asks the hub anew through storedText, which tells a missing value from
 * an empty one, and text() then folds the two together. Setters pass their value on unchecked.
 */
#include "data/UserSettings.h"

#include "base/Clock.h"
#include "base/DatePlugins.h"
#include "data/DataEngine.h"
#include "data/SettingsKeys.h"

namespace {
DataEngine *hub()
{
    return DataEngine::getInstance();
}

// A switch kept as the text "ON" or "OFF".
QString onOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// Only "OFF" switches off: a missing value, or any other, stays on.
bool onUnlessOff(const QString &key)
{
    // An optional without a value is unequal to every text, which is what makes a missing setting
    // count as on.
    return UserSettings::storedText(key) != QLatin1String("OFF");
}
} // namespace

namespace UserSettings {

QString text(const QString &key)
{
    return storedText(key).value_or(QString());
}

std::optional<QString> storedText(const QString &key)
{
    // Only an invalid QVariant counts as missing; a stored empty text is valid and comes back as
    // an empty string, not as none.
    const QVariant value = hub()->getGlobalVar(key);
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QString> realId()
{
    return storedText(SettingsKeys::kRealId);
}

QString realUserId()
{
    return text(SettingsKeys::kRealUserId);
}

QString userName()
{
    return text(SettingsKeys::kUserName);
}

void setUserName(const QString &name)
{
    hub()->setGlobalVar(SettingsKeys::kUserName, name);
}

QString orgId()
{
    return text(SettingsKeys::kOrgId);
}

bool isStaff()
{
    // The comparison is exact, so "t" is not staff.
    return text(SettingsKeys::kUserType) == QLatin1String("T");
}

QString headImage()
{
    return text(SettingsKeys::kHeadImage);
}

void setHeadImage(const QString &address)
{
    hub()->setGlobalVar(SettingsKeys::kHeadImage, address);
}

QString workStatus()
{
    return text(SettingsKeys::kWorkStatus);
}

void setWorkStatus(const QString &state)
{
    hub()->setGlobalVar(SettingsKeys::kWorkStatus, state);
}

QString tags()
{
    return text(SettingsKeys::kTags);
}

void setTags(const QString &tags)
{
    hub()->setGlobalVar(SettingsKeys::kTags, tags);
}

bool hasStoredSignIn()
{
    // Empty and missing count alike here, which is why the empty id written by forgetStoredSignIn
    // reads as no sign-in.
    return !text(SettingsKeys::kUserId).isEmpty();
}

void forgetStoredSignIn()
{
    hub()->setGlobalVars({{SettingsKeys::kUserId, QString()}, {SettingsKeys::kUserPassword, QString()}});
}

bool soundOn()
{
    return onUnlessOff(SettingsKeys::kSound);
}

void setSoundOn(bool on)
{
    hub()->setGlobalVar(SettingsKeys::kSound, onOff(on));
}

bool vibrateOn()
{
    return onUnlessOff(SettingsKeys::kVibrate);
}

void setVibrateOn(bool on)
{
    hub()->setGlobalVar(SettingsKeys::kVibrate, onOff(on));
}

bool picturesOnlyOverWifi()
{
    // The opposite default of onUnlessOff: a missing value is unequal to "ON", so it reads as off,
    // as does any other text.
    return storedText(SettingsKeys::kPicturesOnlyOverWifi) == QLatin1String("ON");
}

void setPicturesOnlyOverWifi(bool on)
{
    hub()->setGlobalVar(SettingsKeys::kPicturesOnlyOverWifi, onOff(on));
}

bool showsInactiveUsers()
{
    return onUnlessOff(SettingsKeys::kShowInactiveUsers);
}

void setShowsInactiveUsers(bool on)
{
    hub()->setGlobalVar(SettingsKeys::kShowInactiveUsers, onOff(on));
}

void stampPublicRefresh()
{
    hub()->setGlobalVar(SettingsKeys::kLastPublicRefresh, DatePlugins::stringFromDateDB(Clock::now()));
}

} // namespace UserSettings
