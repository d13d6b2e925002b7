#pragma once

#include "data/SignInStamp.h"

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVariant>

#include <atomic>
#include <optional>

class HubSignIn;

// The sign-in one thread keeps while it takes in a batch of records, and the
// broadcasts held until the batch ends (a forced sign-out never lands mid-batch).
struct PinnedSignIn
{
    const HubSignIn *owner = nullptr;
    QString userId;
    QString userPassword;
    quint64 generation = 0;
    QList<QPair<QString, QVariant>> held;
};

// Who is signed in and what every request says about the device: the user id and
// password (cached copies of their stored values), the sign-in generation that
// replies are checked against, and the head values of the request envelope.
class HubSignIn
{
public:
    HubSignIn();
    HubSignIn(const HubSignIn &) = delete;
    HubSignIn &operator=(const HubSignIn &) = delete;

    // The user id of the calling thread (a pinned batch's own); read from the stored
    // "userId" at first use, "" when none, when it is not a plain folder name, or when a
    // sign-out removed its mark (SignInMark) but the disk refused to save the rest (the
    // mark gone, or made again for another user).
    QString userId();
    // Refuses an id that would leave the documents folder; answers whether it was taken.
    bool setUserId(const QString &userId);
    static bool isSafeUserId(const QString &userId);
    // The account id that a sign-in reply's "userId" names: a non-empty text, or a whole
    // number read as its digits, that setUserId would take; none for anything else.
    static std::optional<QString> accountIdOf(const QVariant &value);
    QString userPassword();
    void setUserPassword(const QString &password);

    // The stored "userId" was written or removed elsewhere: read it again at next use;
    // the sign-in has changed.
    void reloadUserId();
    // The stored password was written (a value) or removed (none) elsewhere.
    void passwordStored(const std::optional<QString> &password);

    // The sign-in of the calling thread now...
    SignInStamp current();
    // ...and whether a reply of a request made in `since` still belongs to it: false
    // (logged, naming the command) once the sign-in has changed since.
    bool stillCurrent(const SignInStamp &since, const char *command) const;

    // Pins the sign-in on the calling thread for `pinned`'s lifetime; false (nothing
    // done) when a batch is already pinned there, which `pinned` then shares.
    bool pin(PinnedSignIn *pinned);
    static void unpin();
    // The batch pinned on the calling thread, if any.
    static PinnedSignIn *pinnedHere();

    // Head values of every request.
    QString appId() const;
    void setAppId(const QString &appId);
    QString deviceToken() const;
    void setDeviceToken(const QString &token);
    QString terminalId() const;
    QString terminalName() const;
    // The name of the machine's hardware identifier (its processor architecture here).
    QString osName() const;
    static QString osNameForMachine(const QString &machine);
    QString osVersion() const;

private:
    const PinnedSignIn *pinnedForMe() const;

    mutable QMutex m_mutex;
    std::optional<QString> m_userId;
    std::optional<QString> m_userPassword;
    std::atomic<quint64> m_generation{0};
    QString m_appId;
    QString m_deviceToken;
    const QString m_machine;
};
