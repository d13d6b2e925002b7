#include "data/ServerEngine.h"

#include "base/JsonText.h"
#include "base/Process.h"
#include "base/StringPlugins.h"
#include "data/DataEngine.h"
#include "data/ReplyHook.h"
#include "data/StorageEngine.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <nettle/cbc.h>
#include <nettle/des.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcServer, "xingyuan.data.server")

namespace {

// The initialisation vector of every encipherment, whatever the key.
constexpr uint8_t kIv[DES_BLOCK_SIZE] = {0x0b, 0x06, 0x0d, 0x03, 0x0f, 0x09, 0x0e, 0x0c};

// Marks a reply refused for its size, and holds the limit it was held to.
constexpr char kTooLargeProperty[] = "xingyuanBodyTooLarge";
constexpr char kLimitProperty[] = "xingyuanBodyLimit";

// What a reply of this size or more carried is let go on the store thread, a moment after its callback.
constexpr qsizetype kLargeReplyBytes = 1024 * 1024;
// How long after its callback a large reply's memory is let go.
constexpr int kLetGoAfterMs = 300;
// From this size on, a cipher text is deciphered in parts side by side.
constexpr qsizetype kParallelDecryptBytes = 1024 * 1024;

std::thread startHelperThread(std::function<void()> work)
{
    return std::thread(std::move(work));
}
std::atomic<ServerEngine::HelperThreadStarter> helperThreadStarter{&startHelperThread};

constexpr int8_t kInvalid = -1;
constexpr int8_t kSkip = -2;

// Base64 decoding table: 6-bit value, kSkip for white space and "=", kInvalid otherwise.
constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> t{};
    for (auto &v : t)
        v = kInvalid;
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = int8_t(i);
        t['a' + i] = int8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t['0' + i] = int8_t(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    t['='] = kSkip;
    t[' '] = kSkip;
    t['\t'] = kSkip;
    t['\n'] = kSkip;
    t['\r'] = kSkip;
    t['\v'] = kSkip;
    t['\f'] = kSkip;
    return t;
}
constexpr std::array<int8_t, 256> kDecodeTable = makeDecodeTable();

// Reads a Base64 text in pieces, the sextets of an unfinished group carried from one
// piece to the next, so that a text read in pieces gives what it gives read whole.
class Base64Reading
{
public:
    // Decodes a piece into `out`, which may be `in` itself: the output never overtakes
    // the input. Gives the bytes written, or -1.
    qsizetype read(const char *in, qsizetype length, char *out)
    {
        char *dst = out;
        for (qsizetype i = 0; i < length; ++i) {
            const int8_t v = kDecodeTable[uint8_t(in[i])];
            if (v >= 0) {
                m_accumulator = (m_accumulator << 6) | uint32_t(v);
                if (++m_count == 4) {
                    *dst++ = char(m_accumulator >> 16);
                    *dst++ = char(m_accumulator >> 8);
                    *dst++ = char(m_accumulator);
                    m_accumulator = 0;
                    m_count = 0;
                }
            } else if (v == kInvalid) {
                return -1;
            }
        }
        return dst - out;
    }
    // The bytes of the last, short group (at most two), or -1.
    qsizetype end(char *out)
    {
        if (m_count == 1)
            return -1;
        if (m_count == 2) {
            out[0] = char(m_accumulator >> 4);
            return 1;
        }
        if (m_count == 3) {
            out[0] = char(m_accumulator >> 10);
            out[1] = char(m_accumulator >> 2);
            return 2;
        }
        return 0;
    }

private:
    uint32_t m_accumulator = 0;
    int m_count = 0;
};

// Decodes into `out`, which may be `in` itself. Gives the decoded length, or -1.
qsizetype decodeBase64Lenient(const char *in, qsizetype length, char *out)
{
    Base64Reading reading;
    const qsizetype body = reading.read(in, length, out);
    if (body < 0)
        return -1;
    const qsizetype tail = reading.end(out + body);
    return tail < 0 ? -1 : body + tail;
}

// Whether a deciphered text ends in its padding (one to eight bytes, each giving
// their count); it is taken off.
bool chopPadding(QByteArray &buffer)
{
    if (buffer.isEmpty())
        return false;
    const int pad = uint8_t(buffer.back());
    if (pad < 1 || pad > DES_BLOCK_SIZE || pad > buffer.size())
        return false;
    for (qsizetype i = buffer.size() - pad; i < buffer.size(); ++i)
        if (uint8_t(buffer[i]) != pad)
            return false;
    buffer.chop(pad);
    return true;
}

// A large reply deciphered while it arrives. Its Base64 text is read as it comes into
// the reply's buffer (room made for the length the headers announce, so the text never
// moves), its cipher blocks are deciphered in runs on helper threads (each run chained
// to the last cipher block of the run before, taken before that one is deciphered),
// and the parser's buffers are made ready on a thread of their own: at the last byte
// only the rest of the text and the parse are left. The plain text is the one the
// whole body gives (decodeBase64InPlace and decryptInPlace read alike). The body itself
// is left as it came, so that a reply this cannot serve (the key changed meanwhile, the
// body outgrew its room, a thread could not be had) is decoded whole, as any other.
class IncomingCipher
{
public:
    // Starts reading `text` (held alive while read), which has room for its capacity
    // and is filled by the network thread; none when no thread can be had or the key
    // cannot decipher.
    static std::shared_ptr<IncomingCipher> start(std::shared_ptr<const QByteArray> text, const QByteArray &key)
    {
        if (key.size() < DES_KEY_SIZE)
            return nullptr;
        std::shared_ptr<IncomingCipher> cipher(new IncomingCipher(std::move(text), key));
        if (!cipher->startThreads())
            return nullptr;
        return cipher;
    }
    ~IncomingCipher() { stop(); }

