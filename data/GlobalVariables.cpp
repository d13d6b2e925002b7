#include "data/GlobalVariables.h"

#include "base/SecretStore.h"
#include "base/UserDefaults.h"
#include "data/HubSignIn.h"
#include "data/SettingsKeys.h"

namespace {
// Global variables that hold a password: they live in the secret store, never in
// the general defaults file.
bool isSecretVariable(const QString &name)
{
    return name == SettingsKeys::kSignInPassword || name == SettingsKeys::kUserPassword;
}
}

GlobalVariables::GlobalVariables(HubSignIn &signIn) : m_signIn(signIn) {}

QVariant GlobalVariables::value(const QString &name) const
{
    if (isSecretVariable(name)) {
        auto v = SecretStore::instance().value(name);
        return v ? QVariant(*v) : QVariant();
    }
    return UserDefaults::standard().value(name);
}

void GlobalVariables::setValue(const QString &name, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return; // a missing value leaves the old one in place
    if (isSecretVariable(name)) {
        SecretStore::instance().setValue(name, value.toString());
        if (name == SettingsKeys::kSignInPassword)
            m_signIn.passwordStored(value.toString());
        return;
    }
    UserDefaults::standard().setValue(name, value);
    if (name == SettingsKeys::kSignInUserId)
        m_signIn.reloadUserId();
}

void GlobalVariables::setValues(const QList<std::pair<QString, QVariant>> &values)
{
    QList<std::pair<QString, QVariant>> plain;
    for (const auto &[name, value] : values) {
        if (isSecretVariable(name)) {
            setValue(name, value); // a store of its own
        } else if (name == SettingsKeys::kSignInUserId) {
            // It changes the sign-in: what came before it is saved first.
            UserDefaults::standard().setValues(plain);
            plain.clear();
            setValue(name, value);
        } else {
            plain.append({name, value});
        }
    }
    UserDefaults::standard().setValues(plain);
}

void GlobalVariables::remove(const QString &name)
{
    if (isSecretVariable(name)) {
        SecretStore::instance().remove(name);
        if (name == SettingsKeys::kSignInPassword)
            m_signIn.passwordStored(std::nullopt);
        return;
    }
    UserDefaults::standard().remove(name);
    if (name == SettingsKeys::kSignInUserId)
        m_signIn.reloadUserId();
}

QString GlobalVariables::addressBookVersionKey() const
{
    return SettingsKeys::addressBookVersion(value(SettingsKeys::kRealId), value(SettingsKeys::kContactVersion));
}

QString GlobalVariables::addressBookVersion() const
{
    const QVariant version = value(addressBookVersionKey());
    return version.isValid() ? version.toString() : QStringLiteral("0");
}
