#pragma once

#include "data/SessionStamp.h"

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
class QThreadPool;

// The request engine: builds and reads the enciphered envelope, posts commands to
// the campus server and keeps the reply cache.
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

    // The form body of a request: "string=" and the envelope text, percent-escaped.
    static QByteArray formBody(const QString &envelope);

    // Requests. Each returns the data of an identical earlier cached reply, or an invalid QVariant.
    QVariant serverCall(const QString &command, const QVariantMap &params, ReplyCallback callback);
    QVariant serverCall(const QString &command, const QVariantMap &params, ReplyCallback callback, bool needCache);
    // A request whose caller wants neither an earlier reply nor its reply (a receipt),
    // made by a thread with better things to do (the push intake): the same road,
    // without the look into the reply cache; the envelope's head is taken on the calling
    // thread, in its session, and the request is enciphered on the engine's encoding
    // thread, the requests of all such calls in the order they were made.
    void sendAside(const QString &command, const QVariantMap &params);

    // The manager every request goes through. It lives on the engine's network thread,
    // where each request starts and its reply is read as it comes, whatever the main
    // thread is doing (Qt starts a request with a body, and reads that body, only from
    // the event loop of the manager's thread). Made on first use; none once the engine
    // or the application has ended.
    QNetworkAccessManager *networkManager();

    // Reply cache.
    static QString getMD5FromRequest(const QString &command, const QVariantMap &params);
    static QVariant readDataFromCache(const QString &command, const QVariantMap &params);
    static bool writeDataToCache(const QString &command, const QVariantMap &params, const QString &content);
    static bool removeRequestCache(const QString &command, const QVariantMap &params);

    // Replies are taken in one at a time, in the order they arrived: each is decoded,
    // and what its reply hook stores is stored, on the engine's store thread, while the
    // main thread stays free; the hook's session checks, its end and the caller's
    // callback run on the main thread, the callback after everything the hook stored.
    // A reply that failed in transport takes its turn too. Waits for the thread at the end.
    ~ServerEngine() override;

private:
    struct PendingReply;
    class WorkThread;
    // Encodes the request on the calling thread and hands it to the network thread.
    void post(const QString &command, const QVariantMap &params, ReplyCallback callback, bool needCache);
    // On the network thread: sends the request; its reply, read whole there, is queued
    // to this object's thread.
    void startPost(const QString &command, const QVariantMap &params, const QString &envelope,
        const SessionStamp &session, ReplyCallback callback, bool needCache);
    void enqueue(const std::shared_ptr<PendingReply> &reply);
    // Starts the first waiting reply when none is under way.
    void takeNextReply();
    void hookReply(const std::shared_ptr<PendingReply> &reply);
    void deliverReply(const std::shared_ptr<PendingReply> &reply);
    // Runs `work` on the store thread, then `then` back on this object's thread.
    void runOnStoreThread(std::function<void()> work, std::function<void()> then);

    mutable QMutex m_mutex;
    QString m_serverName;
    QString m_serverPort;
    QString m_serverProjectName;
    QString m_serverUri;
    int m_transferTimeout = kDefaultTransferTimeoutMs;
    qint64 m_replySizeLimit = kDefaultReplySizeLimit;
    // Main thread only.
    QList<std::shared_ptr<PendingReply>> m_waiting;
    bool m_replyUnderWay = false;
    QThreadPool *m_encoder = nullptr; // one thread, for sendAside
    std::unique_ptr<WorkThread> m_networkThread;
    QNetworkAccessManager *m_network = nullptr; // made and used on m_networkThread only
    std::unique_ptr<WorkThread> m_storeThread;
};
