#pragma once

#include "data/MqttClient.h"
#include "data/SignInStamp.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <memory>

class IntakeSyncAside;
class QThread;
class QThreadPool;
class QTimer;

// The push engine: the MQTT subscription on which the campus server delivers new
// messages and commands. The client, its loop, every client callback and the
// whole intake of pushed payloads run on one thread of the engine's own (the push
// thread); reconnect and disconnect may be called from any thread.
class MsgEngine : public QObject, private MqttClientDelegate
{
    Q_OBJECT
public:
    // Connection state, read and written by the application delegate through the hub.
    enum State { NotConnected = 0, Connecting = 1, Connected = 2 };

    explicit MsgEngine(QObject *parent = nullptr);
    ~MsgEngine() override;

    QString msgServerName() const;
    void setMsgServerName(const QString &name);
    QString msgServerPort() const;
    void setMsgServerPort(const QString &port);

    // "tzm_" and the signed-in user's id, cut to 20 characters: client id and topic.
    static QString geMessageClientID();

    // Drops any current client and connects a new one.
    void reconnect();
    // Ends the connection: the client goes, a pending retry is dropped, the state is 0.
    void disconnect();

    int mqttState() const { return m_state.load(); }
    void setMqttState(int state);

    // Intake of one pushed payload (Base64 text of an enciphered envelope): its records
    // in one transaction, then the store synced to the disk and one receipt. Needs no
    // broker.
    void recvMqttMessage(const QByteArray &payload);
    // Payloads that arrived together: each in its own transaction and with its own
    // receipt, the disk waited for once for all of them.
    void recvMqttMessages(const QList<QByteArray> &payloads);

    // Timings; tests put in shorter ones.
    void setReconnectDelay(int ms);
    void setMaxReconnectDelay(int ms);
    void setConnectTimeout(int ms);
    void setKeepAlive(int seconds); // the library takes 5 s or more

    // Stops the push thread; called once when the application object goes.
    void shutdown();

signals:
    void mqttStateChanged(int state);
    // A payload went through intake; the ids are those acknowledged at its end.
    void payloadTaken(const QStringList &receiptIds);

private:
    void didConnect(MqttClient *client, int code) override;
    void didDisconnect(MqttClient *client) override;
    void didReceiveMessage(MqttClient *client, const QString &topic, const QByteArray &payload) override;
    void didReadMessages(MqttClient *client) override;

    void ensureThread();
    void startClient(quint64 generation, const QString &clientId, const SignInStamp &signIn);
    void dropClient();
    bool isCurrent(MqttClient *client) const;
    void scheduleRetry(int delayMs);
    int nextFailureDelay();
    void onConnectTimeout();
    static QVariantList recordsOf(const QByteArray &payload);

    mutable QMutex m_mutex;
    QString m_msgServerName;
    QString m_msgServerPort;
    std::atomic<int> m_state{NotConnected};
    // Bumped by every reconnect and disconnect; callbacks and retries of an older
    // connection are ignored, whichever thread asked.
    std::atomic<quint64> m_generation{0};
    std::atomic<int> m_reconnectDelayMs;
    std::atomic<int> m_maxReconnectDelayMs;
    std::atomic<int> m_connectTimeoutMs;
    std::atomic<int> m_keepAliveSeconds;

    // Push-thread side.
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    QTimer *m_retryTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    // Threads that decipher payloads read together beside the intake; kept from one
    // wake to the next, asleep in between.
    QThreadPool *m_decoders = nullptr;
    // The thread that syncs the commits of payloads read together while the later ones
    // are taken in: kept from one busy wake to the next while it serves this thread's
    // connection, dropped with the client.
    std::unique_ptr<IntakeSyncAside> m_syncAside;
    MqttClient *m_client = nullptr;
    // Payloads of the current client read in this wake, taken in together at its end.
    QList<QByteArray> m_inbox;
    quint64 m_clientGeneration = 0;
    SignInStamp m_clientSignIn; // the sign-in whose user's topic the client serves
    quint64 m_retryGeneration = 0;
    int m_failureDelayMs = 0;
};
