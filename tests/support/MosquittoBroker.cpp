#include "support/MosquittoBroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <mosquitto.h>

#include <signal.h>

namespace {
// How long a broker may take to open its port, or a publish to be taken.
constexpr int kStartTimeoutMs = 10000;
constexpr int kPublishTimeoutMs = 10000;

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return probe.serverPort();
}

struct PublishState
{
    int pendingMid = -1;
    bool done = false;
};

void onPublished(mosquitto *, void *obj, int mid)
{
    auto *state = static_cast<PublishState *>(obj);
    if (mid == state->pendingMid)
        state->done = true;
}
}

MosquittoBroker::MosquittoBroker()
{
    mosquitto_lib_init();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

MosquittoBroker::~MosquittoBroker()
{
    stop();
}

bool MosquittoBroker::start(quint16 port)
{
    return start(port, Options());
}

bool MosquittoBroker::start(quint16 port, const Options &options)
{
    stop();
    if (port)
        m_port = port;
    else if (!m_port)
        m_port = freePort();
    const QString config = m_dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QStringLiteral("listener %1 127.0.0.1\n").arg(m_port).toUtf8());
    file.write(options.allowAnonymous ? "allow_anonymous true\n" : "allow_anonymous false\n");
    file.write("persistence false\n");
    // Started by root, the broker would change to its own account, and a change of
    // account lets go of its tie to the test (TiedProcess): it keeps the test's account.
    file.write("user root\n");
    // Only the subscriptions are logged ("<time>: <client id> <qos> <topic>"): few
    // lines, read as they come.
    file.write("log_dest stderr\n");
    file.write("log_type subscribe\n");
    file.close();
    m_process.start(QStringLiteral("/usr/sbin/mosquitto"), {QStringLiteral("-c"), config});
    if (!m_process.waitForStarted(kStartTimeoutMs))
        return false;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            return false;
        QTcpSocket probe;
        probe.connectToHost(host(), m_port);
        if (probe.waitForConnected(200)) {
            probe.disconnectFromHost();
            return true;
        }
        m_process.waitForFinished(50); // gives the broker time to open its port
    }
    return false;
}

void MosquittoBroker::stop()
{
    resume(); // a held process does not end on SIGTERM
    dropPublisher();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(kStartTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    readLog(); // before a start makes the process anew
}

void MosquittoBroker::readLog()
{
    m_log += m_process.readAll();
}

int MosquittoBroker::subscriptionsTo(const QString &topic)
{
    readLog();
    const QByteArray name = topic.toUtf8();
    int count = 0;
    // Whole lines only: the last may still be on its way.
    const QList<QByteArray> lines = m_log.left(m_log.lastIndexOf('\n') + 1).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 4 && words.first().endsWith(':') && words.last() == name)
            ++count;
    }
    return count;
}

bool MosquittoBroker::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

bool MosquittoBroker::pause()
{
    if (m_paused || !isRunning() || ::kill(pid_t(m_process.processId()), SIGSTOP) != 0)
        return false;
    m_paused = true;
    return true;
}

bool MosquittoBroker::resume()
{
    if (!m_paused)
        return false;
    m_paused = false;
    return isRunning() && ::kill(pid_t(m_process.processId()), SIGCONT) == 0;
}

bool MosquittoBroker::ensurePublisher()
{
    if (m_publisher)
        return true;
    m_publisher = mosquitto_new(nullptr, true, nullptr);
    if (!m_publisher)
        return false;
    mosquitto_publish_callback_set(m_publisher, onPublished);
    if (mosquitto_connect(m_publisher, "127.0.0.1", m_port, 60) != MOSQ_ERR_SUCCESS) {
        dropPublisher();
        return false;
    }
    return true;
}

void MosquittoBroker::dropPublisher()
{
    if (!m_publisher)
        return;
    mosquitto_disconnect(m_publisher);
    mosquitto_destroy(m_publisher);
    m_publisher = nullptr;
}

bool MosquittoBroker::publish(const QString &topic, const QByteArray &payload)
{
    if (!ensurePublisher())
        return false;
    PublishState state;
    mosquitto_user_data_set(m_publisher, &state);
    int mid = 0;
    int rc = mosquitto_publish(m_publisher, &mid, topic.toUtf8().constData(), int(payload.size()),
                               payload.constData(), 1, false);
    state.pendingMid = mid;
    const QDeadlineTimer deadline(kPublishTimeoutMs);
    while (rc == MOSQ_ERR_SUCCESS && !state.done && !deadline.hasExpired())
        rc = mosquitto_loop(m_publisher, 50, 1);
    mosquitto_user_data_set(m_publisher, nullptr);
    if (!state.done) {
        dropPublisher();
        return false;
    }
    return true;
}