    // Network thread: the first `size` bytes of the text have come (never past its room).
    void fed(qsizetype size)
    {
        {
            std::lock_guard lock(m_mutex);
            m_fed = size;
        }
        m_changed.notify_all();
    }
    // Network thread: the text is whole at `size` bytes.
    void end(qsizetype size)
    {
        {
            std::lock_guard lock(m_mutex);
            m_fed = size;
            m_ended = true;
        }
        m_changed.notify_all();
    }
    // Stops the reading; the text may move or go after this.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_reader.joinable())
            m_reader.join();
        if (m_roomMaker.joinable())
            m_roomMaker.join();
    }
    bool fits(qsizetype size) const { return size <= m_capacity; }
    const QByteArray &key() const { return m_key; }

    // Once ended: waits for the decipher. The plain text and the parser's room, or none
    // when the text holds no cipher the body would give.
    std::optional<QByteArray> plainText(std::shared_ptr<ParsedJson::Room> *room)
    {
        if (m_reader.joinable())
            m_reader.join();
        if (m_roomMaker.joinable())
            m_roomMaker.join();
        if (m_failed || m_written == 0 || m_written % DES_BLOCK_SIZE != 0)
            return std::nullopt;
        QByteArray plain = std::move(m_plain);
        plain.truncate(m_written);
        if (!chopPadding(plain))
            return std::nullopt;
        *room = std::move(m_room);
        return plain;
    }

private:
    // The niceness of the threads that decode while the reply arrives.
    static constexpr int kNiceness = 5;
    // Cipher bytes handed to a helper at a time.
    static constexpr qsizetype kRun = 256 * 1024;

    struct Run
    {
        qsizetype from = 0;
        qsizetype length = 0;
        std::array<uint8_t, DES_BLOCK_SIZE> chain{};
    };

    IncomingCipher(std::shared_ptr<const QByteArray> text, const QByteArray &key)
        : m_holder(std::move(text)), m_text(m_holder->constData()), m_capacity(m_holder->capacity()), m_key(key)
    {
        des_set_key(&m_des, reinterpret_cast<const uint8_t *>(m_key.constData()));
        std::memcpy(m_chain.data(), kIv, DES_BLOCK_SIZE);
        // Base64 gives at most three bytes for four; the room past them is the parser's
        // padding.
        const qsizetype most = m_capacity / 4 * 3 + 3;
        m_plain.reserve(most + 64);
        m_plain.resize(most);
    }

