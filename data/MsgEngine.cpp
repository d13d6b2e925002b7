#include "data/MsgEngine.h"

#include "base/Clock.h"
#include "data/DataEngine.h"
#include "data/MessageDispatch.h"
#include "data/ServerEngine.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageIntake.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcPush, "xingyuan.push")

namespace {
// A dropped connection is tried again after this long.
constexpr int kReconnectDelayMs = 5000;
// Refused or failed connects back off by doubling up to this, so a broker that
// keeps refusing is not hammered.
constexpr int kMaxReconnectDelayMs = 60 * 1000;
// A connect without the broker's answer after this long counts as failed; long
// enough for a slow mobile handshake, short of the 60 s keep-alive.
constexpr int kConnectTimeoutMs = 30000;
// The broker ends a connection silent for one and a half of these; the client pings
// after one without traffic.
constexpr int kKeepAliveSeconds = 60;
// Longest client id (and topic) that the server uses.
constexpr int kClientIdLength = 20;
// The two clocks behind the time spent suspended are read one after the other: readings
// less than this apart are no sleep (a real one lasts seconds).
constexpr qint64 kSleepToleranceMs = 1000;
// A connection the broker ends before it has lasted this many keep-alives has not shown
// that it holds: its end counts as a failed connect.
constexpr int kSteadyKeepAlives = 2;
}

MsgEngine::MsgEngine(QObject *parent)
    : QObject(parent)
    , m_reconnectDelayMs(kReconnectDelayMs)
    , m_maxReconnectDelayMs(kMaxReconnectDelayMs)
    , m_connectTimeoutMs(kConnectTimeoutMs)
    , m_keepAliveSeconds(kKeepAliveSeconds)
{
}

MsgEngine::~MsgEngine()
{
    shutdown();
}

QString MsgEngine::msgServerName() const
{
    QMutexLocker lock(&m_mutex);
    return m_msgServerName;
}

void MsgEngine::setMsgServerName(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_msgServerName = name;
}

QString MsgEngine::msgServerPort() const
{
    QMutexLocker lock(&m_mutex);
    return m_msgServerPort;
}

void MsgEngine::setMsgServerPort(const QString &port)
{
    QMutexLocker lock(&m_mutex);
    m_msgServerPort = port;
}

QString MsgEngine::geMessageClientID()
{
    const QString id = QStringLiteral("tzm_") + DataEngine::getInstance()->userId();
    return id.left(kClientIdLength);
}

void MsgEngine::setMqttState(int state)
{
    if (m_state.exchange(state) != state)
        emit mqttStateChanged(state);
}

void MsgEngine::setReconnectDelay(int ms) { m_reconnectDelayMs = ms; }
void MsgEngine::setMaxReconnectDelay(int ms) { m_maxReconnectDelayMs = ms; }
void MsgEngine::setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
void MsgEngine::setKeepAlive(int seconds) { m_keepAliveSeconds = seconds; }

// ---- connection ------------------------------------------------------------------

void MsgEngine::ensureThread()
{
    QMutexLocker lock(&m_mutex);
    if (m_thread)
        return;
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("push"));
    m_context = new QObject();
    m_retryTimer = new QTimer(m_context);
    m_retryTimer->setSingleShot(true);
    m_connectTimer = new QTimer(m_context);
    m_connectTimer->setSingleShot(true);
    m_decoders = new QThreadPool(m_context);
    m_decoders->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    m_decoders->setExpiryTimeout(-1);
    QObject::connect(m_retryTimer, &QTimer::timeout, m_context, [this] {
        // Unless a reconnect or disconnect came since the retry was set.
        connectAnew(geMessageClientID(), DataEngine::getInstance()->currentSignIn(), m_retryGeneration);
    });
    QObject::connect(m_connectTimer, &QTimer::timeout, m_context, [this] { onConnectTimeout(); });
    m_failureDelayMs = m_reconnectDelayMs;
    m_context->moveToThread(m_thread); // with its timers
    m_thread->start();
    if (QCoreApplication::instance()) {
        // The push thread ends before the application object does.
        qAddPostRoutine([] { DataEngine::getInstance()->msgEngine()->shutdown(); });
    }
}

