#include "data/ServerEngine.h"

#include "base/Process.h"
#include "data/EnvelopeCipher.h"
#include "data/ReplyCache.h"
#include "data/RequestRoad.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// Marks a reply refused for its size, and holds the limit it was held to.
constexpr char kTooLargeProperty[] = "xingyuanBodyTooLarge";
constexpr char kLimitProperty[] = "xingyuanBodyLimit";
} // namespace

ServerEngine::ServerEngine(QObject *parent)
    : QObject(parent)
    // A child, so that the road moves with the engine: the hub moves the engine to the
    // main thread whichever thread first asked for it, and every reply's intake, hook
    // and callback is queued to the road's thread.
    , m_road(std::make_unique<RequestRoad>(*this, this))
{
    // Replies of megabytes pass through here, in blocks freed on several threads.
    Process::fixAllocatorThresholds();
}

// The road goes first: its threads read the settings until they end.
ServerEngine::~ServerEngine() = default;

QString ServerEngine::serverName() const
{
    QMutexLocker lock(&m_mutex);
    return m_serverName;
}
void ServerEngine::setServerName(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_serverName = name;
}
QString ServerEngine::serverPort() const
{
    QMutexLocker lock(&m_mutex);
    return m_serverPort;
}
void ServerEngine::setServerPort(const QString &port)
{
    QMutexLocker lock(&m_mutex);
    m_serverPort = port;
}
QString ServerEngine::serverProjectName() const
{
    QMutexLocker lock(&m_mutex);
    return m_serverProjectName;
}
void ServerEngine::setServerProjectName(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_serverProjectName = name;
}
QString ServerEngine::serverUri() const
{
    QMutexLocker lock(&m_mutex);
    return m_serverProjectName + QLatin1Char('/') + m_serverUri;
}
void ServerEngine::setServerUri(const QString &endpoint)
{
    QMutexLocker lock(&m_mutex);
    m_serverUri = endpoint;
}
QString ServerEngine::baseUrl() const
{
    QMutexLocker lock(&m_mutex);
    return QStringLiteral("http://%1:%2/").arg(m_serverName, m_serverPort);
}

int ServerEngine::transferTimeout() const
{
    QMutexLocker lock(&m_mutex);
    return m_transferTimeout;
}
void ServerEngine::setTransferTimeout(int milliseconds)
{
    QMutexLocker lock(&m_mutex);
    m_transferTimeout = milliseconds;
}
qint64 ServerEngine::replySizeLimit() const
{
    QMutexLocker lock(&m_mutex);
    return m_replySizeLimit;
}
void ServerEngine::setReplySizeLimit(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_replySizeLimit = bytes;
}

void ServerEngine::limitReplyBody(QNetworkReply *reply, qint64 limit)
{
    reply->setProperty(kLimitProperty, limit);
    auto refuse = [reply, limit](qint64 size) {
        if (size <= limit || reply->property(kTooLargeProperty).toBool())
            return;
        reply->setProperty(kTooLargeProperty, true);
        reply->abort();
    };
    // The announced length stops a large body before it is read; the running count
    // stops one that comes without a length or with a false one.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            refuse(length.toLongLong());
    });
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [refuse](qint64 received, qint64) { refuse(received); });
}

bool ServerEngine::bodyTooLarge(const QNetworkReply *reply)
{
    // A body that arrived whole before the count was looked at still counts.
    const QVariant limit = reply->property(kLimitProperty);
    return reply->property(kTooLargeProperty).toBool()
        || (limit.isValid() && reply->bytesAvailable() > limit.toLongLong());
}

// ---- envelope and cipher -------------------------------------------------------

std::optional<QString> ServerEngine::encodeCmd(const QString &command, const QVariantMap &params) const
{
    return EnvelopeCipher::encode(EnvelopeCipher::head(command), params);
}

std::optional<QVariantMap> ServerEngine::decodeCmd(const QString &text)
{
    return EnvelopeCipher::decode(text.toLatin1());
}

std::optional<QVariantMap> ServerEngine::decodeCmd(const QByteArray &text)
{
    return EnvelopeCipher::decode(QByteArray(text));
}

std::optional<QVariantMap> ServerEngine::decodeCmd(QByteArray &&text)
{
    return EnvelopeCipher::decode(std::move(text));
}

std::optional<QString> ServerEngine::encryptDES(const QString &plainText, const QString &key)
{
    return EnvelopeCipher::encryptDES(plainText, key);
}

std::optional<QString> ServerEngine::decryptDES(const QString &base64Text, const QString &key)
{
    return EnvelopeCipher::decryptDES(base64Text, key);
}

std::optional<QByteArray> ServerEngine::dataWithBase64EncodedString(const QString &text)
{
    return EnvelopeCipher::dataWithBase64EncodedString(text);
}

std::optional<QByteArray> ServerEngine::dataWithBase64EncodedString(const QByteArray &ascii)
{
    return EnvelopeCipher::dataWithBase64EncodedString(ascii);
}

// ---- request road --------------------------------------------------------------

QVariant ServerEngine::serverCall(const QString &command, const QVariantMap &params, ReplyCallback callback)
{
    return serverCall(command, params, std::move(callback), false);
}

QVariant ServerEngine::serverCall(
    const QString &command, const QVariantMap &params, ReplyCallback callback, bool needCache)
{
    m_road->post(command, params, std::move(callback), needCache);
    // The cache file is read (and its name made) only for a caller that keeps its replies
    // there: another has no business with what an earlier caller kept.
    if (!needCache)
        return QVariant();
    return ReplyCache::read(command, params);
}

void ServerEngine::sendAside(const QString &command, const QVariantMap &params)
{
    m_road->sendAside(command, params);
}

QNetworkAccessManager *ServerEngine::networkManager()
{
    return m_road->networkManager();
}

// ---- reply cache ---------------------------------------------------------------

QString ServerEngine::getMD5FromRequest(const QString &command, const QVariantMap &params)
{
    return ReplyCache::fileName(command, params);
}

QVariant ServerEngine::readDataFromCache(const QString &command, const QVariantMap &params)
{
    return ReplyCache::read(command, params);
}

bool ServerEngine::writeDataToCache(const QString &command, const QVariantMap &params, const QString &content)
{
    return ReplyCache::write(command, params, content);
}

bool ServerEngine::removeRequestCache(const QString &command, const QVariantMap &params)
{
    return ReplyCache::remove(command, params);
}
