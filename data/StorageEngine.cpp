#include "data/StorageEngine.h"

#include "base/HeldInput.h"
#include "base/StringPlugins.h"
#include "base/WholeFile.h"
#include "data/DataEngine.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>

Q_LOGGING_CATEGORY(lcStorage, "xingyuan.data.storage")

bool StorageEngine::downloadNetFile(const QString &urlText)
{
    const QUrl url(urlText);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCWarning(lcStorage) << "not an http address; nothing fetched";
        return false;
    }
    // The request road's limits: a transfer that goes silent fails after its timeout,
    // and a body beyond the size limit is refused rather than held in memory.
    const ServerEngine *road = DataEngine::getInstance()->serverEngine();
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(road->transferTimeout());
    QNetworkReply *reply = network.get(request);
    ServerEngine::limitReplyBody(reply, road->replySizeLimit());
    if (!reply->isFinished()) {
        // The caller blocks until the transfer ends; the loop that waits must not let
        // the user act on the screen meanwhile.
        HeldInput heldInput;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool tooLarge = ServerEngine::bodyTooLarge(reply);
    const bool failed = reply->error() != QNetworkReply::NoError || tooLarge;
    const QByteArray body = failed ? QByteArray() : reply->readAll();
    QString error = reply->errorString();
    delete reply;
    // An error page is not the file, nor is a body cut short: only a whole 2xx reply is stored.
    const bool statusOk = status >= 200 && status <= 299;
    if (failed || !statusOk) {
        if (tooLarge)
            error = QStringLiteral("reply larger than %1 bytes").arg(road->replySizeLimit());
        else if (!statusOk && status)
            error = QStringLiteral("HTTP %1").arg(status);
        qCWarning(lcStorage).noquote() << "download failed:" << error;
        return false;
    }
    qCInfo(lcStorage).noquote() << QStringLiteral("download: 下载成功");
    if (WholeFile::save(reloadNetFile(urlText), body, "downloaded file")) {
        qCInfo(lcStorage).noquote() << QStringLiteral("download stored: 保存成功.");
        return true;
    }
    qCWarning(lcStorage).noquote() << QStringLiteral("download not stored: 保存失败.");
    return false;
}

QString StorageEngine::reloadNetFile(const QString &url)
{
    return DataEngine::getInstance()->mainPath() + StringPlugins::md5Hash(url);
}

std::optional<QString> StorageEngine::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool StorageEngine::writeFile(const QString &path, const QString &content)
{
    return WholeFile::save(path, content.toUtf8(), "stored text file");
}

bool StorageEngine::removeFile(const QString &path)
{
    QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool StorageEngine::checkPath(const QString &path)
{
    return QFileInfo::exists(path);
}
