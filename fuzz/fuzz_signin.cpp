// The sign-in reply hook with its directory load: the input is the reply's "data" (or
// a whole envelope with "head" and "data"), read as the request road reads a reply (the
// directory's rows left in the parsed text) and handed to the hub as a successful
// "loginCheck" reply. The user may change only to the account the reply names; the
// run's own user is signed in again before the next input.
#include "Harness.h"

#include "base/AppPaths.h"
#include "base/ParsedJson.h"
#include "data/DataEngine.h"
#include "data/ReplyHook.h"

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
    QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool whole = json.toMap().contains("data");
    if (!whole)
        text = "{\"head\":{\"success\":\"true\"},\"data\":" + text + "}";
    ParsedJson::List rows;
    const std::optional<QVariantMap> envelope
        = ParsedJson::readObject(text, ReplyHook::rowsKeptInReply("loginCheck"), &rows);
    if (!envelope)
        return 0; // a byte order mark before the data, which no reply carries inside
    const QVariantMap reply = whole ? json.toMap().value("data").toMap() : json.toMap();

    DataEngine *hub = DataEngine::getInstance();
    const QVariantMap params{{"USER_NAME", "real01"}, {"USER_PASSWORD", "pw"}};
    QString refusal;
    bool success = true;
    if (const DataEngine::StoreWork work = hub->beginReplyHook(
            "loginCheck", params, success, envelope, hub->currentSignIn(), &refusal, rows))
        work();
    hub->endReplyHook("loginCheck", success);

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