    bool startThreads()
    {
        const ServerEngine::HelperThreadStarter start = helperThreadStarter.load();
        const int helpers = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4));
        try {
            for (int h = 0; h < helpers; ++h)
                m_helpers.push_back(start([this] {
                    yieldToWindow();
                    decipherRuns();
                }));
            m_reader = start([this] {
                yieldToWindow();
                read();
            });
            m_roomMaker = start([this] {
                yieldToWindow();
                m_room = ParsedJson::makeRoom(size_t(m_plain.size()));
            });
        } catch (const std::system_error &) {
            {
                std::lock_guard lock(m_mutex);
                m_stopped = true;
            }
            m_changed.notify_all();
            // The reader, once started, ends the helpers itself.
            if (m_reader.joinable())
                m_reader.join();
            else
                for (std::thread &helper : m_helpers)
                    helper.join();
            m_helpers.clear();
            return false;
        }
        return true;
    }

    // The calling thread gives way to the main thread where the processors are all busy:
    // the reply arrives while the window is drawn, and its frames come first.
    static void yieldToWindow()
    {
#ifdef __linux__
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kNiceness);
#endif
    }

    // The reader's thread: the text as it comes.
    void read()
    {
        char *out = m_plain.data();
        // The pages of the plain text are made the process's before the text comes:
        // most of a reply's bytes reach the network thread in a few large pieces, the last
        // of them with the last byte, and their decoding should not wait for faults then.
        for (qsizetype at = 0; at < m_plain.size(); at += 4096)
            out[at] = 0;
        Base64Reading base64;
        qsizetype read = 0;
        for (;;) {
            qsizetype fed;
            bool ended;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopped || m_ended || m_fed > read; });
                if (m_stopped)
                    break;
                fed = m_fed;
                ended = m_ended;
            }
            const qsizetype written = base64.read(m_text + read, fed - read, out + m_written);
            const qsizetype tail = written < 0 || !ended ? 0 : base64.end(out + m_written + written);
            if (written < 0 || tail < 0) {
                m_failed = true;
                break;
            }
            read = fed;
            m_written += written + tail;
            if (ended && m_written % DES_BLOCK_SIZE != 0) {
                m_failed = true;
                break;
            }
            while (m_written - m_handedOut >= kRun || (ended && m_written > m_handedOut))
                handOut(std::min(kRun, m_written - m_handedOut));
            if (ended)
                break;
        }
        {
            std::lock_guard lock(m_mutex);
            m_allHandedOut = true;
        }
        m_changed.notify_all();
        for (std::thread &helper : m_helpers)
            helper.join();
    }

    void handOut(qsizetype length)
    {
        Run run{m_handedOut, length, m_chain};
        // The next run's chain value, taken while the block is still cipher.
        std::memcpy(m_chain.data(), m_plain.constData() + m_handedOut + length - DES_BLOCK_SIZE, DES_BLOCK_SIZE);
        m_handedOut += length;
        {
            std::lock_guard lock(m_mutex);
            m_runs.push_back(run);
        }
        m_changed.notify_all();
    }

    // A helper's thread.
    void decipherRuns()
    {
        auto *data = reinterpret_cast<uint8_t *>(m_plain.data());
        for (;;) {
            Run run;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopped || !m_runs.empty() || m_allHandedOut; });
                if (m_stopped || m_runs.empty())
                    return;
                run = m_runs.front();
                m_runs.pop_front();
            }
            cbc_decrypt(&m_des, reinterpret_cast<nettle_cipher_func *>(des_decrypt), DES_BLOCK_SIZE, run.chain.data(),
                        size_t(run.length), data + run.from, data + run.from);
        }
    }

    const std::shared_ptr<const QByteArray> m_holder;
    const char *const m_text;
    const qsizetype m_capacity;
    const QByteArray m_key;
    des_ctx m_des;
    QByteArray m_plain;
    std::shared_ptr<ParsedJson::Room> m_room;
    // The reader's own.
    std::array<uint8_t, DES_BLOCK_SIZE> m_chain{};
    qsizetype m_handedOut = 0;
    // Written by the reader, read by the others once it has ended.
    qsizetype m_written = 0;
    bool m_failed = false;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    qsizetype m_fed = 0;
    bool m_ended = false;
    bool m_stopped = false;
    bool m_allHandedOut = false;
    std::deque<Run> m_runs;
    std::thread m_reader;
    std::thread m_roomMaker; // makes m_room
    std::vector<std::thread> m_helpers;
};

bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        // ASCII runs, eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const uint8_t c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

// A request body that can be read once only. Qt's HTTP layer sends a request again by
// itself when its connection closes before any reply (a kept-alive connection the
// server has just closed, or a server that read the request and went away), so one
// "sendMessage" could reach the server twice. Before it sends again it asks the body
// to start over; this one cannot, and the reply then fails (ContentReSendError) as a
// transport failure instead.
class OneTimeBody : public QIODevice
{
public:
    explicit OneTimeBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_bytes;
    qint64 m_read = 0;
};

} // namespace

// A thread of the engine's, and an object living on it that work is queued to. Started
// on first use, from any thread; ended with the engine or the application, whichever
// ends first, before the statics go. At its end, work still queued is dropped, the work
// under way is waited for, and the object (with what it holds) is deleted on the
// thread. Work given after that is dropped.
class ServerEngine::WorkThread
{
public:
    // `first`, when given, runs on the thread before any work, with the object.
    WorkThread(ServerEngine *engine, QString name, std::function<void(QObject *)> first = {})
        : m_engine(engine), m_name(std::move(name)), m_first(std::move(first))
    {
    }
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
        QMetaObject::invokeMethod(object, [object] { delete object; }, Qt::BlockingQueuedConnection);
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
                QObject::connect(app, &QObject::destroyed, m_engine, [this] { end(); }, Qt::DirectConnection);
        }
        return m_context;
    }

    ServerEngine *const m_engine;
    const QString m_name;
    const std::function<void(QObject *)> m_first;
    QMutex m_mutex; // over the three below
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    bool m_ended = false;
};

ServerEngine::ServerEngine(QObject *parent)
    : QObject(parent)
    , m_encoder(new QThreadPool(this))
    // The manager is the network thread's first work, and it goes with the thread.
    , m_networkThread(std::make_unique<WorkThread>(
          this, QStringLiteral("request-network"),
          [this](QObject *holder) { m_network = new QNetworkAccessManager(holder); }))
    , m_storeThread(std::make_unique<WorkThread>(this, QStringLiteral("reply-store")))
{
    m_encoder->setMaxThreadCount(1); // the requests go out in the order they were made
    m_encoder->setObjectName(QStringLiteral("request-encoder"));
    // Replies of megabytes pass through here, in blocks freed on several threads.
    Process::fixAllocatorThresholds();
}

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
    return encodeEnvelope(envelopeHead(command), params);
}

QJsonObject ServerEngine::envelopeHead(const QString &command) const
{
    DataEngine *hub = DataEngine::getInstance();
    QJsonObject head;
    head.insert(QStringLiteral("command_id"), command);
    head.insert(QStringLiteral("request_tick"), QString());
    head.insert(QStringLiteral("terminal_id"), hub->terminalId());
    head.insert(QStringLiteral("terminal_name"), hub->terminalName());
    head.insert(QStringLiteral("app_id"), hub->appId());
    head.insert(QStringLiteral("user_id"), hub->userId());
    head.insert(QStringLiteral("user_password"), hub->userPassword());
    head.insert(QStringLiteral("osName"), hub->osName());
    head.insert(QStringLiteral("osVersion"), hub->osVersion());
    return head;
}

std::optional<QString> ServerEngine::encodeEnvelope(const QJsonObject &head, const QVariantMap &params)
{
    QJsonObject envelope;
    envelope.insert(QStringLiteral("head"), head);
    envelope.insert(QStringLiteral("data"), QJsonObject::fromVariantMap(params));
    const QByteArray json = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    auto cipher = encryptBytes(json, DataEngine::getInstance()->envelopeKey().toUtf8());
    if (!cipher)
        return std::nullopt;
    return QString::fromLatin1(cipher->toBase64());
}

