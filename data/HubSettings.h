#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

// The application-wide values the start-up sets and the hub's parts read: the name of the
// message broadcast, the file server's address, the key of the request envelope,
// the OpenId key's suffix and the hosts whose pages may call the application.
// The key and the suffix are settings too, whose defaults are the campus server's.
class HubSettings
{
public:
    QString msgBroadcastName() const;
    void setMsgBroadcastName(const QString &name);
    // Setting it tells the listener (the image loader) too.
    QString fileEngineUrl() const;
    void setFileEngineUrl(const QString &url);
    // The key the campus server enciphers with, and the 4 characters that end a web
    // application's OpenId key.
    QString envelopeKey() const;
    void setEnvelopeKey(const QString &key);
    QString openIdKeySuffix() const;
    void setOpenIdKeySuffix(const QString &suffix);
    QStringList trustedWebHosts() const;
    void setTrustedWebHosts(const QStringList &hosts);

    // Who learns the file server's address whenever it is set.
    static void setFileEngineUrlListener(std::function<void(const QString &)> listener);

private:
    mutable QMutex m_mutex;
    QString m_msgBroadcastName;
    QString m_fileEngineUrl;
    QString m_envelopeKey = QStringLiteral("90461735");
    QString m_openIdKeySuffix = QStringLiteral("Xy8t");
    QStringList m_trustedWebHosts;
};
