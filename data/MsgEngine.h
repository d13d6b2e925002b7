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
#include <optional>

class IntakeSyncAside;
class QThread;
class QThreadPool;
class QTimer;

// The push engine: the MQTT subscription on which the campus server delivers new
// messages and commands. The client, its loop, every client callback and the
// whole intake of pushed payloads run on one thread of the engine's own (the push
// thread); reconnect, reconnectUnlessHealthy, disconnect and networkChanged may be
// called from any thread.
//
// A connection that drops is made again after 5 s. A connect that fails (refused,
// unanswered, never begun) waits longer each time, doubling up to 60 s, and so does a
// connection the broker ends before it has lasted two keep-alives: that is what the
// broker does when another client takes the same client id, the user signed in in a
// second place (another data folder, another machine). Connecting again at once would
// take the id back and start the same there, each copy evicting the other every few
// seconds; with the waits the two take turns at most once a minute. The log says so once
// for a sign-in (again after push was ended). What was published to the user while this
// copy did not listen stays on the server until a check-in collects it (CheckIn's
// catch-up), so nothing is lost.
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
    // What a check-in's answer does: connects a new client unless the current one is
    // healthy, that is connected and subscribed for the sign-in of now (its client id),
    // with neither a sleep of the machine nor a change of network since it began to
    // connect: either can cut a connection without a word. A desktop window that loses
    // and regains the focus cuts nothing, and a new client would leave a gap in which
    // nobody listens. Decided on the push thread; a reconnect or disconnect asked after
    // this call has the last word.
    void reconnectUnlessHealthy();
    // Ends the connection: the client goes, a pending retry is dropped, the state is 0.
    void disconnect();
    // The network changed (reachable or not, or its kind): the connection of now may
    // have been cut without a word, so the next check-in's answer connects anew.
    void networkChanged();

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
    // Returns once what was queued to the push thread before the call has run there (a
    // check-in's decision whether to reconnect, say): for the fuzz targets, which read its
    // outcome at once. Not from the push thread.
    void waitForQueuedWork();

signals:
    void mqttStateChanged(int state);
    // A payload went through intake; the ids are those acknowledged at its end.
    void payloadTaken(const QStringList &receiptIds);
    // The broker took a new client's subscription (emitted on the push thread), for the
    // sign-in named. What the server published while no client of this user listened
    // reached nobody: the hub checks in once to collect it.
    void subscribed(const QString &userId, quint64 signInGeneration);

private:
    void didConnect(MqttClient *client, int code) override;
    void didDisconnect(MqttClient *client) override;
    void didReceiveMessage(MqttClient *client, const QString &topic, const QByteArray &payload) override;
    void didReadMessages(MqttClient *client) override;
    void didSubscribe(MqttClient *client, int messageId, const QList<int> &grantedQos) override;

    void ensureThread();
    // Moves on to a new connection's generation with its state; with `onlyFrom`, only
    // while the generation is still that one (nothing was asked since). Answers the new
    // generation, or 0 when it did not move.
    quint64 beginGeneration(int state, std::optional<quint64> onlyFrom = std::nullopt);
    // The state of the connection of `generation`, unless another was asked since.
    void setStateOf(quint64 generation, int state);
    // A new client for the sign-in given, in a generation of its own (see beginGeneration).
    void connectAnew(const QString &clientId, const SignInStamp &signIn, std::optional<quint64> onlyFrom);
    // Push thread: why the current client cannot be trusted to be listening for the
    // sign-in given, or nullptr when it can.
    const char *whyUnhealthy(const QString &clientId, const SignInStamp &signIn) const;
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
    // Held while the generation moves on with its state, and while a state is set for a
    // generation: a disconnect on one thread and a reconnect on another end in the
    // state of the one that came last.
    QMutex m_generationMutex;
    // Bumped by every change of network.
    std::atomic<quint64> m_networkChanges{0};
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
    // Since the broker took the client's subscription.
    bool m_clientSubscribed = false;
    // When the client began to connect: the changes of network so far and the time
    // the machine had spent suspended.
    quint64 m_clientNetworkChanges = 0;
    qint64 m_clientSuspendedMs = 0;
    quint64 m_retryGeneration = 0;
    // The wait before the next connect after a failed one: it doubles with each failure
    // (refused, unanswered, or ended right after it was made) and starts again at the
    // first once a connection has lasted, or push is ended.
    int m_failureDelayMs = 0;
    // When the client's connect was accepted (Clock::steadyMs with the time asleep).
    qint64 m_clientConnectedMs = 0;
    // The sign-in for which the log has said that connections end right after they are
    // made; forgotten, with the back-off, when push is ended.
    SignInStamp m_shortLivedToldFor;
};
