// Push intake throughput: 2,000 chat records in 20 payloads through a local broker,
// until every record is stored, dispatched, broadcast and acknowledged by the
// application's push client (one durable transaction per payload), beside a bare
// libmosquitto subscriber that only receives them and beside the store's own durable
// intake of the same records, one transaction per payload. Medians of five runs.

#include "LatencyAndIdle.h"

#include "bench/Measure.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageIntake.h"
#include "server-double/CampusServerDouble.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"
#include "support/RawIntake.h"
#include "support/TestDataFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {
constexpr int kPayloads = 20;
constexpr int kRecordsPerPayload = 100;
constexpr int kTotal = kPayloads * kRecordsPerPayload;
constexpr int kRuns = 5;

// The records of each payload: chat messages from ten senders to the user.
QList<QVariantList> makeRecords(const QString &user, const QString &prefix)
{
    QList<QVariantList> payloads;
    for (int p = 0; p < kPayloads; ++p) {
        QVariantList records;
        for (int r = 0; r < kRecordsPerPayload; ++r) {
            const QString sender = QStringLiteral("t%1").arg(r % 10);
            records.append(PushRecords::text(QStringLiteral("%1-%2-%3").arg(prefix).arg(p).arg(r), sender, user,
                                             QStringLiteral("第%1条消息").arg(p * kRecordsPerPayload + r)));
        }
        payloads.append(records);
    }
    return payloads;
}

QList<QByteArray> makePayloads(const CampusServerDouble &server, const QString &user, const QString &prefix)
{
    QList<QByteArray> payloads;
    for (const QVariantList &records : makeRecords(user, prefix))
        payloads.append(server.pushPayload(records));
    return payloads;
}

// Sleeps in this thread's event loop for so long.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A subscriber that does nothing but count, on libmosquitto's own thread.
double bareSubscriberMs(MosquittoBroker &broker, const QString &topic, const QList<QByteArray> &payloads)
{
    std::atomic<int> received{0};
    mosquitto *mosq = mosquitto_new("bench-bare", true, &received);
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V31);
    mosquitto_message_callback_set(mosq, [](mosquitto *, void *obj, const mosquitto_message *) {
        ++*static_cast<std::atomic<int> *>(obj);
        // Wakes the main thread's wait, as the client's records reach it by events.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    mosquitto_subscribe_callback_set(mosq, [](mosquitto *, void *, int, int, const int *) {});
    mosquitto_connect(mosq, "127.0.0.1", broker.port(), 60);
    mosquitto_subscribe(mosq, nullptr, topic.toUtf8().constData(), 0);
    mosquitto_loop_start(mosq);
    // Let the subscription settle before timing.
    broker.publish(topic, QByteArrayLiteral("warm-up"));
    waitFor([&] { return received.load() >= 1; }, 10000);
    received = 0;

    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &payload : payloads)
        broker.publish(topic, payload);
    waitFor([&] { return received.load() >= payloads.size(); }, 60000);
    const double ms = timer.nsecsElapsed() / 1e6;
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, false);
    mosquitto_destroy(mosq);
    return ms;
}

// One run of the application's push client under a fresh user: from the first publish
// until every record is acknowledged and broadcast. Negative when it did not finish.
double clientRunMs(CampusServerDouble &server, MosquittoBroker &broker, const QString &user)
{
    DataEngine *hub = DataEngine::getInstance();
    hub->setUserId(user);
    const QString topic = MsgEngine::geMessageClientID();
    const QList<QByteArray> payloads = makePayloads(server, user, QStringLiteral("app"));
    hub->msgEngine()->reconnect();
    if (!waitFor([&] { return hub->msgEngine()->mqttState() == 2; }, 10000))
        return -1;
    // The subscription goes out right after the connection is accepted.
    settle(100);

    int acknowledged = 0;
    const auto receipts = QObject::connect(&server, &CampusServerDouble::requestReceived,
                                           [&](const CampusServerDouble::Request &r) {
                                               if (r.command == QLatin1String("receipt"))
                                                   acknowledged += r.data.value(QStringLiteral("MSGS")).toList().size();
                                           });
    int broadcasts = 0;
    QObject anchor;
    NotificationCenter::defaultCenter().addObserver(&anchor, hub->msgBroadcastName(),
                                                    [&](const Notification &) { ++broadcasts; });
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &payload : payloads)
        broker.publish(topic, payload);
    const bool done = waitFor([&] { return acknowledged >= kTotal && broadcasts >= kTotal; }, 120000);
    const double ms = timer.nsecsElapsed() / 1e6;
    QObject::disconnect(receipts);
    hub->unload();
    if (!done)
        std::fprintf(stderr, "only %d of %d records acknowledged, %d broadcast\n", acknowledged, kTotal, broadcasts);
    return done ? ms : -1;
}

