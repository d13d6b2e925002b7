/*
 * Picks out of successful replies what has to outlast them: the account and its stores from a
 * sign-in, and the word list from its query. begin does the immediate part and returns the slower
 * store writes as work for its caller to run. Since another sign-in may begin in between, both the
 * word list and that work are checked against a sign-in stamp before anything is stored.
 */
#include "data/ReplyHook.h"

#include "data/DataLog.h"
#include "data/DirectorySync.h"
#include "data/GlobalVariables.h"
#include "data/HubSignIn.h"
#include "data/SensitiveWords.h"
#include "data/SettingsKeys.h"
#include "data/roads/PublicRoads.h"
#include "data/store/DataDictDao.h"

ReplyHook::ReplyHook(HubSignIn &signIn, GlobalVariables &globals, DirectorySync &directory, SensitiveWords &words)
    : m_signIn(signIn), m_globals(globals), m_directory(directory), m_words(words)
{
}

// `success` goes in and out: a sign-in reply that cannot be used turns it false, with the reason
// in `refusal` when one is given. Empty work means that nothing is left to run, not that something
// failed.
ReplyHook::StoreWork ReplyHook::begin(const QString &command, const QVariantMap &params, bool &success,
    const std::optional<QVariantMap> &response, const SignInStamp &requestSignIn, QString *refusal,
    const ParsedJson::List &keptRows)
{
    if (!success || !response)
        return {};
    const QVariantMap data = response->value(QStringLiteral("data")).toMap();
    if (command == QLatin1String("loginCheck")) {
        std::optional<StoreWork> work = takeSignIn(params, data, keptRows);
        if (!work) {
            success = false;
            if (refusal)
                *refusal = QStringLiteral("服务器返回的账号信息有误，登录失败");
            return {};
        }
        return *work;
    }
    if (command == QLatin1String("queryKewordsList")) {
        // The list belongs to the user who asked for it.
        if (m_signIn.stillCurrent(requestSignIn, "queryKewordsList"))
            m_words.storeReceived(data);
    }
    return {};
}

const std::vector<std::string_view> &ReplyHook::rowsKeptInReply(const QString &command)
{
    static const std::vector<std::string_view> directory{"data", "txl", "updates"};
    static const std::vector<std::string_view> none;
    return command == QLatin1String("loginCheck") ? directory : none;
}

std::optional<ReplyHook::StoreWork> ReplyHook::takeSignIn(const QVariantMap &params, const QVariantMap &data,
                                                          const ParsedJson::List &keptRows)
{
    const QVariantMap userinfo = data.value(QStringLiteral("userinfo")).toMap();
    // The account id names the user's folder, database and push topic: a reply that
    // names none that can serve is refused before anything is written.
    const std::optional<QString> account = HubSignIn::accountIdOf(userinfo.value(QStringLiteral("userId")));
    if (!account) {
        qCWarning(lcData) << "sign-in reply refused: its \"userId\" names no usable account";
        return std::nullopt;
    }
    // This comes before the password and the real id, so a refused account leaves both untouched,
    // and before the stamp below, which has to belong to the new sign-in.
    if (!m_signIn.setUserId(*account))
        return std::nullopt;
    // Without "pwd" in the reply, no password is set here.
    if (userinfo.contains(QStringLiteral("pwd")))
        m_signIn.setUserPassword(userinfo.value(QStringLiteral("pwd")).toString());
    m_globals.setValue(SettingsKeys::kRealId, params.value(QStringLiteral("USER_NAME")));

    // The stores go into this user's database; should another sign-in have begun by
    // the time the work runs, they are left out.
    const SignInStamp signIn = m_signIn.current();
    // Keeps a missing "txl" apart from an empty one: a missing one skips the directory store,
    // while an empty one still reaches it as an empty map.
    const std::optional<QVariant> txl
        = data.contains(QStringLiteral("txl")) ? std::optional<QVariant>(data.value(QStringLiteral("txl"))) : std::nullopt;
    const QVariant apps = data.value(QStringLiteral("apps"));
    const QVariant dict = data.value(QStringLiteral("dict"));
    // The values are captured by copy because the reply may be gone when this runs; `this` is a
    // plain pointer, so the hook must outlive the work.
    return StoreWork([this, signIn, txl, keptRows, apps, dict] {
        if (!m_signIn.stillCurrent(signIn, "loginCheck"))
            return;
        if (txl)
            m_directory.store(txl->toMap(), nullptr, keptRows);
        // A value that is missing or no list is passed over silently. A failed store is only
        // logged: the dictionary below still gets its turn, and the sign-in stands.
        if (apps.typeId() == QMetaType::QVariantList && !PublicRoads::storeApps(apps))
            qCWarning(lcData) << "sign-in: the public accounts were not stored";
        if (dict.typeId() == QMetaType::QVariantList && !DataDictDao::updateDBWithSQLiteStatement(dict.toList()))
            qCWarning(lcData) << "sign-in: the data dictionary was not stored";
    });
}
