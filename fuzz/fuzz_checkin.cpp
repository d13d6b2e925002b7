// The check-in reply: the input is the reply's "data", handled as check-in handles it
// (directory delta, offline messages, push, word list, location). Besides the common
// checks: check-in ends in a forced sign-out (no push reconnect) exactly when a
// "login_destory" command was stored and announced.
#include "Harness.h"

#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"

namespace {
int g_reconnects = 0;
int g_signOuts = 0;
QObject *g_observer = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Harness::start(argc, argv);
    DataEngine *hub = DataEngine::getInstance();
    g_observer = new QObject();
    QObject::connect(hub->msgEngine(), &MsgEngine::mqttStateChanged, g_observer,
                     [](int state) {
                         if (state == MsgEngine::Connecting)
                             ++g_reconnects;
                     },
                     Qt::DirectConnection);
    NotificationCenter::defaultCenter().addObserver(g_observer, hub->msgBroadcastName(), [](const Notification &n) {
        if (n.object.toMap().value("sessionId").toString() == QLatin1String("login_destory"))
            ++g_signOuts;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QVariant json = Harness::jsonOf(data, size);
    if (!json.isValid())
        return 0;
    DataEngine *hub = DataEngine::getInstance();
    hub->msgEngine()->disconnect();
    g_reconnects = 0;
    g_signOuts = 0;
    hub->handleCheckinReply(true, json);
    // Whether push connects anew is decided on the push thread.
    hub->msgEngine()->waitForQueuedWork();
    const QVariantMap reply = json.toMap();
    const bool intake = reply.contains("result") && reply.contains("msg");
    if (intake && (g_reconnects > 0) == (g_signOuts > 0))
        Harness::fail(QStringLiteral("check-in %1 push after %2 forced sign-out")
                          .arg(g_reconnects > 0 ? QStringLiteral("reconnected") : QStringLiteral("did not reconnect"),
                               g_signOuts > 0 ? QStringLiteral("a") : QStringLiteral("no")));
    if (!intake && g_reconnects > 0)
        Harness::fail(QStringLiteral("check-in reconnected push without an offline list"));
    Harness::check(reply.contains("result") ? Harness::directoryKeysOf(reply.value("txl")) : QSet<QString>());
    return 0;
}
