#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;
class QTimer;
class MqttClient;

// What an MQTT client tells its owner. Every call arrives on the thread that
// drives the client, inside one of its loop steps.
class MqttClientDelegate
{
public:
    virtual ~MqttClientDelegate() = default;
    // The broker's answer to the connect: 0 accepted, anything else refused.
    virtual void didConnect(MqttClient *client, int code) = 0;
    // The connection ended (dropped, refused, or never came about).
    virtual void didDisconnect(MqttClient *client) = 0;
    virtual void didReceiveMessage(MqttClient *client, const QString &topic, const QByteArray &payload) = 0;
    // The messages that one wake of the client read have all been delivered.
    virtual void didReadMessages(MqttClient *client) {}
    virtual void didPublish(MqttClient *client, int messageId) {}
    virtual void didSubscribe(MqttClient *client, int messageId, const QList<int> &grantedQos) {}
    virtual void didUnsubscribe(MqttClient *client, int messageId) {}
};

// A thin layer over libmosquitto: MQTT 3.1 ("MQIsdp", level 3), plain TCP, clean
// session, no credentials and no will. It lives on the thread that creates it and
// sleeps there until its socket has bytes to read, output waits for room on it, or
// the keep-alive falls due. A read wake runs read steps of at most one packet each
// until a step brings no message, so that messages arriving together are read in
// one wake. Output that any step queues (the CONNECT, a subscription, a ping) is
// written at once; what the socket cannot take yet waits for room.
class MqttClient : public QObject
{
    Q_OBJECT
public:
    explicit MqttClient(const QString &clientId, QObject *parent = nullptr);
    ~MqttClient() override;

    QString clientId() const { return m_clientId; }
    void setHost(const QString &host) { m_host = host; }
    QString host() const { return m_host; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    void setKeepAlive(quint16 seconds) { m_keepAlive = seconds; }
    void setDelegate(MqttClientDelegate *delegate) { m_delegate = delegate; }

    // Starts connecting; answers false when the attempt could not even start
    // (no delegate call follows then).
    bool connectToBroker();
    // Sends DISCONNECT and stops the loop; no delegate call follows.
    void disconnectFromBroker();
    bool subscribe(const QString &topic, int qos = 0);

private:
    void readReady();
    void writeReady();
    void keepAliveDue();
    void flushOutput();
    void wroteOutput();
    void watchSocket();
    void unwatchSocket();
    static void onConnect(mosquitto *mosq, void *self, int code);
    static void onDisconnect(mosquitto *mosq, void *self, int code);
    static void onMessage(mosquitto *mosq, void *self, const mosquitto_message *message);
    static void onPublish(mosquitto *mosq, void *self, int mid);
    static void onSubscribe(mosquitto *mosq, void *self, int mid, int count, const int *granted);
    static void onUnsubscribe(mosquitto *mosq, void *self, int mid);

    QString m_clientId;
    QString m_host;
    quint16 m_port = 1883;
    quint16 m_keepAlive = 60;
    MqttClientDelegate *m_delegate = nullptr;
    mosquitto *m_mosq = nullptr;
    int m_messagesRead = 0;
    // From connectToBroker until disconnectFromBroker.
    bool m_running = false;
    // The socket the notifiers watch; every connect brings a new one.
    int m_socket = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_keepAliveTimer = nullptr;
};