void MsgEngine::shutdown()
{
    QThread *thread = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        thread = m_thread;
        m_thread = nullptr;
    }
    if (!thread)
        return;
    ++m_generation;
    QMetaObject::invokeMethod(
        m_context, [this] {
            dropClient();
            delete m_context; // with the decoding threads, once they are done
            m_context = nullptr;
            m_decoders = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

quint64 MsgEngine::beginGeneration(int state, std::optional<quint64> onlyFrom)
{
    quint64 generation = 0;
    int before = state;
    {
        QMutexLocker lock(&m_generationMutex);
        if (onlyFrom && *onlyFrom != m_generation.load())
            return 0;
        generation = ++m_generation;
        before = m_state.exchange(state);
    }
    if (before != state)
        emit mqttStateChanged(state);
    return generation;
}

void MsgEngine::setStateOf(quint64 generation, int state)
{
    int before = state;
    {
        QMutexLocker lock(&m_generationMutex);
        if (generation != m_generation.load())
            return;
        before = m_state.exchange(state);
    }
    if (before != state)
        emit mqttStateChanged(state);
}

void MsgEngine::waitForQueuedWork()
{
    ensureThread();
    if (QThread::currentThread() == m_context->thread())
        return;
    QMetaObject::invokeMethod(m_context, [] {}, Qt::BlockingQueuedConnection);
}

void MsgEngine::reconnect()
{
    // The client serves the sign-in of now: its topic is this user's.
    connectAnew(geMessageClientID(), DataEngine::getInstance()->currentSignIn(), std::nullopt);
}

void MsgEngine::connectAnew(const QString &clientId, const SignInStamp &signIn, std::optional<quint64> onlyFrom)
{
    const quint64 generation = beginGeneration(Connecting, onlyFrom);
    if (!generation)
        return;
    qCInfo(lcPush) << "MQ is reconnecting>>>>>>>>";
    ensureThread();
    // Always queued: the old client may be the one whose callback is running now.
    QMetaObject::invokeMethod(
        m_context, [this, generation, clientId, signIn] { startClient(generation, clientId, signIn); },
        Qt::QueuedConnection);
}

void MsgEngine::reconnectUnlessHealthy()
{
    ensureThread();
    const quint64 asked = m_generation.load();
    const SignInStamp signIn = DataEngine::getInstance()->currentSignIn();
    const QString clientId = geMessageClientID();
    // On the push thread, where the client's state changes: a drop being taken in there
    // is over before this looks, or comes after it and schedules its own retry.
    QMetaObject::invokeMethod(
        m_context, [this, asked, clientId, signIn] {
            if (const char *why = whyUnhealthy(clientId, signIn)) {
                qCInfo(lcPush) << "MQ connects anew:" << why;
                connectAnew(clientId, signIn, asked);
            } else {
                qCInfo(lcPush) << "MQ is connected and subscribed: left as it is";
            }
        },
        Qt::QueuedConnection);
}

const char *MsgEngine::whyUnhealthy(const QString &clientId, const SignInStamp &signIn) const
{
    if (!m_client || m_clientGeneration != m_generation.load())
        return "no client";
    if (m_state.load() != Connected)
        return "not connected";
    if (!m_clientSubscribed)
        return "not subscribed yet";
    if (m_client->clientId() != clientId || m_clientSignIn != signIn)
        return "the client serves another sign-in";
    if (m_clientNetworkChanges != m_networkChanges.load())
        return "the network changed since it connected";
    if (std::abs(Clock::suspendedMs() - m_clientSuspendedMs) >= kSleepToleranceMs)
        return "the machine slept since it connected";
    return nullptr;
}

void MsgEngine::networkChanged()
{
    ++m_networkChanges;
}

void MsgEngine::disconnect()
{
    beginGeneration(NotConnected);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_thread)
            return;
    }
    QMetaObject::invokeMethod(
        m_context, [this] {
            m_retryTimer->stop();
            m_connectTimer->stop();
            dropClient();
            m_failureDelayMs = m_reconnectDelayMs;
            m_shortLivedToldFor = SignInStamp();
        },
        Qt::QueuedConnection);
}

