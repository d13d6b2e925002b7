#include "data/RequestRoad.h"

#include "base/JsonText.h"
#include "data/DataEngine.h"
#include "data/EnvelopeCipher.h"
#include "data/OneTimeBody.h"
#include "data/ReplyCache.h"
#include "data/ReplyHook.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(lcServer, "xingyuan.data.server")

namespace {

// What a reply of this size or more carried is let go on the store thread, a moment after its callback.
constexpr qsizetype kLargeReplyBytes = 1024 * 1024;
// How long after its callback a large reply's memory is let go.
constexpr int kLetGoAfterMs = 300;

} // namespace

// A thread of the road's, and an object living on it that work is queued to. Started
// on first use, from any thread; ended with the road or the application, whichever
// ends first, before the statics go. At its end, work still queued is dropped, the work
// under way is waited for, and the object (with what it holds) is deleted on the
// thread. Work given after that is dropped.
class RequestRoad::WorkThread
{
public:
    // `first`, when given, runs on the thread before any work, with the object.
    WorkThread(RequestRoad *road, QString name, std::function<void(QObject *)> first = {})
        : m_road(road)
        , m_name(std::move(name))
        , m_first(std::move(first))
    { }
    ~WorkThread() { end(); }

    // The object on the thread; none once ended.
    QObject *context()
    {
        QMutexLocker lock(&m_mutex);
        return contextLocked();
    }

    void run(std::function<void()> work)
    {
        QMutexLocker lock(&m_mutex);
        if (QObject *object = contextLocked())
            QMetaObject::invokeMethod(object, std::move(work), Qt::QueuedConnection);
        else
            qCWarning(lcServer).noquote() << QStringLiteral("work dropped: the %1 thread has ended").arg(m_name);
    }

