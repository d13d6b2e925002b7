/*
 * Times single records from publish to receipt and samples what a connected push client costs
 * while it idles. Both measurements that use the client give the shared DataEngine a user id,
 * reconnect and wait for mqttState 2 before they read anything. While timing, the calling thread
 * polls its events without sleeping; while idling, it sleeps in an event loop so that it adds
 * little to the CPU figure. Failed latency runs come back as -1 and are printed as such.
 */
#include "LatencyAndIdle.h"

#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "server-double/CampusServerDouble.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {
constexpr int kSamples = 100;
// Bounds each spinUntil call on its own, not a whole measurement.
constexpr int kTimeoutMs = 10000;

// Takes the list by value because sorting reorders it. With 100 samples it returns index 50, the
// upper of the two middle values, not their mean.
double medianOf(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Keeps this thread spinning on its events, so that the moment of arrival is seen at once.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kTimeoutMs)
            return false;
        // Without WaitForMoreEvents this returns at once when nothing is pending, so the loop
        // never blocks; the 1 ms only limits a pass that keeps finding events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// This thread sleeps in its event loop for so long.
void sleepIdle(int ms)
{
    QEventLoop loop;
    // A precise timer, since Qt's default coarse one may be off by about 5 percent.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray singleRecord(const CampusServerDouble &server, const QString &user, int i)
{
    return server.pushPayload({PushRecords::text(QStringLiteral("one-%1").arg(i), QStringLiteral("t1"), user)});
}

double clientLatencyMs(CampusServerDouble &server, MosquittoBroker &broker)
{
    DataEngine *hub = DataEngine::getInstance();
    hub->setUserId(QStringLiteral("latency"));
    const QString user = hub->userId();
    const QString topic = MsgEngine::geMessageClientID();
    hub->msgEngine()->reconnect();
    if (!spinUntil([&] { return hub->msgEngine()->mqttState() == 2; }))
        return -1;
    sleepIdle(200); // the subscription settles
    int receipts = 0;
    const auto counting = QObject::connect(&server, &CampusServerDouble::requestReceived,
                                           [&](const CampusServerDouble::Request &r) {
                                               if (r.command == QLatin1String("receipt"))
                                                   ++receipts;
                                           });
    QList<double> samples;
    for (int i = 0; i < kSamples; ++i) {
        // Built before the timer starts, so encoding the payload is not part of the sample.
        const QByteArray payload = singleRecord(server, user, i);
        const int before = receipts;
        QElapsedTimer timer;
        timer.start();
        broker.publish(topic, payload);
        // The next record is published only after this one's receipt, so samples never overlap. A
        // timeout ends the loop early, and the short list then yields -1 instead of a median of
        // fewer samples.
        if (!spinUntil([&] { return receipts > before; }))
            break;
        samples.append(timer.nsecsElapsed() / 1e6);
    }
    // The lambda refers to the local counter, so the connection must end before this function
    // returns.
    QObject::disconnect(counting);
    hub->unload();
    return samples.size() == kSamples ? medianOf(samples) : -1;
}

double bareLatencyMs(CampusServerDouble &server, MosquittoBroker &broker)
{
    const QString topic = QStringLiteral("bench-bare-one");
    // Atomic because libmosquitto's thread increments it while this thread reads it.
    std::atomic<int> received{0};
    mosquitto *mosq = mosquitto_new("bench-bare-one", true, &received);
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V31);
    mosquitto_message_callback_set(mosq, [](mosquitto *, void *obj, const mosquitto_message *) {
        ++*static_cast<std::atomic<int> *>(obj);
    });
    mosquitto_connect(mosq, "127.0.0.1", broker.port(), 60);
    mosquitto_subscribe(mosq, nullptr, topic.toUtf8().constData(), 0);
    mosquitto_loop_start(mosq);
    // The warm-up may stay in the count, as each sample compares with its own starting value.
    broker.publish(topic, QByteArrayLiteral("warm-up"));
    spinUntil([&] { return received.load() >= 1; });
    QList<double> samples;
    for (int i = 0; i < kSamples; ++i) {
        const QByteArray payload = singleRecord(server, QStringLiteral("bare"), i);
        const int before = received.load();
        QElapsedTimer timer;
        timer.start();
        broker.publish(topic, payload);
        if (!spinUntil([&] { return received.load() > before; }))
            break;
        samples.append(timer.nsecsElapsed() / 1e6);
    }
    // The order matters: without force, mosquitto_loop_stop waits for the network thread, which
    // ends only after the disconnect. Once it has ended, no callback can touch the local counter.
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, false);
    mosquitto_destroy(mosq);
    return samples.size() == kSamples ? medianOf(samples) : -1;
}

// The id of this process's thread of that name, or an empty text.
QString threadNamed(const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        // The kernel ends comm with a newline, hence the trim, and keeps at most 15 characters of
        // a name. A thread that has exited since the listing fails to open and is passed over.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return tid;
    }
    return {};
}

// The thread's voluntary context switches so far: each is one sleep of it, so one wake-up.
qint64 voluntarySwitches(const QString &tid)
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Matched at the start of the line, because nonvoluntary_ctxt_switches contains the same
        // text.
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

// Counts every thread of the process, not just the push thread.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}
}

void printSingleRecordLatency(CampusServerDouble &server, MosquittoBroker &broker)
{
    const double client = clientLatencyMs(server, broker);
    const double bare = bareLatencyMs(server, broker);
    std::printf("  one record at a time, publish to receipt (median of %d): %.2f ms  (bare subscriber, publish to "
                "delivery: %.2f ms)\n",
                kSamples, client, bare);
}

void printIdleFigures()
{
    bool ok = false;
    // Unset, non-numeric, zero and negative values all fall back to 10.
    int seconds = qEnvironmentVariableIntValue("XINGYUAN_BENCH_IDLE_SECONDS", &ok);
    if (!ok || seconds <= 0)
        seconds = 10;
    DataEngine *hub = DataEngine::getInstance();
    hub->setUserId(QStringLiteral("idle"));
    hub->msgEngine()->reconnect();
    if (!spinUntil([&] { return hub->msgEngine()->mqttState() == 2; })) {
        std::printf("  idle: the push client did not connect\n");
        return;
    }
    sleepIdle(1000); // the subscription and everything of the connect are done
    const QString push = threadNamed("push");
    const qint64 switchesBefore = voluntarySwitches(push);
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    sleepIdle(seconds * 1000);
    // The rates divide by the measured time, not the requested one: 15 switches in 10.0 s print as
    // 1.50 wake-ups/s, and 0.005 s of CPU as 0.050 %.
    const double elapsed = timer.nsecsElapsed() / 1e9;
    const double cpu = processCpuSeconds() - cpuBefore;
    const qint64 switches = voluntarySwitches(push) - switchesBefore;
    const bool connected = hub->msgEngine()->mqttState() == 2;
    hub->unload();
    // With no thread named "push", both switch readings are -1 and their difference is 0, so -1 is
    // printed in place of a false zero rate.
    std::printf("  idle, connected, %d s: push thread %.2f wake-ups/s (goal <= 2), process CPU %.3f %% of a core "
                "(goal <= 0.1 %%)%s\n",
                seconds, push.isEmpty() ? -1.0 : switches / elapsed, 100.0 * cpu / elapsed,
                connected ? "" : "  [the client was not connected at the end]");
}