void MsgEngine::startClient(quint64 generation, const QString &clientId, const SignInStamp &signIn)
{
    if (generation != m_generation.load())
        return; // a later reconnect or a disconnect came in between
    m_retryTimer->stop();
    dropClient();
    bool portOk = false;
    const quint16 port = msgServerPort().toUShort(&portOk);
    m_client = new MqttClient(clientId, m_context);
    m_client->setHost(msgServerName());
    m_client->setPort(portOk ? port : 0);
    m_client->setKeepAlive(quint16(m_keepAliveSeconds.load()));
    m_client->setDelegate(this);
    m_clientGeneration = generation;
    m_clientSignIn = signIn;
    m_clientNetworkChanges = m_networkChanges.load();
    m_clientSuspendedMs = Clock::suspendedMs();
    if (!m_client->connectToBroker()) {
        // A connect that cannot even start is a failed connect: try again later.
        dropClient();
        setMqttState(NotConnected);
        scheduleRetry(nextFailureDelay());
        return;
    }
    m_connectTimer->start(m_connectTimeoutMs);
}

void MsgEngine::dropClient()
{
    if (!m_client)
        return;
    m_client->disconnectFromBroker();
    m_client->deleteLater(); // never inside its own loop step
    m_client = nullptr;
    m_clientSubscribed = false;
    // The next sign-in's file may be another: its sync thread is made for it.
    m_syncAside.reset();
    // Nothing of them was acknowledged: the server hands them back at the next check-in,
    // at the latest the one that catches up once the next client has subscribed.
    m_inbox.clear();
}

bool MsgEngine::isCurrent(MqttClient *client) const
{
    return client && client == m_client && m_clientGeneration == m_generation.load();
}

void MsgEngine::scheduleRetry(int delayMs)
{
    m_retryGeneration = m_generation.load();
    m_retryTimer->start(delayMs);
}

int MsgEngine::nextFailureDelay()
{
    const int delay = m_failureDelayMs;
    m_failureDelayMs = std::min(m_failureDelayMs * 2, m_maxReconnectDelayMs.load());
    return delay;
}

void MsgEngine::onConnectTimeout()
{
    if (!m_client || m_clientGeneration != m_generation.load() || mqttState() != Connecting)
        return;
    // A connect that never completes is not left hanging in "connecting".
    qCWarning(lcPush) << "MQ connect got no answer; trying again later";
    dropClient();
    setMqttState(NotConnected);
    scheduleRetry(nextFailureDelay());
}

void MsgEngine::didConnect(MqttClient *client, int code)
{
    if (!isCurrent(client))
        return;
    m_connectTimer->stop();
    if (code != 0) {
        // A refusal is not a connection: back off and try again.
        qCWarning(lcPush) << "MQ connect refused by the broker, code" << code;
        setMqttState(NotConnected);
        scheduleRetry(nextFailureDelay());
        return;
    }
    // The back-off goes on until a connection has lasted (see didDisconnect).
    m_clientConnectedMs = Clock::steadyMs() + Clock::suspendedMs(); // a sleep counts
    setStateOf(m_clientGeneration, Connected);
    qCInfo(lcPush).noquote() << "MQ is didConnected<<<<<<<<" << client->clientId();
    client->subscribe(client->clientId(), 0);
    // This thread's connection to the user's store is opened (the file and its tables
    // made, for a new user) now rather than when the first payload is waiting for it;
    // queued, so that the subscription goes out first.
    QMetaObject::invokeMethod(
        m_context, [this, client] {
            const SignInStamp now = DataEngine::getInstance()->currentSignIn();
            if (isCurrent(client) && !now.userId.isEmpty() && now == m_clientSignIn)
                MessageIntake::prepareIntake();
        },
        Qt::QueuedConnection);
}

