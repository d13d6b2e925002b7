#include "data/GlobalVariables.h"

#include "base/SecretStore.h"
#include "base/UserDefaults.h"
#include "data/HubSignIn.h"
#include "data/SettingsKeys.h"
#include "data/SignInMark.h"

namespace {
// Global variables that hold a password: they live in the secret store, never in
// the general defaults file.
bool isSecretVariable(const QString &name)
{
    return name == SettingsKeys::kSignInPassword || name == SettingsKeys::kUserPassword;
}

// The ids and passwords that keep a user signed in from one start to the next.
bool keepsTheSignIn(const QString &name)
{
    return isSecretVariable(name) || name == SettingsKeys::kUserId || name == SettingsKeys::kSignInUserId;
}

// The stored sign-in goes with its mark: the mark, naming the user, is made before a
// sign-in is saved and removed before a sign-out is, and "USER_ID"'s save says whether
// it has one.
std::pair<QString, QVariant> markOf(const QVariant &userId)
{
    bool marked = false;
    if (userId.toString().isEmpty())
        SignInMark::remove();
    else
        marked = SignInMark::make(userId.toString());
    return {SettingsKeys::kSignInMarked, marked};
}
}

GlobalVariables::GlobalVariables(HubSignIn &signIn) : m_signIn(signIn) {}

QVariant GlobalVariables::value(const QString &name) const
{
    if (keepsTheSignIn(name) && SignInMark::signedOut())
        return QString(); // as a saved sign-out leaves them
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
    if (name == SettingsKeys::kUserId)
        UserDefaults::standard().setValues({{name, value}, markOf(value)});
    else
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
            if (name == SettingsKeys::kUserId && value.isValid() && !value.isNull())
                plain.append(markOf(value));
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
    if (name == SettingsKeys::kUserId)
        UserDefaults::standard().setValue(SettingsKeys::kSignInMarked, markOf(QVariant()).second);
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
