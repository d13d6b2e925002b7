#include "data/MqttClient.h"

#include <QLoggingCategory>
#include <QTimer>

#include <mosquitto.h>

#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcPush)

namespace {
// Loop steps in one tick at most, so the thread's other work is not held up long.
constexpr int kMaxStepsPerTick = 64;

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
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &MqttClient::poll);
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
    // The TCP connect does not block the thread; the CONNECT goes out from the loop.
    const int rc = mosquitto_connect_async(m_mosq, m_host.toLatin1().constData(), m_port, m_keepAlive);
    if (rc != MOSQ_ERR_SUCCESS) {
        qCWarning(lcPush).noquote() << "MQ connect failed to start:" << mosquitto_strerror(rc);
        return false;
    }
    m_poll->start(m_pollIntervalMs);
    return true;
}

void MqttClient::disconnectFromBroker()
{
    m_delegate = nullptr;
    if (m_poll)
        m_poll->stop();
    if (m_mosq)
        mosquitto_disconnect(m_mosq);
}

bool MqttClient::subscribe(const QString &topic, int qos)
{
    if (!m_mosq)
        return false;
    return mosquitto_subscribe(m_mosq, nullptr, topic.toUtf8().constData(), qos) == MOSQ_ERR_SUCCESS;
}

void MqttClient::poll()
{
    const int before = m_messagesRead;
    for (int step = 0; step < kMaxStepsPerTick; ++step) {
        const int read = m_messagesRead;
        const int rc = mosquitto_loop(m_mosq, step == 0 ? 1 : 0, 1);
        if (rc == MOSQ_ERR_NO_CONN && m_poll)
            m_poll->stop(); // the connection is over; a new client takes its place
        if (rc != MOSQ_ERR_SUCCESS || m_messagesRead == read || !m_delegate)
            break;
    }
    if (m_messagesRead != before && m_delegate)
        m_delegate->didReadMessages(this);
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
