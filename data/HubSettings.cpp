/*
 * Keeps the shared settings behind one mutex, so threads can read and set them at the same time.
 * Getters and setters go through two small templates that lock, copy and unlock. Setting the file
 * server's address also calls a listener shared by the whole process.
 */
#include "data/HubSettings.h"

namespace {
std::function<void(const QString &)> &fileEngineUrlListener()
{
    static std::function<void(const QString &)> listener;
    return listener;
}

template<typename T>
T lockedRead(QMutex &mutex, const T &member)
{
    QMutexLocker lock(&mutex);
    // The returned copy is made before the lock is released, so the caller never holds a reference
    // into guarded data.
    return member;
}

template<typename T>
void lockedWrite(QMutex &mutex, T &member, const T &value)
{
    QMutexLocker lock(&mutex);
    member = value;
}
}

void HubSettings::setFileEngineUrlListener(std::function<void(const QString &)> listener)
{
    fileEngineUrlListener() = std::move(listener);
}

QString HubSettings::msgBroadcastName() const { return lockedRead(m_mutex, m_msgBroadcastName); }
void HubSettings::setMsgBroadcastName(const QString &name) { lockedWrite(m_mutex, m_msgBroadcastName, name); }
QString HubSettings::envelopeKey() const { return lockedRead(m_mutex, m_envelopeKey); }
void HubSettings::setEnvelopeKey(const QString &key) { lockedWrite(m_mutex, m_envelopeKey, key); }
QString HubSettings::openIdKeySuffix() const { return lockedRead(m_mutex, m_openIdKeySuffix); }
void HubSettings::setOpenIdKeySuffix(const QString &suffix) { lockedWrite(m_mutex, m_openIdKeySuffix, suffix); }
QStringList HubSettings::trustedWebHosts() const { return lockedRead(m_mutex, m_trustedWebHosts); }
void HubSettings::setTrustedWebHosts(const QStringList &hosts) { lockedWrite(m_mutex, m_trustedWebHosts, hosts); }
QString HubSettings::fileEngineUrl() const { return lockedRead(m_mutex, m_fileEngineUrl); }

void HubSettings::setFileEngineUrl(const QString &url)
{
    // The lock is already released when the listener runs, so the listener may call
    // fileEngineUrl() without deadlocking on this non-recursive mutex.
    lockedWrite(m_mutex, m_fileEngineUrl, url);
    // An empty picture reference comes out as this address: the image loader never fetches it.
    if (const auto &listener = fileEngineUrlListener())
        listener(url);
}
