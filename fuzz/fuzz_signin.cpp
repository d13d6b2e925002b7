// The sign-in reply hook with its directory load: the input is the reply's "data" (or
// a whole envelope with "head" and "data"), handed to the hub as a successful
// "loginCheck" reply. The user may change only to the account the reply names; the
// run's own user is signed in again before the next input.
#include "Harness.h"

#include "base/AppPaths.h"
#include "data/DataEngine.h"

#include <QDir>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Harness::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QVariant json = Harness::jsonOf(data, size);
    if (json.typeId() != QMetaType::QVariantMap)
        return 0;
    QVariantMap envelope = json.toMap();
    if (!envelope.contains("data"))
        envelope = QVariantMap{{"head", QVariantMap{{"success", "true"}}}, {"data", envelope}};
    const QVariantMap reply = envelope.value("data").toMap();

    DataEngine *hub = DataEngine::getInstance();
    const QVariantMap params{{"USER_NAME", "real01"}, {"USER_PASSWORD", "pw"}};
    QString refusal;
    hub->serverCallback("loginCheck", params, true, envelope, hub->currentSession(), &refusal);

    const std::optional<QString> named =
        DataEngine::accountIdOf(reply.value("userinfo").toMap().value("userId"));
    const QString now = hub->userId();
    if (refusal.isEmpty() != named.has_value())
        Harness::fail(QStringLiteral("a sign-in naming %1 was %2")
                          .arg(named ? *named : QStringLiteral("no account"),
                               refusal.isEmpty() ? QStringLiteral("taken") : QStringLiteral("refused")));
    if (named && now != *named)
        Harness::fail(QStringLiteral("the sign-in named \"%1\" but signed in \"%2\"").arg(*named, now));
    if (!named && now != Harness::user())
        Harness::fail(QStringLiteral("a refused sign-in changed the user to \"%1\"").arg(now));
    const QString documents = hub->appPath();
    if (QDir::cleanPath(documents + now) != documents + now)
        Harness::fail(QStringLiteral("the account's folder is not a folder of its own in the documents"));

    QSet<QString> keys;
    if (now == Harness::user()) {
        keys = Harness::directoryKeysOf(reply.value("txl"));
    } else {
        // Another account: its folder goes, and the run's user comes back.
        hub->setUserId(Harness::user());
        hub->setUserPassword(QStringLiteral("pw"));
        QDir(documents + now).removeRecursively();
    }
    hub->setGlobalVar("LOGIN_USER_REALID", "real01");
    Harness::check(keys);
    return 0;
}