void MsgEngine::didDisconnect(MqttClient *client)
{
    qCInfo(lcPush) << "MQ is didDisconnect....NONONO!!!...";
    if (!isCurrent(client))
        return;
    m_connectTimer->stop();
    int state = Connected;
    if (m_state.compare_exchange_strong(state, NotConnected)) {
        emit mqttStateChanged(NotConnected);
        const qint64 lastedMs = Clock::steadyMs() + Clock::suspendedMs() - m_clientConnectedMs;
        if (lastedMs >= qint64(kSteadyKeepAlives) * m_keepAliveSeconds.load() * 1000) {
            m_failureDelayMs = m_reconnectDelayMs;
            scheduleRetry(m_reconnectDelayMs);
            return;
        }
        // Ended again right after it was made: as the broker does when another client
        // takes the same client id, the user signed in in another place. Connecting again
        // at once would take it back and start the same again there, so this counts as a
        // failed connect: each wait is longer, up to the longest.
        if (m_shortLivedToldFor != m_clientSignIn) {
            m_shortLivedToldFor = m_clientSignIn;
            qCWarning(lcPush).noquote()
                << QStringLiteral("MQ the broker ended the connection %1 s after it was made, as it does when "
                                  "another client takes the client id %2 (the user signed in in another place): "
                                  "each such end now waits longer before connecting again, up to %3 s; said once")
                       .arg(lastedMs / 1000)
                       .arg(client->clientId())
                       .arg(m_maxReconnectDelayMs.load() / 1000);
        }
        scheduleRetry(nextFailureDelay());
        return;
    }
    state = Connecting;
    if (m_state.compare_exchange_strong(state, NotConnected)) {
        // The connect never came about (no broker, connection refused).
        emit mqttStateChanged(NotConnected);
        scheduleRetry(nextFailureDelay());
    }
}

void MsgEngine::didReceiveMessage(MqttClient *client, const QString &topic, const QByteArray &payload)
{
    if (!isCurrent(client))
        return;
    if (m_state.load() != Connected) // as a rule it is: no lock for each message
        setStateOf(m_clientGeneration, Connected);
    if (payload.isEmpty())
        return;
    if (topic != client->clientId()) {
        // Only the user's own topic carries the user's messages.
        qCWarning(lcPush) << "ignored a message on a topic that is not the user's";
        return;
    }
    m_inbox.append(payload);
}

void MsgEngine::didReadMessages(MqttClient *client)
{
    if (!isCurrent(client) || m_inbox.isEmpty())
        return;
    const QList<QByteArray> payloads = std::exchange(m_inbox, {});
    // The batch keeps the sign-in from here on. Payloads of the user's topic that
    // arrive once the sign-in has changed (a sign-out whose disconnect is still on its
    // way) would be stored in another user's file and acknowledged in their name:
    // they are left for that user's next check-in instead.
    DataEngine::RecordBatch batch;
    const SignInStamp now = DataEngine::getInstance()->currentSignIn();
    // Both: a change of user is seen before its generation moves on, or the other way round.
    if (now != m_clientSignIn) {
        qCInfo(lcPush) << "push payloads of an earlier sign-in left unacknowledged:" << payloads.size();
        return;
    }
    recvMqttMessages(payloads);
}

void MsgEngine::didSubscribe(MqttClient *client, int, const QList<int> &grantedQos)
{
    if (!isCurrent(client))
        return;
    // A granted QoS past 2 (0x80) is the broker's refusal: nothing comes on the topic.
    if (grantedQos.isEmpty() || grantedQos.first() > 2) {
        qCWarning(lcPush) << "MQ subscription refused by the broker";
        return;
    }
    m_clientSubscribed = true;
    qCInfo(lcPush).noquote() << "MQ is subscribed" << client->clientId();
    emit subscribed(m_clientSignIn.userId, m_clientSignIn.generation);
}

// ---- intake ----------------------------------------------------------------------

QVariantList MsgEngine::recordsOf(const QByteArray &payload)
{
    const std::optional<QVariantMap> envelope = ServerEngine::decodeCmd(payload);
    if (!envelope)
        return {};
    return envelope->value(QStringLiteral("data")).toMap().value(QStringLiteral("RECORDS")).toList();
}