std::optional<QVariantMap> ServerEngine::decodeCmd(const QString &text)
{
    return decodeCmd(text.toLatin1());
}

std::optional<QVariantMap> ServerEngine::decodeCmd(const QByteArray &text)
{
    return decodeCmd(QByteArray(text));
}

std::optional<QVariantMap> ServerEngine::decodeCmd(QByteArray &&text)
{
    return decodeCmd(std::move(text), {}, nullptr);
}

std::optional<QVariantMap> ServerEngine::decodeCmd(QByteArray &&text, const std::vector<std::string_view> &keptPath,
                                                   ParsedJson::List *kept)
{
    if (kept)
        *kept = ParsedJson::List();
    // The text is turned into the cipher and the cipher into the plain text where they
    // stand: a reply of megabytes needs no second and third buffer of its size. The
    // plain text is parsed there too, its spare room serving as the parser's padding.
    QByteArray buffer = std::move(text);
    if (!decodeBase64InPlace(buffer))
        return std::nullopt;
    if (!decryptInPlace(buffer, DataEngine::getInstance()->envelopeKey().toUtf8()))
        return std::nullopt;
    return ParsedJson::readObject(buffer, keptPath, kept);
}

std::optional<QString> ServerEngine::encryptDES(const QString &plainText, const QString &key)
{
    auto cipher = encryptBytes(plainText.toUtf8(), key.toUtf8());
    if (!cipher)
        return std::nullopt;
    return QString::fromLatin1(cipher->toBase64());
}

std::optional<QString> ServerEngine::decryptDES(const QString &base64Text, const QString &key)
{
    auto cipher = dataWithBase64EncodedString(base64Text);
    if (!cipher)
        return std::nullopt;
    auto plain = decryptBytes(*cipher, key.toUtf8());
    if (!plain || !isValidUtf8(*plain))
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

std::optional<QByteArray> ServerEngine::dataWithBase64EncodedString(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return std::nullopt; // not ASCII
    return dataWithBase64EncodedString(text.toLatin1());
}

std::optional<QByteArray> ServerEngine::dataWithBase64EncodedString(const QByteArray &ascii)
{
    QByteArray buffer = ascii;
    if (!decodeBase64InPlace(buffer))
        return std::nullopt;
    return buffer;
}

bool ServerEngine::decodeBase64InPlace(QByteArray &buffer)
{
    if (buffer.isEmpty()) {
        buffer = QByteArray();
        return true;
    }
    char *data = buffer.data(); // detaches a shared buffer
    const qsizetype length = decodeBase64Lenient(data, buffer.size(), data);
    if (length < 0)
        return false;
    buffer.truncate(length);
    return true;
}

std::optional<QByteArray> ServerEngine::encryptBytes(const QByteArray &plain, const QByteArray &key)
{
    if (key.size() < DES_KEY_SIZE)
        return std::nullopt;
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const uint8_t *>(key.constData()));
    const int pad = DES_BLOCK_SIZE - int(plain.size() % DES_BLOCK_SIZE);
    QByteArray buffer = plain;
    buffer.append(QByteArray(pad, char(pad)));
    uint8_t iv[DES_BLOCK_SIZE];
    std::memcpy(iv, kIv, sizeof iv);
    auto *data = reinterpret_cast<uint8_t *>(buffer.data());
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(des_encrypt), DES_BLOCK_SIZE, iv,
                size_t(buffer.size()), data, data);
    return buffer;
}

std::optional<QByteArray> ServerEngine::decryptBytes(const QByteArray &cipher, const QByteArray &key)
{
    QByteArray plain = cipher;
    if (!decryptInPlace(plain, key))
        return std::nullopt;
    return plain;
}

