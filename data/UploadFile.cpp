#include "data/UploadFile.h"

#include "data/DataEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcData)

namespace {
// A picture or voice clip over a slow mobile link may take this long.
constexpr int kUploadTimeoutMs = 120000;

QHttpPart textPart(const QString &name, const QString &value)
{
    QHttpPart part;
    part.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                      QByteArrayLiteral("form-data; name=\"") + name.toUtf8() + '"');
    part.setBody(value.toUtf8());
    return part;
}

void fail(const ServerEngine::ReplyCallback &callback, const QVariantMap &params)
{
    if (callback)
        callback(false, -1, QStringLiteral("上传失败"), QVariant(), params);
}
}

QString UploadFile::uploadUrl()
{
    QString base = DataEngine::getInstance()->fileEngineUrl();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/FileServlet");
}

bool UploadFile::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

void UploadFile::uploadFileWithFilePath(const QString &filePath, const QString &servicePath, const QVariantMap &params,
                                        ServerEngine::ReplyCallback callback)
{
    QObject *mainContext = QCoreApplication::instance();
    if (!mainContext)
        return;
    const QString url = uploadUrl();
    const qint64 sizeLimit = DataEngine::getInstance()->serverEngine()->replySizeLimit();
    // Queued: the callback never runs inside this call, and always on the main thread.
    QMetaObject::invokeMethod(
        mainContext,
        [filePath, servicePath, params, callback = std::move(callback), url, sizeLimit] {
            const QString fileName = params.value(QStringLiteral("filename")).toString();
            // The name becomes part of a server path: only a plain name is sent.
            if (!isPlainFileName(fileName)) {
                qCWarning(lcData) << "upload refused: the file name is not a plain name";
                return fail(callback, params);
            }
            QFile file(filePath);
            if (!file.open(QIODevice::ReadOnly)) {
                qCWarning(lcData) << "upload refused: the local file cannot be read";
                return fail(callback, params);
            }
            // The file is read whole into memory: one beyond the size limit is refused.
            if (file.size() > sizeLimit) {
                qCWarning(lcData) << "upload refused: the file is larger than" << sizeLimit << "bytes";
                return fail(callback, params);
            }
            const QByteArray content = file.readAll();

            auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            multiPart->append(textPart(QStringLiteral("SavePath"), servicePath + QLatin1Char('/') + fileName));
            multiPart->append(textPart(QStringLiteral("ClientKey"), QStringLiteral("1")));
            multiPart->append(textPart(QStringLiteral("ClientName"), QStringLiteral("mobile_OV")));
            QHttpPart filePart;
            filePart.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                                  QByteArrayLiteral("form-data; name=\"name\"; filename=\"fileName\""));
            // The file servlet's clients send an empty content type ("Content-Type: ").
            // Qt leaves out a raw header whose value is a null byte array, so the value
            // is an empty one that is not null.
            filePart.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral(""));
            filePart.setBody(content);
            multiPart->append(filePart);

            // One client per upload: nothing is shared between uploads.
            auto *network = new QNetworkAccessManager();
            QNetworkRequest request{QUrl(url)};
            request.setTransferTimeout(kUploadTimeoutMs);
            QNetworkReply *reply = network->post(request, multiPart);
            multiPart->setParent(reply);
            ServerEngine::limitReplyBody(reply, sizeLimit);
            QObject::connect(reply, &QNetworkReply::finished, network, [reply, network, callback, params] {
                reply->deleteLater();
                network->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (reply->error() != QNetworkReply::NoError || ServerEngine::bodyTooLarge(reply) || status < 200
                    || status > 299) {
                    qCWarning(lcData).noquote() << QStringLiteral("Failure: %1").arg(reply->errorString());
                    return fail(callback, params);
                }
                const QByteArray body = reply->readAll();
                const QJsonDocument doc = QJsonDocument::fromJson(body);
                const QVariantMap object = doc.object().toVariantMap();
                qCInfo(lcData).noquote() << QStringLiteral("成功呢 ===") << object.value(QStringLiteral("STATUS")).toString();
                if (!callback)
                    return;
                if (body.isEmpty() || !doc.isObject()
                    || object.value(QStringLiteral("STATUS")).toString() != QLatin1String("SUCCEED"))
                    return fail(callback, params);
                callback(true, 1, QStringLiteral("上传成功"), object, params);
            });
        },
        Qt::QueuedConnection);
}
