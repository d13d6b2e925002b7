#include "data/UploadFile.h"

#include "data/DataEngine.h"
#include "data/OneTimeBody.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrl>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcData)

namespace {
// A picture or voice clip over a slow mobile link may take this long.
constexpr int kUploadTimeoutMs = 120000;

// The form's parts are told apart by a boundary of "boundary_.oOo._" and 24 random
// bytes in Base64, as Qt's multipart writer makes it: 47 characters, well within the 70
// a boundary may have.
QByteArray newBoundary()
{
    quint32 random[6];
    QRandomGenerator::global()->fillRange(random);
    return QByteArrayLiteral("boundary_.oOo._")
        + QByteArray(reinterpret_cast<const char *>(random), sizeof(random)).toBase64();
}

// The head of one part of the form: its boundary line, its header lines, an empty line.
void appendPartHead(QByteArray &form, const QByteArray &boundary, const QList<QByteArray> &headerLines)
{
    form += "--" + boundary + "\r\n";
    for (const QByteArray &line : headerLines)
        form += line + "\r\n";
    form += "\r\n";
}

void appendField(QByteArray &form, const QByteArray &boundary, const QString &name, const QString &value)
{
    appendPartHead(form, boundary, {"Content-Disposition: form-data; name=\"" + name.toUtf8() + '"'});
    form += value.toUtf8() + "\r\n";
}

// The whole form as the file servlet reads it: the save path and the client's name
// and key, then the file, under the field name "name" and the file name "fileName",
// with an empty content type ("Content-Type: ") as the servlet's clients send it. The
// file is read straight into the form, so the upload holds its bytes once. None when
// the file cannot be read whole.
std::optional<QByteArray> uploadForm(const QByteArray &boundary, const QString &savePath, QFile &file)
{
    const QByteArray closing = "\r\n--" + boundary + "--\r\n";
    QByteArray form;
    appendField(form, boundary, QStringLiteral("SavePath"), savePath);
    appendField(form, boundary, QStringLiteral("ClientKey"), QStringLiteral("1"));
    appendField(form, boundary, QStringLiteral("ClientName"), QStringLiteral("mobile_OV"));
    appendPartHead(form, boundary,
        {QByteArrayLiteral("Content-Disposition: form-data; name=\"name\"; filename=\"fileName\""),
            QByteArrayLiteral("Content-Type: ")});
    const qsizetype at = form.size();
    const qint64 size = file.size();
    form.reserve(at + size + closing.size());
    form.resize(at + size);
    if (file.read(form.data() + at, size) != size)
        return std::nullopt;
    form += closing;
    return form;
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
            const QByteArray boundary = newBoundary();
            const std::optional<QByteArray> form = uploadForm(boundary, servicePath + QLatin1Char('/') + fileName, file);
            if (!form) {
                qCWarning(lcData) << "upload refused: the local file could not be read whole";
                return fail(callback, params);
            }

            // One client per upload: nothing is shared between uploads.
            auto *network = new QNetworkAccessManager();
            QNetworkRequest request{QUrl(url)};
            request.setTransferTimeout(kUploadTimeoutMs);
            request.setHeader(
                QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=\"" + boundary + '"'));
            request.setRawHeader(QByteArrayLiteral("MIME-Version"), QByteArrayLiteral("1.0"));
            // The upload goes out once: read from a device that cannot start over, with
            // no copy kept by Qt, so that a connection closed before the servlet answers
            // fails the upload instead of storing the file a second time.
            request.setHeader(QNetworkRequest::ContentLengthHeader, form->size());
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            auto *once = new OneTimeBody(std::move(*form));
            QNetworkReply *reply = network->post(request, once);
            once->setParent(reply);
            ServerEngine::limitReplyBody(reply, sizeLimit);
            QObject::connect(reply, &QNetworkReply::finished, network, [reply, network, callback, params] {
                reply->deleteLater();
                network->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (reply->error() != QNetworkReply::NoError || ServerEngine::bodyTooLarge(reply) || status < 200
                    || status > 299) {
                    qCWarning(lcData).noquote() << QStringLiteral("upload Failure: %1").arg(reply->errorString());
                    return fail(callback, params);
                }
                const QByteArray body = reply->readAll();
                const QJsonDocument doc = QJsonDocument::fromJson(body);
                const QVariantMap object = doc.object().toVariantMap();
                qCInfo(lcData).noquote() << QStringLiteral("upload answered, 成功呢 ===")
                                         << object.value(QStringLiteral("STATUS")).toString();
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