bool ServerEngine::decryptInPlace(QByteArray &buffer, const QByteArray &key)
{
    if (key.size() < DES_KEY_SIZE || buffer.isEmpty() || buffer.size() % DES_BLOCK_SIZE != 0)
        return false;
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const uint8_t *>(key.constData()));
    auto *data = reinterpret_cast<uint8_t *>(buffer.data());
    // Each block of CBC is read with the cipher block before it, so a large text is
    // read in parts side by side, each part's first chain value taken before any part
    // is overwritten.
    const qsizetype blocks = buffer.size() / DES_BLOCK_SIZE;
    const int parts = blocks * DES_BLOCK_SIZE >= kParallelDecryptBytes
        ? int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4))
        : 1;
    std::vector<std::array<uint8_t, DES_BLOCK_SIZE>> chain(static_cast<size_t>(parts));
    std::vector<qsizetype> first(size_t(parts) + 1);
    for (int p = 0; p <= parts; ++p)
        first[size_t(p)] = blocks * p / parts;
    for (int p = 0; p < parts; ++p) {
        const uint8_t *before = p == 0 ? kIv : data + (first[size_t(p)] - 1) * DES_BLOCK_SIZE;
        std::memcpy(chain[size_t(p)].data(), before, DES_BLOCK_SIZE);
    }
    auto decryptPart = [&](int p) {
        uint8_t *start = data + first[size_t(p)] * DES_BLOCK_SIZE;
        const size_t length = size_t(first[size_t(p) + 1] - first[size_t(p)]) * DES_BLOCK_SIZE;
        cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(des_decrypt), DES_BLOCK_SIZE,
                    chain[size_t(p)].data(), length, start, start);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(parts)); // a started thread is never dropped by a failed allocation
    const HelperThreadStarter start = helperThreadStarter.load();
    for (int p = 1; p < parts; ++p) {
        try {
            helpers.push_back(start([&decryptPart, p] { decryptPart(p); }));
        } catch (const std::system_error &) {
            decryptPart(p); // no thread to be had: deciphered here
        }
    }
    decryptPart(0);
    for (std::thread &helper : helpers)
        helper.join();
    return chopPadding(buffer);
}

void ServerEngine::setHelperThreadStarter(HelperThreadStarter starter)
{
    helperThreadStarter.store(starter ? starter : &startHelperThread);
}

QByteArray ServerEngine::formBody(const QString &envelope)
{
    // Every "+", "/" and "=" is escaped: a form decoder would turn a bare "+" into a blank.
    return QByteArrayLiteral("string=") + QUrl::toPercentEncoding(envelope);
}

// ---- request road --------------------------------------------------------------

QVariant ServerEngine::serverCall(const QString &command, const QVariantMap &params, ReplyCallback callback)
{
    return serverCall(command, params, std::move(callback), false);
}

QVariant ServerEngine::serverCall(const QString &command, const QVariantMap &params, ReplyCallback callback,
                                  bool needCache)
{
    post(command, params, std::move(callback), needCache);
    return readDataFromCache(command, params);
}

void ServerEngine::sendAside(const QString &command, const QVariantMap &params)
{
    const QJsonObject head = envelopeHead(command);
    const SessionStamp session = DataEngine::getInstance()->currentSession();
    m_encoder->start([this, command, params, head, session] {
        const QString text = encodeEnvelope(head, params).value_or(QString());
        m_networkThread->run(
            [this, command, params, text, session] { startPost(command, params, text, session, nullptr, false); });
    });
}

void ServerEngine::post(const QString &command, const QVariantMap &params, ReplyCallback callback, bool needCache)
{
    const std::optional<QString> envelope = encodeCmd(command, params);
    QString text = envelope.value_or(QString());
    // The session the request is made in, taken on the calling thread.
    const SessionStamp session = DataEngine::getInstance()->currentSession();
    // The transfer belongs to the network thread; the decoding, the hook and the callback
    // to this object's thread and its store thread.
    m_networkThread->run([this, command, params, text, session, callback = std::move(callback), needCache]() mutable {
        startPost(command, params, text, session, std::move(callback), needCache);
    });
}

