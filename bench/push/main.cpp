// Push intake throughput: 2,000 chat records in 20 payloads through a local broker,
// until every record is stored, dispatched and acknowledged by the application's
// push client, beside a bare libmosquitto subscriber that only receives them.

#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/store/MessageSessionDao.h"
#include "support/CampusServerDouble.h"
#include "support/MosquittoBroker.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <mosquitto.h>

#include <atomic>
#include <cstdio>

namespace {
constexpr int kPayloads = 20;
constexpr int kRecordsPerPayload = 100;

QList<QByteArray> makePayloads(const CampusServerDouble &server, const QString &user, const QString &prefix)
{
    QList<QByteArray> payloads;
    for (int p = 0; p < kPayloads; ++p) {
        QVariantList records;
        for (int r = 0; r < kRecordsPerPayload; ++r) {
            const QString sender = QStringLiteral("t%1").arg(r % 10);
            records.append(PushRecords::text(QStringLiteral("%1-%2-%3").arg(prefix).arg(p).arg(r), sender, user,
                                             QStringLiteral("第%1条消息").arg(p * kRecordsPerPayload + r)));
        }
        payloads.append(server.pushPayload(records));
    }
    return payloads;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A subscriber that does nothing but count, on libmosquitto's own thread.
double bareSubscriberMs(MosquittoBroker &broker, const QString &topic, const QList<QByteArray> &payloads)
{
    std::atomic<int> received{0};
    mosquitto *mosq = mosquitto_new("bench-bare", true, &received);
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V31);
    mosquitto_message_callback_set(mosq, [](mosquitto *, void *obj, const mosquitto_message *) {
        ++*static_cast<std::atomic<int> *>(obj);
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
    hub->setUserId(QStringLiteral("bench01"));
    hub->setMsgServerName(broker.host());
    hub->setMsgServerPort(QString::number(broker.port()));
    const QString topic = MsgEngine::geMessageClientID();

    const double bareMs = bareSubscriberMs(broker, topic, makePayloads(server, hub->userId(), QStringLiteral("bare")));

    hub->msgEngine()->reconnect();
    if (!waitFor([&] { return hub->mqttState() == 2; }, 10000)) {
        std::fprintf(stderr, "the push client did not connect\n");
        return 1;
    }
    const QList<QByteArray> payloads = makePayloads(server, hub->userId(), QStringLiteral("app"));
    int acknowledged = 0;
    QObject::connect(&server, &CampusServerDouble::requestReceived, [&](const CampusServerDouble::Request &r) {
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
    const int total = kPayloads * kRecordsPerPayload;
    if (!waitFor([&] { return acknowledged >= total && broadcasts >= total; }, 300000)) {
        std::fprintf(stderr, "only %d of %d records acknowledged\n", acknowledged, total);
        return 1;
    }
    const double appMs = timer.nsecsElapsed() / 1e6;
    hub->unload();

    // The store's share: the same number of records taken in directly on this thread.
    hub->setUserId(QStringLiteral("bench02"));
    QElapsedTimer storeTimer;
    storeTimer.start();
    for (int p = 0; p < kPayloads; ++p)
        for (int r = 0; r < kRecordsPerPayload; ++r)
            MessageSessionDao::updataDBwithSQLiteStatement(
                PushRecords::text(QStringLiteral("direct-%1-%2").arg(p).arg(r), QStringLiteral("t%1").arg(r % 10),
                                  hub->userId()),
                true);
    const double storeMs = storeTimer.nsecsElapsed() / 1e6;

    std::printf("push intake: %d records in %d payloads\n", total, kPayloads);
    std::printf("  bare libmosquitto subscriber (receive only):        %9.1f ms\n", bareMs);
    std::printf("  application push client (store+dispatch+receipt):   %9.1f ms  (%.3f ms per record)\n", appMs,
                appMs / total);
    std::printf("  of which the store alone (same records, one thread): %9.1f ms\n", storeMs);
    std::printf("  ratio: %.1f x (goal: at most 3 x)\n", appMs / bareMs);
    return 0;
}
