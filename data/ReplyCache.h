#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The reply cache on disk: the raw text of the last successful reply of a request
// whose caller asked for caching (news and report lists, public-account menus), so
// that the next identical call can show it at once while its own request is under
// way. One file per command and parameters, in the current user's "cache" folder,
// named by the hex MD5 of "%1:%2" of the command and the parameters' JSON (compact,
// keys sorted), so that equal dictionaries name one file. Files outlive the run; each
// successful cached reply overwrites its file. Class operations only.
class ReplyCache
{
public:
    // The file's name.
    static QString fileName(const QString &command, const QVariantMap &params);
    // The "data" of the cached envelope, or an invalid QVariant when there is none, or
    // the file does not decode.
    static QVariant read(const QString &command, const QVariantMap &params);
    // Writes the raw reply text; whether the write succeeded.
    static bool write(const QString &command, const QVariantMap &params, const QString &content);
    // Deletes the file; whether it was deleted.
    static bool remove(const QString &command, const QVariantMap &params);

    ReplyCache() = delete;
};
