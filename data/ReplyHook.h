#pragma once

#include "base/ParsedJson.h"
#include "data/SignInStamp.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class DirectorySync;
class GlobalVariables;
class HubSignIn;
class SensitiveWords;

// What the data layer takes from a decoded reply before its caller sees it: the
// signed-in user, directory, public accounts and dictionary, and the sensitive-word
// list. Every other reply is left alone.
class ReplyHook
{
public:
    using StoreWork = std::function<void()>;

    ReplyHook(HubSignIn &signIn, GlobalVariables &globals, DirectorySync &directory, SensitiveWords &words);

    // On the main thread: checks the reply and sets what the sign-in needs at once,
    // and answers the reply's store work (none for most replies). A successful sign-in
    // that names no usable account stores nothing: `success` turns false and `refusal`
    // receives the reason. A valid `keptRows` is the list at rowsKeptInReply(command),
    // left in the parsed reply (the response then lacks it): the store work reads the
    // rows from there.
    StoreWork begin(const QString &command, const QVariantMap &params, bool &success,
                    const std::optional<QVariantMap> &response, const SignInStamp &requestSignIn, QString *refusal,
                    const ParsedJson::List &keptRows = {});
    // The path of keys from the top of a reply's envelope to a list that its store work
    // reads from the parsed reply, with no map for each of its elements (the sign-in's
    // directory: "data", "txl", "updates"); empty for every other command.
    static const std::vector<std::string_view> &rowsKeptInReply(const QString &command);

private:
    // None (nothing stored) when the reply names no usable account; otherwise the
    // sign-in is the reply's user, and the work answered stores the directory, the
    // apps and the dictionary the reply carries.
    std::optional<StoreWork> takeSignIn(const QVariantMap &params, const QVariantMap &data,
                                        const ParsedJson::List &keptRows);

    HubSignIn &m_signIn;
    GlobalVariables &m_globals;
    DirectorySync &m_directory;
    SensitiveWords &m_words;
};
