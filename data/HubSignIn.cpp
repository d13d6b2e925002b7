/*
 * Answers who is signed in from cached copies of the stored id and password, filled at first use
 * under one mutex. A thread inside a pinned batch gets the batch's snapshot instead, so its
 * answers hold still while other threads change the sign-in. Each change of the user id raises a
 * generation counter; a request takes a stamp with current(), and its reply is checked with
 * stillCurrent(). The remaining methods supply the device values that requests carry.
 */
#include "data/HubSignIn.h"

#include "base/JsonText.h"
#include "base/SecretStore.h"
#include "base/UserDefaults.h"
#include "data/DataLog.h"
#include "data/SettingsKeys.h"
#include "data/SignInMark.h"

#include <QHash>
#include <QSysInfo>
#include <QUuid>

#include <cmath>

namespace {
// The record batch pinned on this thread, if any.
thread_local PinnedSignIn *t_pinned = nullptr;
}

HubSignIn::HubSignIn() : m_machine(QSysInfo::currentCpuArchitecture()) {}

const PinnedSignIn *HubSignIn::pinnedForMe() const
{
    // A batch pinned through another HubSignIn does not count here; this object then answers from
    // its own cache.
    return t_pinned && t_pinned->owner == this ? t_pinned : nullptr;
}

QString HubSignIn::userId()
{
    if (const PinnedSignIn *pinned = pinnedForMe())
        return pinned->userId;
    QMutexLocker lock(&m_mutex);
    // No value means "not read yet", while an empty text means "signed out" and is kept, so the
    // defaults are not read again until reloadUserId().
    if (!m_userId) {
        const QVariant stored = UserDefaults::standard().value(SettingsKeys::kSignInUserId);
        QString id = stored.isValid() ? stored.toString() : QString();
        // A stored id is held to the same rule as a new one.
        if (!isSafeUserId(id)) {
            qCWarning(lcData) << "stored user id is not a plain folder name; signed out";
            id.clear();
        } else if (!id.isEmpty() && SignInMark::signedOut()) {
            qCInfo(lcData) << "stored user id left by a sign-out the disk refused to save; signed out";
            id.clear();
        }
        m_userId = id;
    }
    return *m_userId;
}

bool HubSignIn::isSafeUserId(const QString &userId)
{
    // The id names the user's folder and push topic, so it must stay a plain name.
    if (userId.isEmpty())
        return true;
    // These two would resolve to the folder itself or its parent. Only the exact names are
    // refused: "a..b" passes, "a/b" fails below.
    if (userId == QLatin1String(".") || userId == QLatin1String(".."))
        return false;
    return !userId.contains(QLatin1Char('/')) && !userId.contains(QLatin1Char('\\'))
           && !userId.contains(QChar(0));
}

bool HubSignIn::setUserId(const QString &userId)
{
    if (!isSafeUserId(userId)) {
        qCWarning(lcData) << "refused a user id that is not a plain folder name";
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_userId = userId;
        // Written under the same lock as the cache, so a first read in userId() cannot slip
        // between the two and cache the old id.
        UserDefaults::standard().setValue(SettingsKeys::kSignInUserId, userId);
    }
    // Raised only after the new id is in place: whoever sees the new generation also sees the new
    // id. Setting the same id again raises it too.
    ++m_generation;
    return true;
}

std::optional<QString> HubSignIn::accountIdOf(const QVariant &value)
{
    std::optional<QString> id;
    switch (value.typeId()) {
    case QMetaType::QString:
        id = value.toString();
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // 42.0 passes, while 42.5 truncates to 42 and is refused. Infinity equals its own
        // truncation, so it needs the separate finiteness test.
        if (std::isfinite(d) && std::trunc(d) == d)
            id = JsonText::numberText(d);
        break;
    }
    default:
        if (JsonText::isNumber(value))
            id = JsonText::textOf(value);
        break;
    }
    // Emptiness is tested apart because isSafeUserId() accepts an empty id, which stands for being
    // signed out.
    if (!id || id->isEmpty() || !isSafeUserId(*id))
        return std::nullopt;
    return id;
}

QString HubSignIn::userPassword()
{
    if (const PinnedSignIn *pinned = pinnedForMe())
        return pinned->userPassword;
    QMutexLocker lock(&m_mutex);
    if (!m_userPassword) {
        // After a sign-out the secret store is not even read; a password missing from it is cached
        // as an empty text.
        m_userPassword = SignInMark::signedOut()
                             ? QString()
                             : SecretStore::instance().value(SettingsKeys::kSignInPassword).value_or(QString());
    }
    return *m_userPassword;
}

void HubSignIn::setUserPassword(const QString &password)
{
    QMutexLocker lock(&m_mutex);
    // The generation stays as it is, so a new password alone does not make replies under way
    // stale.
    m_userPassword = password;
    SecretStore::instance().setValue(SettingsKeys::kSignInPassword, password);
}

void HubSignIn::reloadUserId()
{
    {
        QMutexLocker lock(&m_mutex);
        m_userId.reset();
    }
    ++m_generation;
}

void HubSignIn::passwordStored(const std::optional<QString> &password)
{
    QMutexLocker lock(&m_mutex);
    // Passing none empties the cache, so the next userPassword() goes back to the secret store.
    m_userPassword = password;
}

