/*
 * Keeps secrets in a hash in memory and mirrors each change to the keychain or to a file.
 * setStorageFile replaces the memory with what the file and the keychain hold, so it comes before
 * the first setValue. setValue and remove change the memory, then the keychain, then rewrite the
 * file, all under one mutex.
 */
#include "base/SecretStore.h"

#include "base/WholeFile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecrets, "xingyuan.platform.secrets")

namespace {
const QString kService = QStringLiteral("xingyuan");
// A keychain that does not answer in this time is treated as absent.
constexpr int kKeychainTimeoutMs = 3000;
}

SecretStore &SecretStore::instance()
{
    static SecretStore store;
    return store;
}

SecretStore::SecretStore()
{
    // Any non-empty text in XINGYUAN_NO_KEYCHAIN, even 0, starts the store with the keychain off.
    m_keychain = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                 && qEnvironmentVariableIsEmpty("XINGYUAN_NO_KEYCHAIN");
}

void SecretStore::setKeychainEnabled(bool enabled)
{
    QMutexLocker lock(&m_mutex);
    m_keychain = enabled;
}

void SecretStore::setStorageFile(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_path = path;
    // Cleared before the open, so a missing or damaged file leaves an empty store and not the
    // previous file's secrets.
    m_values.clear();
    m_inKeychain.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    // Read into locals first, so a file that breaks off halfway puts nothing into the members.
    QHash<QString, QString> values;
    QHash<QString, bool> inKeychain;
    in >> values >> inKeychain;
    if (in.status() != QDataStream::Ok) {
        qCWarning(lcSecrets) << "secret file is damaged, starting empty";
        return;
    }
    m_values = values;
    // Entries kept in the keychain are only named in the file; fetch them now.
    for (auto it = inKeychain.cbegin(); it != inKeychain.cend(); ++it) {
        // A false mark means the text was in the file itself and is already in m_values.
        if (!it.value())
            continue;
        if (auto v = keychainRead(it.key())) {
            m_values.insert(it.key(), *v);
            m_inKeychain.insert(it.key(), true);
        }
    }
}

std::optional<QString> SecretStore::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_values.constFind(key);
    // An unknown key gives nullopt, which differs from a stored empty text.
    if (it == m_values.cend())
        return std::nullopt;
    return it.value();
}

bool SecretStore::setValue(const QString &key, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, value);
    // The mark is true only if the keychain took the secret; otherwise saveFileLocked writes its
    // text to the file.
    m_inKeychain.insert(key, m_keychain && keychainWrite(key, value));
    return saveFileLocked();
}

bool SecretStore::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_values.remove(key);
    // The mark is read before it is dropped below; an unknown key reads as false and leaves the
    // keychain alone.
    if (m_inKeychain.value(key))
        keychainWrite(key, std::nullopt);
    m_inKeychain.remove(key);
    return saveFileLocked();
}

// The caller holds m_mutex.
bool SecretStore::saveFileLocked() const
{
    if (m_path.isEmpty())
        return true; // a store without a file lives in memory only
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QHash<QString, QString> plain;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (!m_inKeychain.value(it.key()))
            plain.insert(it.key(), it.value());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // Same order and stream version as setStorageFile reads. With a in the keychain and b not,
    // plain holds only b, while the marks name both.
    out << plain << m_inKeychain;
    // Readable by the user alone from its first byte on.
    return WholeFile::save(m_path, bytes, "secret file", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

namespace {
bool runJob(QKeychain::Job *job)
{
    // The jobs live on their callers' stacks, so they must not delete themselves.
    job->setAutoDelete(false);
    QEventLoop loop;
    // Connected before start, so that the end of the job cannot be missed.
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kKeychainTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    return job->error() == QKeychain::NoError;
}
}

bool SecretStore::keychainWrite(const QString &key, const std::optional<QString> &value) const
{
    // The wait in runJob needs an application object for its event loop.
    if (!m_keychain || !QCoreApplication::instance())
        return false;
    if (value) {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(key);
        job.setTextData(*value);
        return runJob(&job);
    }
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key);
    return runJob(&job);
}

std::optional<QString> SecretStore::keychainRead(const QString &key) const
{
    if (!m_keychain || !QCoreApplication::instance())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    if (!runJob(&job))
        return std::nullopt;
    return job.textData();
}