void MsgEngine::recvMqttMessage(const QByteArray &payload)
{
    recvMqttMessages({payload});
}

void MsgEngine::recvMqttMessages(const QList<QByteArray> &payloads)
{
    for (qsizetype i = 0; i < payloads.size(); ++i)
        qCInfo(lcPush) << "real time mqtt arrive--->>>>>>";
    // Deciphering is the costly part of a payload that needs no store: payloads read
    // together are decoded side by side, and each is taken in as soon as it is ready
    // while the later ones are still being decoded. This thread decodes too while it
    // waits for the next payload. Their records are read ahead there too (all that needs
    // no store), for the user this thread takes them in for.
    const qsizetype count = payloads.size();
    const QString userId = DataEngine::getInstance()->userId();
    using Records = QList<MessageIntake::Incoming>;
    std::vector<std::optional<Records>> lists(static_cast<size_t>(count));
    std::mutex mutex;
    std::condition_variable decoded;
    std::atomic<qsizetype> next{0};
    const auto decodeOne = [&]() -> bool {
        const qsizetype i = next++;
        if (i >= count)
            return false;
        Records records = MessageIntake::readIncoming(recordsOf(payloads.at(i)), userId);
        MessageDispatch::readAhead(records);
        {
            std::lock_guard lock(mutex);
            lists[size_t(i)] = std::move(records);
        }
        decoded.notify_all();
        return true;
    };
    // The helpers are the engine's decoding threads, started once and kept asleep
    // between wakes: making threads anew for each wake held up the first payload.
    const int helpers = int(std::min<qsizetype>(count - 1, m_decoders ? m_decoders->maxThreadCount() : 0));
    int running = 0; // helpers not yet done, under the mutex
    std::condition_variable helperDone;
    for (int h = 0; h < helpers; ++h) {
        {
            std::lock_guard lock(mutex);
            ++running;
        }
        const bool started = m_decoders->tryStart([&] {
            while (decodeOne()) {
            }
            std::lock_guard lock(mutex);
            --running;
            helperDone.notify_all();
        });
        if (!started) {
            // No thread to be had: this one decodes the rest.
            std::lock_guard lock(mutex);
            --running;
            break;
        }
    }
    // A list taken in is let go on a decoding thread, where its records were made: this
    // one holds the last reference of the list before the one it asks for now.
    Records taken;
    const auto letGo = [this](Records &records) {
        if (m_decoders && !records.isEmpty())
            m_decoders->start([records = std::exchange(records, {})] {});
        records = {};
    };
    const auto listAt = [&](qsizetype i) {
        letGo(taken);
        std::unique_lock lock(mutex);
        while (!lists[size_t(i)]) {
            // A payload further on is left to the helpers: this thread decodes only the
            // one it waits for, when no helper has begun it.
            lock.unlock();
            const bool decodedOne = next.load() <= i && decodeOne();
            lock.lock();
            if (!decodedOne)
                decoded.wait(lock, [&] { return lists[size_t(i)].has_value(); });
        }
        taken = std::exchange(lists[size_t(i)], std::nullopt).value_or(Records());
        return taken;
    };
    // Payloads read together have their commits synced aside, on a thread kept from one
    // wake to the next: starting it and opening its connection anew held up each busy wake.
    // (On the push thread only; a call from elsewhere makes its own for the call.)
    IntakeSyncAside *syncAside = nullptr;
    if (count > 1 && m_context && QThread::currentThread() == m_context->thread()) {
        if (!m_syncAside || !m_syncAside->servesThisThread())
            m_syncAside = std::make_unique<IntakeSyncAside>();
        syncAside = m_syncAside.get();
    }
    const QList<RecordIntake::ListTaken> results = DataEngine::getInstance()->takeInRecordLists(
        count, listAt, "mqtt info jiexi err=%1", false, syncAside);
    letGo(taken);
    {
        std::unique_lock lock(mutex);
        helperDone.wait(lock, [&] { return running == 0; });
    }
    for (const RecordIntake::ListTaken &result : results)
        emit payloadTaken(result.receipts);
}