// The store's own durable intake of the same records: one transaction per payload,
// each record through the store's intake, on this thread.
double storeRunMs(const QString &user, int *stored)
{
    DataEngine::getInstance()->setUserId(user);
    const QList<QVariantList> payloads = makeRecords(user, QStringLiteral("app"));
    DateBaseHelper::openDateBase(); // the file exists before timing, as it does for the client
    QElapsedTimer timer;
    timer.start();
    for (const QVariantList &records : payloads) {
        IntakeTransaction transaction;
        int inPayload = 0;
        for (const QVariant &record : records)
            inPayload += MessageIntake::takeIn(record.toMap(), true).outcome == MessageIntake::Taken::Stored;
        if (transaction.commit() && IntakeTransaction::syncCommitted())
            *stored += inPayload;
    }
    return timer.nsecsElapsed() / 1e6;
}

// The raw baseline: the same rows by bare prepared sqlite3 statements into a file of
// the user's own, one transaction per payload, its log synced after each commit as
// the intake syncs before a receipt.
double rawRunMs(const QString &user)
{
    DataEngine::getInstance()->setUserId(user);
    const QList<QVariantList> payloads = makeRecords(user, QStringLiteral("app"));
    RawIntake raw(DateBaseHelper::databasePath(), user);
    QElapsedTimer timer;
    timer.start();
    int written = 0;
    for (const QVariantList &records : payloads)
        written += raw.takeIn(records, true);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (written != kTotal)
        std::fprintf(stderr, "the raw baseline wrote %d of %d records\n", written, kTotal);
    return ms;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;
    if (!server.listen() || !broker.start()) {
        std::fprintf(stderr, "could not start the server double or the broker\n");
        return 1;
    }
    server.configureHub();
    DataEngine *hub = DataEngine::getInstance();
    hub->msgEngine()->setMsgServerName(broker.host());
    hub->msgEngine()->setMsgServerPort(QString::number(broker.port()));

    QList<double> bare, client, store, ratios, raw, rawRatios;
    int stored = 0;
    for (int run = 0; run < kRuns; ++run) {
        hub->setUserId(QStringLiteral("bare%1").arg(run));
        const QString topic = MsgEngine::geMessageClientID();
        bare.append(bareSubscriberMs(broker, topic, makePayloads(server, hub->userId(), QStringLiteral("bare"))));
        const double ms = clientRunMs(server, broker, QStringLiteral("bench%1").arg(run));
        if (ms < 0) {
            std::fprintf(stderr, "the push client did not take in every record\n");
            return 1;
        }
        client.append(ms);
        store.append(storeRunMs(QStringLiteral("store%1").arg(run), &stored));
        // Each run's pair is measured back to back, under the same load of the machine.
        ratios.append(client.last() / store.last());
        raw.append(rawRunMs(QStringLiteral("raw%1").arg(run)));
        rawRatios.append(client.last() / raw.last());
    }
    if (stored != kRuns * kTotal)
        std::fprintf(stderr, "the store took in %d of %d records\n", stored, kRuns * kTotal);

    const double bareMs = median(bare), clientMs = median(client), storeMs = median(store);
    std::printf("push intake: %d records in %d payloads, medians of %d runs\n", kTotal, kPayloads, kRuns);
    std::printf("  bare libmosquitto subscriber (receive only):              %9.1f ms\n", bareMs);
    std::printf("  application push client, durable (store+dispatch+receipt): %9.1f ms  (%.0f records/s, goal >= "
                "20000)\n",
                clientMs, kTotal / (clientMs / 1000.0));
    std::printf("  the store's own durable intake (one transaction a payload): %9.1f ms  (%.0f records/s)\n", storeMs,
                kTotal / (storeMs / 1000.0));
    std::printf("  client / store's own, median of the runs' ratios: %.2f x (goal: at most 1.5 x)\n", median(ratios));
    std::printf("  raw sqlite3, same rows (one synced transaction a payload): %9.1f ms  (%.0f records/s)\n",
                median(raw), kTotal / (median(raw) / 1000.0));
    std::printf("  client / raw sqlite3, median of the runs' ratios: %.2f x (goal: at most 1.5 x)\n",
                median(rawRatios));
    std::printf("  client / bare subscriber: %.1f x (goal: at most 3 x)\n", clientMs / bareMs);
    printSingleRecordLatency(server, broker);
    printIdleFigures();
    return 0;
}
