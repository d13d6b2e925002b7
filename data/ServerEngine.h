#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class RequestRoad;

// The request engine, the one door of every command to the campus server: it holds the
// server's address and the transfer limits, and hands each call to its request road
// (RequestRoad: the network and store threads, the replies in order, the reply hook),
// the envelope to EnvelopeCipher and the reply cache to ReplyCache. Owned by the hub.
class ServerEngine : public QObject
{
    Q_OBJECT
public:
    // (success, code, description or none, data or an invalid QVariant, the caller's parameters)
    using ReplyCallback = std::function<void(
        bool success, int code, const std::optional<QString> &desc, const QVariant &data, const QVariantMap &params)>;

    explicit ServerEngine(QObject *parent = nullptr);

    QString serverName() const;
    void setServerName(const QString &name);
    QString serverPort() const;
    void setServerPort(const QString &port);
    QString serverProjectName() const;
    void setServerProjectName(const QString &name);
    // "project/endpoint"; the setter takes the bare endpoint name.
    QString serverUri() const;
    void setServerUri(const QString &endpoint);
    QString baseUrl() const;

    // The codes of a request that failed in transport (a reply of the server carries
    // its own): kUnreachedCode when nothing reached the server (the connection refused,
    // the host not found, the body not all sent) or it answered with an HTTP error,
    // desc "连接失败"; kUnansweredCode when the whole request went and no answer came
    // (a timeout, the connection closed or reset, a reply cut off or too large, a
    // gateway's 502 or 504: the server behind it did not answer), desc "网络超时":
    // whether the server did what it asked is not known.
    static constexpr int kUnreachedCode = -1;
    static constexpr int kUnansweredCode = -2;
    static bool failedInTransport(int code) { return code == kUnreachedCode || code == kUnansweredCode; }

    // Transfer limits of the request road; downloads and uploads use them too. A
    // transfer that stays silent for transferTimeout() milliseconds (default 30 s), or
    // whose body grows beyond replySizeLimit() bytes (default 64 MB), fails as a
    // transport failure.
    int transferTimeout() const;
    void setTransferTimeout(int milliseconds);
    qint64 replySizeLimit() const;
    void setReplySizeLimit(qint64 bytes);
    static constexpr int kDefaultTransferTimeoutMs = 30000;
    static constexpr qint64 kDefaultReplySizeLimit = qint64(64) * 1024 * 1024;
    // Aborts the reply as soon as its body is announced or received beyond `limit`
    // bytes; bodyTooLarge() then answers true for it, and the reply is a failure
    // whatever its status.
    static void limitReplyBody(QNetworkReply *reply, qint64 limit);
    static bool bodyTooLarge(const QNetworkReply *reply);

    // The request envelope and its cipher (EnvelopeCipher), by the names the rest of the
    // application knows them. The envelope of a request made now, and the object of an
    // enciphered envelope.
    std::optional<QString> encodeCmd(const QString &command, const QVariantMap &params) const;
    static std::optional<QVariantMap> decodeCmd(const QString &text);
    static std::optional<QVariantMap> decodeCmd(const QByteArray &text);
    // The same, decoding in the text's own buffer.
    static std::optional<QVariantMap> decodeCmd(QByteArray &&text);
    static std::optional<QString> encryptDES(const QString &plainText, const QString &key);
    static std::optional<QString> decryptDES(const QString &base64Text, const QString &key);
    static std::optional<QByteArray> dataWithBase64EncodedString(const QString &text);
    static std::optional<QByteArray> dataWithBase64EncodedString(const QByteArray &ascii);

    // Requests. A call that asks for the cache (needCache) returns the data of the reply
    // last kept for the same command and parameters, and its own successful reply is
    // kept; any other call returns an invalid QVariant at once, whatever is kept.
    QVariant serverCall(const QString &command, const QVariantMap &params, ReplyCallback callback);
    QVariant serverCall(const QString &command, const QVariantMap &params, ReplyCallback callback, bool needCache);
    // A request whose caller wants neither an earlier reply nor its reply (a receipt),
    // made by a thread with better things to do (the push intake): the same request road,
    // without the look into the reply cache; the envelope's head is taken on the calling
    // thread, in its sign-in, and the request is enciphered on the engine's encoding
    // thread, the requests of all such calls in the order they were made.
    void sendAside(const QString &command, const QVariantMap &params);

    // The manager every request goes through. It lives on the engine's network thread,
    // where each request starts and its reply is read as it comes, whatever the main
    // thread is doing (Qt starts a request with a body, and reads that body, only from
    // the event loop of the manager's thread). Made on first use; none once the engine
    // or the application has ended.
    QNetworkAccessManager *networkManager();

    // The reply cache (ReplyCache), by the names the rest of the application knows it.
    static QString getMD5FromRequest(const QString &command, const QVariantMap &params);
    static QVariant readDataFromCache(const QString &command, const QVariantMap &params);
    static bool writeDataToCache(const QString &command, const QVariantMap &params, const QString &content);
    static bool removeRequestCache(const QString &command, const QVariantMap &params);

    // Ends the road first: drops what it has not sent and waits for the work under way.
    ~ServerEngine() override;

private:
    mutable QMutex m_mutex;
    QString m_serverName;
    QString m_serverPort;
    QString m_serverProjectName;
    QString m_serverUri;
    int m_transferTimeout = kDefaultTransferTimeoutMs;
    qint64 m_replySizeLimit = kDefaultReplySizeLimit;
    // Last, so that it ends first: its threads read the settings above.
    std::unique_ptr<RequestRoad> m_road;
};
