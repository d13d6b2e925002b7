#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

// The application-wide values the roads read: those the start-up sets (the name of the
// message broadcast, the file server's address, the hosts whose pages may call the
// application) and two fixed ones (the key of the request envelope, the OpenId key's
// suffix).
class HubSettings
{
public:
    QString msgBroadcastName() const;
    void setMsgBroadcastName(const QString &name);
    // Setting it tells the listener (the image loader) too.
    QString fileEngineUrl() const;
    void setFileEngineUrl(const QString &url);
    // Fixed: the key the campus server enciphers with, and the 4 characters that end
    // a web application's OpenId key.
    QString envelopeKey() const { return m_envelopeKey; }
    QString openIdKeySuffix() const { return m_openIdKeySuffix; }
    QStringList trustedWebHosts() const;
    void setTrustedWebHosts(const QStringList &hosts);

    // Who learns the file server's address whenever it is set.
    static void setFileEngineUrlListener(std::function<void(const QString &)> listener);

private:
    mutable QMutex m_mutex;
    QString m_msgBroadcastName;
    QString m_fileEngineUrl;
    const QString m_envelopeKey = QStringLiteral("90461735");
    const QString m_openIdKeySuffix = QStringLiteral("Xy8t");
    QStringList m_trustedWebHosts;
};
