/*
 * Sends push payloads through one mosquitto client that runs on the library's own thread. start()
 * creates the client, sets its callbacks and starts the loop; publish() hands payloads over, and
 * the destructor takes it all down. The connected flag is written on the library's thread and read
 * elsewhere, hence atomic. The on-connect callback has to be set before start(), because it is
 * read without a lock.
 */
#include "PushPublisher.h"

#include <QLoggingCategory>

#include <mosquitto.h>

Q_LOGGING_CATEGORY(lcSimPush, "campussim.push")

PushPublisher::PushPublisher(const QString &host, int port, const QString &clientId)
    : m_host(host), m_port(port), m_clientId(clientId.toUtf8())
{
    mosquitto_lib_init();
}

PushPublisher::~PushPublisher()
{
    if (m_mosq) {
        mosquitto_disconnect(m_mosq);
        // The network thread must end before the client is destroyed, since its callbacks hold a
        // pointer to this object.
        if (m_started)
            mosquitto_loop_stop(m_mosq, true);
        mosquitto_destroy(m_mosq);
    }
    mosquitto_lib_cleanup();
}

bool PushPublisher::start()
{
    m_mosq = mosquitto_new(m_clientId.constData(), true, this);
    if (!m_mosq)
        return false;
    mosquitto_connect_callback_set(m_mosq, [](struct mosquitto *, void *self, int rc) {
        auto *publisher = static_cast<PushPublisher *>(self);
        publisher->m_connected = (rc == 0);
        qCInfo(lcSimPush) << "push broker connect result" << rc;
        if (rc == 0 && publisher->m_onConnected)
            publisher->m_onConnected();
    });
    mosquitto_disconnect_callback_set(m_mosq, [](struct mosquitto *, void *self, int) {
        static_cast<PushPublisher *>(self)->m_connected = false;
    });
    // A lost broker is tried again after 1 s, backing off to 10 s.
    mosquitto_reconnect_delay_set(m_mosq, 1, 10, true);
    const QByteArray host = m_host.toLatin1();
    // Keep-alive 60 s, like the clients of the same broker.
    const int rc = mosquitto_connect_async(m_mosq, host.constData(), m_port, 60);
    // MOSQ_ERR_ERRNO passes as well: a system-level connect failure is left to the loop's
    // reconnecting.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO)
        return false;
    m_started = mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
    return m_started;
}

bool PushPublisher::publish(const QString &topic, const QByteArray &payload)
{
    if (!m_mosq)
        return false;
    const QByteArray t = topic.toUtf8();
    // Success means that the library took the payload, not that the broker received it.
    const int rc = mosquitto_publish(m_mosq, nullptr, t.constData(), int(payload.size()), payload.constData(), 0, false);
    if (rc != MOSQ_ERR_SUCCESS)
        qCWarning(lcSimPush) << "publish to" << topic << "failed:" << mosquitto_strerror(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

bool PushPublisher::isConnected() const
{
    return m_connected;
}