SignInStamp HubSignIn::current()
{
    if (const PinnedSignIn *pinned = pinnedForMe())
        return {pinned->userId, pinned->generation};
    // Read before the id. If the user changes in between, the stamp pairs the new id with the old
    // generation and its reply is dropped; the other order could pass an old id off as current.
    const quint64 generation = m_generation.load();
    return {userId(), generation};
}

bool HubSignIn::stillCurrent(const SignInStamp &since, const char *command) const
{
    // Compares with the live counter even inside a batch: a stamp taken at generation 3 fails once
    // setUserId() has made it 4.
    if (since.generation == m_generation.load())
        return true;
    qCInfo(lcData).noquote()
        << QStringLiteral("reply of \"%1\" dropped: the sign-in changed since the request").arg(QLatin1String(command));
    return false;
}

bool HubSignIn::pin(PinnedSignIn *pinned)
{
    if (t_pinned)
        return false; // an inner batch shares the outer one
    // The generation first: a sign-out in between then makes the batch's replies
    // count as stale, never a stale user's as current.
    pinned->generation = m_generation.load();
    pinned->userId = userId();
    pinned->userPassword = userPassword();
    pinned->owner = this;
    // Published last, since userId() and userPassword() above would otherwise answer from the
    // half-filled batch. The thread keeps a bare pointer, so the caller must keep the struct alive
    // until unpin().
    t_pinned = pinned;
    return true;
}

void HubSignIn::unpin()
{
    // Clears whatever is pinned on this thread, so only the caller whose pin() returned true may
    // call it.
    t_pinned = nullptr;
}

PinnedSignIn *HubSignIn::pinnedHere()
{
    return t_pinned;
}

QString HubSignIn::appId() const
{
    QMutexLocker lock(&m_mutex);
    return m_appId;
}

void HubSignIn::setAppId(const QString &appId)
{
    QMutexLocker lock(&m_mutex);
    m_appId = appId;
}

QString HubSignIn::deviceToken() const
{
    QMutexLocker lock(&m_mutex);
    return m_deviceToken;
}

void HubSignIn::setDeviceToken(const QString &token)
{
    QMutexLocker lock(&m_mutex);
    m_deviceToken = token;
}

QString HubSignIn::terminalId() const
{
    // No identifier for the vendor here: a stable UUID derived from the machine's id.
    static const QString id = [] {
        QByteArray machine = QSysInfo::machineUniqueId();
        if (machine.isEmpty())
            machine = QSysInfo::machineHostName().toUtf8();
        const QUuid ns = QUuid::fromString(QStringLiteral("{6f1c2b0e-5a57-4d8e-9f0b-7a1f3c2d9e41}"));
        // A version 5 UUID is a hash of namespace and name, so the same machine gets the same id
        // in each run. Changing the namespace above would change the id of every device.
        return QUuid::createUuidV5(ns, machine).toString(QUuid::WithoutBraces).toUpper();
    }();
    return id;
}

QString HubSignIn::terminalName() const
{
    return QStringLiteral("iOS");
}

QString HubSignIn::osName() const
{
    return osNameForMachine(m_machine);
}

QString HubSignIn::osNameForMachine(const QString &machine)
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> t;
        auto add = [&t](std::initializer_list<const char *> ids, const char *name) {
            for (const char *id : ids)
                t.insert(QString::fromLatin1(id), QString::fromLatin1(name));
        };
        add({"iPhone1,1"}, "iPhone 2G");
        add({"iPhone1,2"}, "iPhone 3G");
        add({"iPhone2,1"}, "iPhone 3GS");
        add({"iPhone3,1", "iPhone3,2", "iPhone3,3"}, "iPhone 4");
        add({"iPhone4,1"}, "iPhone 4S");
        add({"iPhone5,1", "iPhone5,2"}, "iPhone 5");
        add({"iPhone5,3", "iPhone5,4"}, "iPhone 5c");
        add({"iPhone6,1", "iPhone6,2"}, "iPhone 5s");
        add({"iPod1,1"}, "iPod Touch 1G");
        add({"iPod2,1"}, "iPod Touch 2G");
        add({"iPod3,1"}, "iPod Touch 3G");
        add({"iPod4,1"}, "iPod Touch 4G");
        add({"iPod5,1"}, "iPod Touch 5G");
        add({"iPad1,1"}, "iPad");
        add({"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}, "iPad 2");
        add({"iPad3,1", "iPad3,2", "iPad3,3"}, "iPad 3");
        add({"iPad3,4", "iPad3,5", "iPad3,6"}, "iPad 4");
        add({"iPad4,1", "iPad4,2"}, "iPad Air");
        add({"iPad2,5", "iPad2,6", "iPad2,7", "iPad4,4", "iPad4,5"}, "iPad mini");
        add({"i386", "x86_64"}, "Simulator");
        return t;
    }();
    // The match is exact: "iPhone3,2" gives "iPhone 4", while an unlisted "arm64" is logged and
    // returned unchanged.
    auto it = names.constFind(machine);
    if (it != names.cend())
        return it.value();
    qCInfo(lcData).noquote() << QStringLiteral("NOTE: Unknown device type: %1").arg(machine);
    return machine;
}

QString HubSignIn::osVersion() const
{
    // The build must define this macro as a string literal, as QStringLiteral accepts nothing
    // else.
    return QStringLiteral(XINGYUAN_BUILD_VERSION);
}