    // From a thread other than its own.
    void end()
    {
        QThread *thread = nullptr;
        QObject *object = nullptr;
        {
            QMutexLocker lock(&m_mutex);
            m_ended = true;
            thread = std::exchange(m_thread, nullptr);
            object = std::exchange(m_context, nullptr);
        }
        if (!thread)
            return;
        QCoreApplication::removePostedEvents(object);
        QMetaObject::invokeMethod(
            object, [object] { delete object; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete thread;
    }

private:
    QObject *contextLocked()
    {
        if (m_ended)
            return nullptr;
        if (!m_thread) {
            m_thread = new QThread;
            m_thread->setObjectName(m_name);
            m_context = new QObject;
            m_context->moveToThread(m_thread);
            m_thread->start();
            if (m_first)
                QMetaObject::invokeMethod(
                    m_context, [first = m_first, object = m_context] { first(object); }, Qt::QueuedConnection);
            if (QCoreApplication *app = QCoreApplication::instance())
                QObject::connect(
                    app, &QObject::destroyed, m_road, [this] { end(); }, Qt::DirectConnection);
        }
        return m_context;
    }

    RequestRoad *const m_road;
    const QString m_name;
    const std::function<void(QObject *)> m_first;
    QMutex m_mutex; // over the three below
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    bool m_ended = false;
};

RequestRoad::RequestRoad(const ServerEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_encoder(new QThreadPool(this))
    // The manager is the network thread's first work, and it goes with the thread.
    , m_networkThread(std::make_unique<WorkThread>(this, QStringLiteral("request-network"),
          [this](QObject *holder) { m_network = new QNetworkAccessManager(holder); }))
    , m_storeThread(std::make_unique<WorkThread>(this, QStringLiteral("reply-store")))
{
    m_encoder->setMaxThreadCount(1); // the requests go out in the order they were made
    m_encoder->setObjectName(QStringLiteral("request-encoder"));
}

RequestRoad::~RequestRoad()
{
    m_encoder->waitForDone();
    m_networkThread->end();
    m_storeThread->end();
}

QByteArray RequestRoad::formBody(const QString &envelope)
{
    // Every "+", "/" and "=" is escaped: a form decoder would turn a bare "+" into a blank.
    return QByteArrayLiteral("string=") + QUrl::toPercentEncoding(envelope);
}

void RequestRoad::sendAside(const QString &command, const QVariantMap &params)
{
    const QJsonObject head = EnvelopeCipher::head(command);
    const SignInStamp signIn = DataEngine::getInstance()->currentSignIn();
    m_encoder->start([this, command, params, head, signIn] {
        const QString text = EnvelopeCipher::encode(head, params).value_or(QString());
        m_networkThread->run(
            [this, command, params, text, signIn] { startPost(command, params, text, signIn, nullptr, false); });
    });
}

void RequestRoad::post(
    const QString &command, const QVariantMap &params, ServerEngine::ReplyCallback callback, bool needCache)
{
    const std::optional<QString> envelope = EnvelopeCipher::encode(EnvelopeCipher::head(command), params);
    QString text = envelope.value_or(QString());
    // The sign-in the request is made in, taken on the calling thread.
    const SignInStamp signIn = DataEngine::getInstance()->currentSignIn();
    // The transfer belongs to the network thread; the decoding, the hook and the callback
    // to this object's thread and its store thread.
    m_networkThread->run([this, command, params, text, signIn, callback = std::move(callback), needCache]() mutable {
        startPost(command, params, text, signIn, std::move(callback), needCache);
    });
}

QNetworkAccessManager *RequestRoad::networkManager()
{
    QObject *context = m_networkThread->context();
    if (!context)
        return nullptr;
    if (QThread::currentThread() == context->thread())
        return m_network;
    QNetworkAccessManager *manager = nullptr;
    QMetaObject::invokeMethod(
        context, [this, &manager] { manager = m_network; }, Qt::BlockingQueuedConnection);
    return manager;
}

struct RequestRoad::PendingReply
{
    QString command;
    QVariantMap params;
    SignInStamp signIn;
    ServerEngine::ReplyCallback callback;
    bool needCache = false;
    bool transportFailed = false; // with the code and desc below
    QByteArray body;
    qsizetype bodySize = 0;
    std::optional<QVariantMap> envelope;
    ParsedJson::List keptRows; // of the envelope, left in the parsed reply
    std::shared_ptr<EnvelopeCipher::Incoming> cipher; // the body deciphered as it came, if it was
    bool success = false;
    bool hookSuccess = false;
    int code = 0;
    std::optional<QString> desc;
    QVariant data;
    QString refusal;
};

void RequestRoad::startPost(const QString &command, const QVariantMap &params, const QString &envelope,
    const SignInStamp &signIn, ServerEngine::ReplyCallback callback, bool needCache)
{
    const QUrl url(m_engine.baseUrl() + m_engine.serverUri());
    QNetworkRequest request(url);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    request.setTransferTimeout(m_engine.transferTimeout());
    // The body goes out once: read from a device that cannot start over, with no copy
    // kept by Qt (which would let it send the request again by itself).
    const QByteArray body = formBody(envelope);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *once = new OneTimeBody(body);
    QNetworkReply *reply = m_network->post(request, once);
    once->setParent(reply);
    // Whether the whole request went out: a failure after that may come after the server
    // did what it asked.
    auto wentWhole = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::uploadProgress, reply, [wentWhole, size = body.size()](qint64 sent, qint64) {
        if (sent >= size)
            *wentWhole = true;
    });
    const qint64 limit = m_engine.replySizeLimit();
    ServerEngine::limitReplyBody(reply, limit);
    // The body is taken in as it arrives, into room made for the length the headers
    // announce: at the last byte it is whole, with no copy of megabytes left to make. A
    // large one is deciphered as it comes (EnvelopeCipher::Incoming) while it fits that room.
    auto arrived = std::make_shared<QByteArray>();
    auto cipher = std::make_shared<std::shared_ptr<EnvelopeCipher::Incoming>>();
    const auto stopDeciphering = [cipher] {
        if (*cipher) {
            (*cipher)->stop();
            cipher->reset();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, arrived, cipher, limit] {
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > 0 && length <= limit)
            arrived->reserve(length);
        if (length >= kLargeReplyBytes && length <= limit && arrived->isEmpty() && !*cipher)
            *cipher = EnvelopeCipher::decipherIncoming(arrived, EnvelopeCipher::envelopeKey());
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, arrived, cipher, limit, stopDeciphering] {
        const qint64 available = reply->bytesAvailable();
        if (available <= 0 || arrived->size() + available > limit)
            return; // left in the reply, where the finish finds it too large
        const qsizetype before = arrived->size();
        if (*cipher && !(*cipher)->fits(before + available))
            stopDeciphering(); // the text is about to move
        arrived->resize(before + available);
        const qint64 read = reply->read(arrived->data() + before, available);
        arrived->resize(before + std::max<qint64>(read, 0));
        if (*cipher)
            (*cipher)->fed(arrived->size());
    });
    connect(reply, &QNetworkReply::finished, reply,
        [this, reply, command, params, signIn, callback, needCache, arrived, cipher, limit, stopDeciphering,
            wentWhole] {
            reply->deleteLater();
            auto pending = std::make_shared<PendingReply>();
            pending->command = command;
            pending->params = params;
            pending->signIn = signIn;
            pending->callback = callback;
            pending->needCache = needCache;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A reply that stalls or breaks off after its headers carries a 2xx status
            // and half a body: the transport error decides, not the status alone.
            const bool tooLarge
                = ServerEngine::bodyTooLarge(reply) || arrived->size() + reply->bytesAvailable() > limit;
            if (reply->error() != QNetworkReply::NoError || tooLarge || status < 200 || status > 299) {
                QString error = reply->errorString();
                const bool httpError = status && (status < 200 || status > 299);
                if (tooLarge)
                    error = QStringLiteral("reply larger than %1 bytes").arg(m_engine.replySizeLimit());
                else if (httpError)
                    error = QStringLiteral("HTTP %1").arg(status);
                qCWarning(lcServer).noquote() << QStringLiteral("[HTTPClient Error]: %1").arg(error);
                pending->transportFailed = true;
                // An HTTP error is the server's word that it did not take the request,
                // but for a gateway's word that the server behind it did not answer it
                // (502, 504): the request went whole to a server that may have done it.
                const bool gatewayLost = status == 502 || status == 504;
                if (*wentWhole && (!httpError || gatewayLost)) {
                    pending->code = ServerEngine::kUnansweredCode;
                    pending->desc = QStringLiteral("网络超时");
                } else {
                    pending->code = ServerEngine::kUnreachedCode;
                    pending->desc = QStringLiteral("连接失败");
                }
                stopDeciphering();
            } else {
                if (*cipher && !(*cipher)->fits(arrived->size() + reply->bytesAvailable()))
                    stopDeciphering();
                arrived->append(reply->readAll());
                if (*cipher) {
                    (*cipher)->end(arrived->size());
                    pending->cipher = std::exchange(*cipher, nullptr);
                }
                pending->body = std::move(*arrived);
                pending->bodySize = pending->body.size();
            }
            QMetaObject::invokeMethod(
                this, [this, pending] { enqueue(pending); }, Qt::QueuedConnection);
        });
}

void RequestRoad::enqueue(const std::shared_ptr<PendingReply> &reply)
{
    m_waiting.append(reply);
    takeNextReply();
}

void RequestRoad::takeNextReply()
{
    if (m_replyUnderWay || m_waiting.isEmpty())
        return;
    m_replyUnderWay = true;
    const std::shared_ptr<PendingReply> reply = m_waiting.takeFirst();
    if (reply->transportFailed) {
        deliverReply(reply);
        return;
    }
    runOnStoreThread(
        [reply] {
            // The body is kept only for the cache.
            const std::vector<std::string_view> &keptPath = ReplyHook::rowsKeptInReply(reply->command);
            if (const std::shared_ptr<EnvelopeCipher::Incoming> cipher = std::exchange(reply->cipher, nullptr)) {
                // Deciphered as it came, with the key of now.
                if (cipher->key() == EnvelopeCipher::envelopeKey()) {
                    std::shared_ptr<ParsedJson::Room> room;
                    std::optional<QByteArray> plain = cipher->plainText(&room);
                    reply->envelope
                        = plain ? ParsedJson::readObject(*plain, keptPath, &reply->keptRows, room) : std::nullopt;
                    if (!reply->needCache)
                        reply->body = QByteArray();
                    return;
                }
            }
            if (reply->needCache)
                reply->envelope = EnvelopeCipher::decode(QByteArray(reply->body), keptPath, &reply->keptRows);
            else
                reply->envelope = EnvelopeCipher::decode(std::move(reply->body), keptPath, &reply->keptRows);
        },
        [this, reply] { hookReply(reply); });
}

void RequestRoad::hookReply(const std::shared_ptr<PendingReply> &reply)
{
    if (const std::optional<QVariantMap> &envelope = reply->envelope) {
        const QVariantMap head = envelope->value(QStringLiteral("head")).toMap();
        reply->success = head.value(QStringLiteral("success")).toString() == QLatin1String("true");
        // Read through its text, so a number of any size is read without overflow.
        bool ok = false;
        reply->code = JsonText::textOf(head.value(QStringLiteral("code"))).value_or(QString()).toInt(&ok);
        if (!ok)
            reply->code = 0;
        if (head.contains(QStringLiteral("desc")) && !head.value(QStringLiteral("desc")).isNull())
            reply->desc = head.value(QStringLiteral("desc")).toString();
        reply->data = envelope->value(QStringLiteral("data"));
    }
    reply->hookSuccess = reply->success;
    DataEngine::StoreWork work = DataEngine::getInstance()->beginReplyHook(reply->command, reply->params,
        reply->hookSuccess, reply->envelope, reply->signIn, &reply->refusal, reply->keptRows);
    // The caller gets the data; the whole decoded envelope is not kept any longer, and
    // the parsed reply only as long as the store work reads from it.
    reply->envelope.reset();
    reply->keptRows = ParsedJson::List();
    if (!work) {
        deliverReply(reply);
        return;
    }
    const QString command = reply->command;
    runOnStoreThread(std::move(work), [this, reply] { deliverReply(reply); });
    DataEngine::getInstance()->storeWorkStarted(command);
}

void RequestRoad::deliverReply(const std::shared_ptr<PendingReply> &reply)
{
    // What the reply held goes with this call, not when the last copy of the handle does.
    PendingReply done = std::move(*reply);
    *reply = PendingReply();
    // The next reply may start from here on (from the event loop, so that a long run
    // of replies never nests calls), also while the callback below waits for something.
    m_replyUnderWay = false;
    if (!m_waiting.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { takeNextReply(); }, Qt::QueuedConnection);
    if (done.transportFailed) {
        if (done.callback)
            done.callback(false, done.code, done.desc, QVariant(), done.params);
        return;
    }
    DataEngine::getInstance()->endReplyHook(done.command, done.hookSuccess);
    if (!done.refusal.isEmpty()) {
        // The hub refused what the reply carries: for the caller it is a failed reply.
        done.success = false;
        done.desc = done.refusal;
    }
    if (done.callback)
        done.callback(done.success, done.code, done.desc, done.data, done.params);
    if (done.success && done.needCache)
        ReplyCache::write(done.command, done.params, QString::fromLatin1(done.body));
    // What a large reply carried was made on the store thread and is let go there: a
    // list of thousands of maps (a whole directory reloaded) takes a while to free,
    // which the window need not wait for. That starts a moment after the callback, once
    // the screens it opened have been drawn: freeing interrupts every thread of the
    // process (and the allocator holds a lock the main thread may wait for), which
    // would hold those first frames back.
    if (done.bodySize >= kLargeReplyBytes) {
        auto held = std::make_shared<std::pair<QVariant, QByteArray>>(std::move(done.data), std::move(done.body));
        QTimer::singleShot(kLetGoAfterMs, this,
            [this, held]() mutable { runOnStoreThread([held = std::move(held)]() mutable { held.reset(); }, {}); });
    }
}

void RequestRoad::runOnStoreThread(std::function<void()> work, std::function<void()> then)
{
    QPointer<RequestRoad> self(this);
    m_storeThread->run([self, work = std::move(work), then = std::move(then)]() mutable {
        work();
        if (self && then)
            QMetaObject::invokeMethod(self.data(), std::move(then), Qt::QueuedConnection);
        // What the work captured (a parsed reply of megabytes) is let go on this
        // thread, while the main thread goes on with what follows the work.
        work = nullptr;
    });
}
