#include "data/MqttClient.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <mosquitto.h>

#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcPush)

namespace {
// Read steps in one wake at most, so the thread's other work is not held up long.
constexpr int kMaxStepsPerWake = 64;

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}
}

MqttClient::MqttClient(const QString &clientId, QObject *parent) : QObject(parent), m_clientId(clientId)
{
    initLibrary();
    m_mosq = mosquitto_new(m_clientId.toUtf8().constData(), true, this);
    if (!m_mosq) {
        qCWarning(lcPush) << "could not create the MQTT client";
        return;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V31);
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(m_mosq, &MqttClient::onMessage);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    mosquitto_subscribe_callback_set(m_mosq, &MqttClient::onSubscribe);
    mosquitto_unsubscribe_callback_set(m_mosq, &MqttClient::onUnsubscribe);
    mosquitto_username_pw_set(m_mosq, nullptr, nullptr);
    m_keepAliveTimer = new QTimer(this);
    m_keepAliveTimer->setSingleShot(true);
    // Due to the millisecond: a ping that goes out late could cost the connection.
    m_keepAliveTimer->setTimerType(Qt::PreciseTimer);
    connect(m_keepAliveTimer, &QTimer::timeout, this, &MqttClient::keepAliveDue);
}

MqttClient::~MqttClient()
{
    disconnectFromBroker();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

bool MqttClient::connectToBroker()
{
    if (!m_mosq)
        return false;
    // The TCP connect does not block the thread. The CONNECT waits in the library
    // until the socket is connected, which the socket's room for output shows.
    const int rc = mosquitto_connect_async(m_mosq, m_host.toLatin1().constData(), m_port, m_keepAlive);
    if (rc != MOSQ_ERR_SUCCESS) {
        qCWarning(lcPush).noquote() << "MQ connect failed to start:" << mosquitto_strerror(rc);
        return false;
    }
    m_running = true;
    wroteOutput();
    watchSocket();
    return true;
}

void MqttClient::disconnectFromBroker()
{
    m_delegate = nullptr;
    m_running = false;
    unwatchSocket();
    if (m_keepAliveTimer)
        m_keepAliveTimer->stop();
    if (m_mosq)
        mosquitto_disconnect(m_mosq);
}

bool MqttClient::subscribe(const QString &topic, int qos)
{
    if (!m_mosq)
        return false;
    // Written at once, or queued when asked inside a callback; either way the
    // output is seen to before the thread sleeps again.
    const bool ok = mosquitto_subscribe(m_mosq, nullptr, topic.toUtf8().constData(), qos) == MOSQ_ERR_SUCCESS;
    wroteOutput();
    watchSocket();
    return ok;
}

void MqttClient::readReady()
{
    const int before = m_messagesRead;
    for (int step = 0; step < kMaxStepsPerWake; ++step) {
        const int read = m_messagesRead;
        const int rc = mosquitto_loop_read(m_mosq, 1);
        if (rc != MOSQ_ERR_SUCCESS || m_messagesRead == read || !m_delegate)
            break;
    }
    // What the callbacks queued (the subscription, once the connect is accepted)
    // goes out before the intake of the messages.
    flushOutput();
    if (m_messagesRead != before && m_delegate)
        m_delegate->didReadMessages(this);
}

void MqttClient::writeReady()
{
    flushOutput();
}

void MqttClient::keepAliveDue()
{
    // A ping when nothing went out for the keep-alive; the end of the connection
    // when the last ping got no answer in that time.
    mosquitto_loop_misc(m_mosq);
    wroteOutput();
    flushOutput();
}

// Writes what waits in the library now; the rest waits for room on the socket.
void MqttClient::flushOutput()
{
    if (m_running && mosquitto_socket(m_mosq) >= 0 && mosquitto_want_write(m_mosq)) {
        mosquitto_loop_write(m_mosq, 1);
        wroteOutput();
    }
    watchSocket();
}

// The library pings when nothing went out for the keep-alive, counting from its last
// write; every write happens inside one of the calls above, so the time after such a
// call is never earlier than the library's own. (Messages come in at QoS 0, so reading
// writes nothing: the subscription grants no more.)
void MqttClient::wroteOutput()
{
    if (m_running && m_keepAlive > 0)
        m_keepAliveTimer->start(m_keepAlive * 1000);
}

// After every call into the library: a (re)connect brings a new socket and the end of
// a connection closes it, so the notifiers follow the library's socket; the write
// notifier is on only while output waits.
void MqttClient::watchSocket()
{
    const int socket = m_running ? mosquitto_socket(m_mosq) : -1;
    if (socket != m_socket) {
        unwatchSocket();
        m_socket = socket;
        if (socket >= 0) {
            m_readNotifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
            connect(m_readNotifier, &QSocketNotifier::activated, this, &MqttClient::readReady);
            m_writeNotifier = new QSocketNotifier(socket, QSocketNotifier::Write, this);
            connect(m_writeNotifier, &QSocketNotifier::activated, this, &MqttClient::writeReady);
        }
    }
    if (m_socket < 0)
        m_keepAliveTimer->stop(); // the connection is over; a new client takes its place
    else
        m_writeNotifier->setEnabled(mosquitto_want_write(m_mosq));
}

void MqttClient::unwatchSocket()
{
    // Off at once (the library may close the socket next), gone once the running
    // activation, if any, has returned.
    for (QSocketNotifier *notifier : {m_readNotifier, m_writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    m_socket = -1;
}

void MqttClient::onConnect(mosquitto *, void *self, int code)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_delegate)
        client->m_delegate->didConnect(client, code);
}

void MqttClient::onDisconnect(mosquitto *, void *self, int)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_delegate)
        client->m_delegate->didDisconnect(client);
}

void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    if (!client->m_delegate || !message)
        return;
    const QString topic = QString::fromUtf8(message->topic ? message->topic : "");
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    ++client->m_messagesRead;
    client->m_delegate->didReceiveMessage(client, topic, payload);
}

void MqttClient::onPublish(mosquitto *, void *self, int mid)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_delegate)
        client->m_delegate->didPublish(client, mid);
}

void MqttClient::onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted)
{
    auto *client = static_cast<MqttClient *>(self);
    if (!client->m_delegate)
        return;
    QList<int> qos;
    for (int i = 0; i < count; ++i)
        qos.append(granted[i]);
    client->m_delegate->didSubscribe(client, mid, qos);
}

void MqttClient::onUnsubscribe(mosquitto *, void *self, int mid)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_delegate)
        client->m_delegate->didUnsubscribe(client, mid);
}
