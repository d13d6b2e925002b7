#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

struct mosquitto;

// Publishes payloads to the push broker at QoS 0 from libmosquitto's own network
// thread. It connects in the background and keeps reconnecting, so the broker may
// come up after the server; a payload published while it is down is lost, as QoS 0
// allows (the message waits for the next check-in anyway).
class PushPublisher
{
public:
    PushPublisher(const QString &host, int port, const QString &clientId);
    ~PushPublisher();
    PushPublisher(const PushPublisher &) = delete;
    PushPublisher &operator=(const PushPublisher &) = delete;

    // Called on libmosquitto's thread whenever the broker accepts the connection.
    void setOnConnected(std::function<void()> callback) { m_onConnected = std::move(callback); }
    bool start();
    bool publish(const QString &topic, const QByteArray &payload);
    bool isConnected() const;

private:
    QString m_host;
    int m_port;
    QByteArray m_clientId;
    struct mosquitto *m_mosq = nullptr;
    bool m_started = false;
    std::atomic_bool m_connected{false};
    std::function<void()> m_onConnected;
};
