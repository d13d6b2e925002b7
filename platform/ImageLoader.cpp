#include "platform/ImageLoader.h"

#include "platform/AppPaths.h"
#include "platform/ImageMultiFormat.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/UiLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

namespace {
// Memory cache budget in kibibytes of decoded pixels.
constexpr int kMemoryBudgetKiB = 64 * 1024;
constexpr const char *kViewUrlProperty = "xyImageUrl";

QString cacheFolder()
{
    return AppPaths::dataFolder() + QStringLiteral("/Library/Caches/images");
}
}

ImageLoader &ImageLoader::sharedManager()
{
    static auto *loader = new ImageLoader;
    return *loader;
}

ImageLoader::ImageLoader()
    : m_network(new QNetworkAccessManager(this))
{
    m_memory.setMaxCost(kMemoryBudgetKiB);
}

QString ImageLoader::diskCachePath(const QString &url) const
{
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
    return cacheFolder() + QLatin1Char('/') + QString::fromLatin1(hash);
}

QImage ImageLoader::imageFromMemoryCache(const QString &url) const
{
    const QImage *image = m_memory.object(url);
    return image ? *image : QImage();
}

void ImageLoader::clearMemory()
{
    m_memory.clear();
}

void ImageLoader::clearDisk()
{
    QDir(cacheFolder()).removeRecursively();
}

void ImageLoader::setImageWithURL(ImageView *view, const QString &url, const QString &placeholderName)
{
    if (!view)
        return;
    view->setProperty(kViewUrlProperty, url);
    const QImage cached = imageFromMemoryCache(url);
    if (!cached.isNull()) {
        view->setImage(cached);
        return;
    }
    view->setImage(placeholderName.isEmpty() ? QImage() : ImageNamed::image(placeholderName));
    QPointer<ImageView> guard(view);
    loadImage(url, [guard, url](const QImage &image, bool) {
        // Only the last URL given to a view may fill it.
        if (guard && !image.isNull() && guard->property(kViewUrlProperty).toString() == url)
            guard->setImage(image);
    });
}

void ImageLoader::cancelImageForView(ImageView *view)
{
    if (view)
        view->setProperty(kViewUrlProperty, QVariant());
}

void ImageLoader::loadImage(const QString &url, Completion completion)
{
    const QImage cached = imageFromMemoryCache(url);
    if (!cached.isNull()) {
        if (completion)
            completion(cached, true);
        emit imageLoaded(url, true);
        return;
    }
    QFile file(diskCachePath(url));
    if (file.open(QIODevice::ReadOnly)) {
        const auto image = ImageMultiFormat::imageWithData(file.readAll());
        if (image && !image->isNull()) {
            m_memory.insert(url, new QImage(*image), int(image->sizeInBytes() / 1024) + 1);
            if (completion)
                completion(*image, true);
            emit imageLoaded(url, true);
            return;
        }
    }
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    // Pictures come from web servers only; an address from a message never names a
    // local file or another kind of service.
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || address.host().isEmpty()) {
        qCDebug(lcUi) << "image address not usable";
        if (completion)
            completion(QImage(), false);
        emit imageLoaded(url, false);
        return;
    }
    const bool running = m_waiting.contains(url);
    m_waiting[url].append(completion);
    if (running)
        return;
    ++m_downloads;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, url, reply]() { finished(url, reply); });
}

void ImageLoader::finished(const QString &url, QNetworkReply *reply)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        const QByteArray data = reply->readAll();
        if (const auto decoded = ImageMultiFormat::imageWithData(data); decoded && !decoded->isNull()) {
            image = *decoded;
            QDir().mkpath(cacheFolder());
            QSaveFile out(diskCachePath(url));
            if (out.open(QIODevice::WriteOnly)) {
                out.write(data);
                out.commit();
            }
            m_memory.insert(url, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
        }
    }
    if (image.isNull())
        qCDebug(lcUi) << "image load failed, status" << status;
    deliver(url, image, false);
}

void ImageLoader::deliver(const QString &url, const QImage &image, bool fromCache)
{
    const auto completions = m_waiting.take(url);
    for (const auto &completion : completions) {
        if (completion)
            completion(image, fromCache);
    }
    emit imageLoaded(url, !image.isNull());
}
