#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class HubSignIn;

// The global variables: named values the whole application keeps across runs, in the
// user defaults, except the two that hold a password, which live in the secret store.
// Writing or removing "userId" or "userPassword" here reaches the sign-in's copies.
// Writing or removing "USER_ID" makes or removes the stored sign-in's mark
// (SignInMark); while the mark it says it has is gone or names another user, the ids
// and passwords read as empty texts.
class GlobalVariables
{
public:
    explicit GlobalVariables(HubSignIn &signIn);

    QVariant value(const QString &name) const;
    // A missing or null value leaves the old one in place.
    void setValue(const QString &name, const QVariant &value);
    // Several variables, each as setValue sets it, in order; the plain ones are saved
    // together, with one write of the defaults file instead of one each.
    void setValues(const QList<std::pair<QString, QVariant>> &values);
    void remove(const QString &name);

    // "%@_%@" of the real id and "CONTACT_VERSION" (missing values as "(null)").
    QString addressBookVersionKey() const;
    // The stored address-book version, or "0" when none is stored.
    QString addressBookVersion() const;

private:
    HubSignIn &m_signIn;
};
