#pragma once

#include <QByteArray>
#include "support/TiedProcess.h"

#include <QString>
#include <QTemporaryDir>

struct mosquitto;

// A real mosquitto broker for one test program: /usr/sbin/mosquitto on a free
// loopback port with a configuration of its own, stopped at the end. It also
// publishes, over a client connection of its own, what the server would push.
class MosquittoBroker
{
public:
    struct Options
    {
        // Off: every connect without credentials is refused (CONNACK "not authorised").
        bool allowAnonymous = true;
    };

    MosquittoBroker();
    ~MosquittoBroker();

    // Starts on the given port (0: a free one; a restart keeps the earlier port)
    // and returns once the broker accepts connections.
    bool start(quint16 port = 0);
    bool start(quint16 port, const Options &options);
    void stop();
    bool isRunning() const;
    // Holds the broker still (SIGSTOP) and lets it go on (SIGCONT): its connections
    // stay open and nothing answers on them, as behind a network that went away.
    bool pause();
    bool resume();
    quint16 port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1"); }

    // Publishes at QoS 1 and returns once the broker has taken the message.
    bool publish(const QString &topic, const QByteArray &payload);

    // How many subscriptions to the topic the broker has taken since this fixture was
    // made, restarts included. A client counts itself connected at the broker's answer
    // to its connect and subscribes after it, so a test that publishes to a client it
    // just connected waits for this count to grow first: what is published before the
    // subscription is taken reaches nobody.
    int subscriptionsTo(const QString &topic);

private:
    bool ensurePublisher();
    void dropPublisher();
    // Takes in what the broker logged so far.
    void readLog();

    QTemporaryDir m_dir;
    TiedProcess m_process;
    quint16 m_port = 0;
    mosquitto *m_publisher = nullptr;
    bool m_paused = false;
    QByteArray m_log; // the broker's log lines, of every start
};