QNetworkAccessManager *ServerEngine::networkManager()
{
    QObject *context = m_networkThread->context();
    if (!context)
        return nullptr;
    if (QThread::currentThread() == context->thread())
        return m_network;
    QNetworkAccessManager *manager = nullptr;
    QMetaObject::invokeMethod(context, [this, &manager] { manager = m_network; }, Qt::BlockingQueuedConnection);
    return manager;
}

struct ServerEngine::PendingReply
{
    QString command;
    QVariantMap params;
    SessionStamp session;
    ReplyCallback callback;
    bool needCache = false;
    bool transportFailed = false;
    QByteArray body;
    qsizetype bodySize = 0;
    std::optional<QVariantMap> envelope;
    ParsedJson::List keptRows; // of the envelope, left in the parsed reply
    std::shared_ptr<IncomingCipher> cipher; // the body deciphered as it came, if it was
    bool success = false;
    bool hookSuccess = false;
    int code = 0;
    std::optional<QString> desc;
    QVariant data;
    QString refusal;
};

void ServerEngine::startPost(const QString &command, const QVariantMap &params, const QString &envelope,
    const SessionStamp &session, ReplyCallback callback, bool needCache)
{
    const QUrl url(baseUrl() + serverUri());
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    request.setTransferTimeout(transferTimeout());
    // The body goes out once: read from a device that cannot start over, with no copy
    // kept by Qt (which would let it send the request again by itself).
    const QByteArray body = formBody(envelope);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *once = new OneTimeBody(body);
    QNetworkReply *reply = m_network->post(request, once);
    once->setParent(reply);
    const qint64 limit = replySizeLimit();
    limitReplyBody(reply, limit);
    // The body is taken in as it arrives, into room made for the length the headers
    // announce: at the last byte it is whole, with no copy of megabytes left to make. A
    // large one is deciphered as it comes (IncomingCipher) while it fits that room.
    auto arrived = std::make_shared<QByteArray>();
    auto cipher = std::make_shared<std::shared_ptr<IncomingCipher>>();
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
            *cipher = IncomingCipher::start(arrived, DataEngine::getInstance()->envelopeKey().toUtf8());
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
            [this, reply, command, params, session, callback, needCache, arrived, cipher, limit, stopDeciphering] {
        reply->deleteLater();
        auto pending = std::make_shared<PendingReply>();
        pending->command = command;
        pending->params = params;
        pending->session = session;
        pending->callback = callback;
        pending->needCache = needCache;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A reply that stalls or breaks off after its headers carries a 2xx status
        // and half a body: the transport error decides, not the status alone.
        const bool tooLarge = bodyTooLarge(reply) || arrived->size() + reply->bytesAvailable() > limit;
        if (reply->error() != QNetworkReply::NoError || tooLarge || status < 200 || status > 299) {
            QString error = reply->errorString();
            if (tooLarge)
                error = QStringLiteral("reply larger than %1 bytes").arg(replySizeLimit());
            else if (status && (status < 200 || status > 299))
                error = QStringLiteral("HTTP %1").arg(status);
            qCWarning(lcServer).noquote() << QStringLiteral("[HTTPClient Error]: %1").arg(error);
            pending->transportFailed = true;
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
        QMetaObject::invokeMethod(this, [this, pending] { enqueue(pending); }, Qt::QueuedConnection);
    });
}


ServerEngine::~ServerEngine()
{
    m_encoder->waitForDone();
    m_networkThread->end();
    m_storeThread->end();
}

void ServerEngine::enqueue(const std::shared_ptr<PendingReply> &reply)
{
    m_waiting.append(reply);
    takeNextReply();
}

