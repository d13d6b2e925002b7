/*
 * Maps a command with its parameters to one file below the hub's cache path, which StorageEngine
 * reads, writes or deletes. All three operations build the path the same way, so a read finds what
 * a write with equal parameters left. Text is written as given; decoding happens only on reading.
 */
#include "data/ReplyCache.h"

#include "base/StringPlugins.h"
#include "data/DataEngine.h"
#include "data/EnvelopeCipher.h"
#include "data/StorageEngine.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
QString pathOf(const QString &command, const QVariantMap &params)
{
    return DataEngine::getInstance()->cachePath() + ReplyCache::fileName(command, params);
}
} // namespace

QString ReplyCache::fileName(const QString &command, const QVariantMap &params)
{
    // Compact JSON with sorted keys, so equal dictionaries name one file.
    const QString json
        = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(params)).toJson(QJsonDocument::Compact));
    // Both places are filled by one call, so a "%1" or "%2" inside the command or JSON stays as it
    // is; chained calls could replace it.
    return StringPlugins::md5Hash(QStringLiteral("%1:%2").arg(command, json));
}

QVariant ReplyCache::read(const QString &command, const QVariantMap &params)
{
    const std::optional<QString> text = StorageEngine::readFile(pathOf(command, params));
    if (!text)
        return QVariant();
    const std::optional<QVariantMap> envelope = EnvelopeCipher::decode(text->toLatin1());
    if (!envelope)
        return QVariant();
    return envelope->value(QStringLiteral("data"));
}

bool ReplyCache::write(const QString &command, const QVariantMap &params, const QString &content)
{
    return StorageEngine::writeFile(pathOf(command, params), content);
}

bool ReplyCache::remove(const QString &command, const QVariantMap &params)
{
    return StorageEngine::removeFile(pathOf(command, params));
}
