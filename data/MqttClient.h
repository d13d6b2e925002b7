#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

struct mosquitto;
struct mosquitto_message;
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
    // The messages that one loop tick read have all been delivered.
    virtual void didReadMessages(MqttClient *client) {}
    virtual void didPublish(MqttClient *client, int messageId) {}
    virtual void didSubscribe(MqttClient *client, int messageId, const QList<int> &grantedQos) {}
    virtual void didUnsubscribe(MqttClient *client, int messageId) {}
};

// A thin layer over libmosquitto: MQTT 3.1 ("MQIsdp", level 3), plain TCP, clean
// session, no credentials and no will. It lives on the thread that creates it and
// is driven there by a polling timer; each tick runs loop steps of at most one
// packet each, the first waiting at most 1 ms, until a step brings no message, so
// that messages arriving together are read in one tick.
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
    void setPollInterval(int ms) { m_pollIntervalMs = ms; }

    // Starts connecting; answers false when the attempt could not even start
    // (no delegate call follows then).
    bool connectToBroker();
    // Sends DISCONNECT and stops the loop; no delegate call follows.
    void disconnectFromBroker();
    bool subscribe(const QString &topic, int qos = 0);

private:
    void poll();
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
    int m_pollIntervalMs = 10;
    MqttClientDelegate *m_delegate = nullptr;
    mosquitto *m_mosq = nullptr;
    int m_messagesRead = 0;
    QTimer *m_poll = nullptr;
};