void ServerEngine::takeNextReply()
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
            if (const std::shared_ptr<IncomingCipher> cipher = std::exchange(reply->cipher, nullptr)) {
                // Deciphered as it came, with the key of now.
                if (cipher->key() == DataEngine::getInstance()->envelopeKey().toUtf8()) {
                    std::shared_ptr<ParsedJson::Room> room;
                    std::optional<QByteArray> plain = cipher->plainText(&room);
                    reply->envelope = plain ? ParsedJson::readObject(*plain, keptPath, &reply->keptRows, room)
                                            : std::nullopt;
                    if (!reply->needCache)
                        reply->body = QByteArray();
                    return;
                }
            }
            if (reply->needCache)
                reply->envelope = decodeCmd(QByteArray(reply->body), keptPath, &reply->keptRows);
            else
                reply->envelope = decodeCmd(std::move(reply->body), keptPath, &reply->keptRows);
        },
        [this, reply] { hookReply(reply); });
}

void ServerEngine::hookReply(const std::shared_ptr<PendingReply> &reply)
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
        reply->hookSuccess, reply->envelope, reply->session, &reply->refusal, reply->keptRows);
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

void ServerEngine::deliverReply(const std::shared_ptr<PendingReply> &reply)
{
    // What the reply held goes with this call, not when the last copy of the handle does.
    PendingReply done = std::move(*reply);
    *reply = PendingReply();
    // The next reply may start from here on (from the event loop, so that a long run
    // of replies never nests calls), also while the callback below waits for something.
    m_replyUnderWay = false;
    if (!m_waiting.isEmpty())
        QMetaObject::invokeMethod(this, [this] { takeNextReply(); }, Qt::QueuedConnection);
    if (done.transportFailed) {
        if (done.callback)
            done.callback(false, -1, QStringLiteral("连接失败"), QVariant(), done.params);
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
        writeDataToCache(done.command, done.params, QString::fromLatin1(done.body));
    // What a large reply carried was made on the store thread and is let go there: a
    // list of thousands of maps (a whole directory reloaded) takes a while to free,
    // which the window need not wait for. That starts a moment after the callback, once
    // the screens it opened have been drawn: freeing interrupts every thread of the
    // process (and the allocator holds a lock the main thread may wait for), which
    // would hold those first frames back.
    if (done.bodySize >= kLargeReplyBytes) {
        auto held = std::make_shared<std::pair<QVariant, QByteArray>>(std::move(done.data), std::move(done.body));
        QTimer::singleShot(kLetGoAfterMs, this, [this, held]() mutable {
            runOnStoreThread([held = std::move(held)]() mutable { held.reset(); }, {});
        });
    }
}

void ServerEngine::runOnStoreThread(std::function<void()> work, std::function<void()> then)
{
    QPointer<ServerEngine> self(this);
    m_storeThread->run([self, work = std::move(work), then = std::move(then)]() mutable {
        work();
        if (self && then)
            QMetaObject::invokeMethod(self.data(), std::move(then), Qt::QueuedConnection);
        // What the work captured (a parsed reply of megabytes) is let go on this
        // thread, while the main thread goes on with what follows the work.
        work = nullptr;
    });
}

// ---- reply cache ---------------------------------------------------------------

QString ServerEngine::getMD5FromRequest(const QString &command, const QVariantMap &params)
{
    // Compact JSON with sorted keys, so equal dictionaries name one file.
    const QString json = QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(params)).toJson(QJsonDocument::Compact));
    return StringPlugins::md5Hash(QStringLiteral("%1:%2").arg(command, json));
}

QVariant ServerEngine::readDataFromCache(const QString &command, const QVariantMap &params)
{
    const QString path = DataEngine::getInstance()->cachePath() + getMD5FromRequest(command, params);
    const std::optional<QString> text = StorageEngine::readFile(path);
    if (!text)
        return QVariant();
    const std::optional<QVariantMap> envelope = decodeCmd(*text);
    if (!envelope)
        return QVariant();
    return envelope->value(QStringLiteral("data"));
}

bool ServerEngine::writeDataToCache(const QString &command, const QVariantMap &params, const QString &content)
{
    const QString path = DataEngine::getInstance()->cachePath() + getMD5FromRequest(command, params);
    return StorageEngine::writeFile(path, content);
}

bool ServerEngine::removeRequestCache(const QString &command, const QVariantMap &params)
{
    const QString path = DataEngine::getInstance()->cachePath() + getMD5FromRequest(command, params);
    return StorageEngine::removeFile(path);
}
