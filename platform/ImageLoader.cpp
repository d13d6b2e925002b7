/*
 * Loads pictures by URL for views and callbacks, looking in a memory cache, then a disk cache,
 * then on the network. setImageWithURL and loadImage both go through loadPicture, which answers
 * cache hits before it returns and lets requests for a URL already being downloaded share that
 * download. finished() decodes and stores the reply, and deliver() answers everyone waiting. The
 * caches and the waiting list have no lock, so calls belong on the loader's own thread; only the
 * file server base is guarded by a mutex.
 */
#include "platform/ImageLoader.h"

#include "base/AppPaths.h"
#include "base/WholeFile.h"
#include "platform/ImageMultiFormat.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/UiLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {
// Memory cache budget in kibibytes of decoded pixels.
constexpr int kMemoryBudgetKiB = 64 * 1024;
// Holds the URL a view last asked for; an answer for a different URL is dropped.
constexpr const char *kViewUrlProperty = "xyImageUrl";

QString cacheFolder()
{
    return AppPaths::dataFolder() + QStringLiteral("/Library/Caches/images");
}

QMutex baseMutex;
QString fileServerBase; // without a trailing "/"

QString withoutTrailingSlashes(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}
}

void ImageLoader::setFileServerBase(const QString &base)
{
    QMutexLocker lock(&baseMutex);
    fileServerBase = withoutTrailingSlashes(base);
}

bool ImageLoader::namesNoPicture(const QString &url)
{
    if (url.trimmed().isEmpty())
        return true;
    QMutexLocker lock(&baseMutex);
    // Both sides are compared without trailing slashes, so the base matches with or without them,
    // while an address below it does not. With no base set, only blank text names no picture.
    return !fileServerBase.isEmpty() && withoutTrailingSlashes(url) == fileServerBase;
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
    // The hash gives a fixed-length file name free of separators, whatever the URL contains.
    // Changing it would leave existing cache files unfound.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
    return cacheFolder() + QLatin1Char('/') + QString::fromLatin1(hash);
}

QImage ImageLoader::imageFromMemoryCache(const QString &url) const
{
    const Picture *picture = m_memory.object(url);
    return picture ? picture->image : QImage();
}

void ImageLoader::clearMemory()
{
    m_memory.clear();
}

void ImageLoader::clearDisk()
{
    QDir(cacheFolder()).removeRecursively();
}

std::optional<ImageLoader::Picture> ImageLoader::decode(const QByteArray &data) const
{
    const auto image = ImageMultiFormat::imageWithData(data);
    // Bytes that do not decode give no picture, so a damaged cache file counts as a miss.
    if (!image || image->isNull())
        return std::nullopt;
    Picture picture{*image, {}};
    if (ImageMultiFormat::isGif(data))
        picture.animation = data; // the view plays it when it has more than one frame
    return picture;
}

void ImageLoader::remember(const QString &url, const Picture &picture)
{
    // The cost is in KiB, plus one so that a tiny picture is not free: 40000 bytes cost 39 + 1 =
    // 40. The cache owns the new object and deletes it at once if its cost exceeds the budget, so
    // callers go on with their own copy.
    const qsizetype bytes = picture.image.sizeInBytes() + picture.animation.size();
    m_memory.insert(url, new Picture(picture), int(bytes / 1024) + 1);
}

void ImageLoader::setImageWithURL(ImageView *view, const QString &url, const QString &placeholderName)
{
    if (!view)
        return;
    // Set before the lookup, so a download still running for the view's earlier URL can no longer
    // fill it.
    view->setProperty(kViewUrlProperty, url);
    const auto show = [](ImageView *target, const Picture &picture) {
        target->setImage(picture.image);
        if (!picture.animation.isEmpty())
            target->setAnimatedImageData(picture.animation);
    };
    // A memory hit skips the placeholder, and this path emits no imageLoaded.
    if (const Picture *cached = m_memory.object(url)) {
        show(view, *cached);
        return;
    }
    view->setImage(placeholderName.isEmpty() ? QImage() : ImageNamed::image(placeholderName));
    // The view may be destroyed before the download ends; the guarded pointer then turns null.
    QPointer<ImageView> guard(view);
    loadPicture(url, [guard, url, show](const Picture &picture, bool) {
        // Only the last URL given to a view may fill it.
        if (guard && !picture.image.isNull() && guard->property(kViewUrlProperty).toString() == url)
            show(guard, picture);
    });
}

void ImageLoader::cancelImageForView(ImageView *view)
{
    // The download itself goes on and can still fill the caches; only its answer to this view is
    // dropped.
    if (view)
        view->setProperty(kViewUrlProperty, QVariant());
}

void ImageLoader::loadImage(const QString &url, Completion completion)
{
    loadPicture(url, [completion = std::move(completion)](const Picture &picture, bool fromCache) {
        if (completion)
            completion(picture.image, fromCache);
    });
}

void ImageLoader::loadPicture(const QString &url, PictureCompletion completion)
{
    if (namesNoPicture(url)) {
        // An empty reference: the placeholder stays, and the file server's root is not asked.
        if (completion)
            completion(Picture(), false);
        emit imageLoaded(url, false);
        return;
    }
    if (const Picture *cached = m_memory.object(url)) {
        // Copied because the completion may load other pictures, and their inserts can evict the
        // cached entry.
        const Picture picture = *cached;
        if (completion)
            completion(picture, true);
        emit imageLoaded(url, true);
        return;
    }
    QFile file(diskCachePath(url));
    if (file.open(QIODevice::ReadOnly)) {
        // A file that does not decode falls through to the network, and a good reply then replaces
        // it.
        if (const auto picture = decode(file.readAll())) {
            remember(url, *picture);
            if (completion)
                completion(*picture, true);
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
            completion(Picture(), false);
        emit imageLoaded(url, false);
        return;
    }
    // Must be read before the next line, which creates the entry. Later callers only join the
    // list, so one URL has one request at a time.
    const bool running = m_waiting.contains(url);
    m_waiting[url].append(completion);
    if (running)
        return;
    ++m_downloads;
    QNetworkRequest request(address);
    // Redirects from http to https are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    // The URL as asked for is kept, not a redirected one, since the waiting list and both caches
    // are keyed by it.
    connect(reply, &QNetworkReply::finished, this, [this, url, reply]() { finished(url, reply); });
}

void ImageLoader::finished(const QString &url, QNetworkReply *reply)
{
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    // A reply without an HTTP status gives 0 and counts as failed.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Picture picture;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        const QByteArray data = reply->readAll();
        if (const auto decoded = decode(data)) {
            picture = *decoded;
            QDir().mkpath(cacheFolder());
            // The received bytes are stored, not the decoded image, so a GIF can still play when
            // read back from disk.
            WholeFile::save(diskCachePath(url), data, "picture cache file");
            remember(url, picture);
        }
    }
    if (picture.image.isNull())
        qCDebug(lcUi) << "image load failed, status" << status;
    // Runs after a failure too, with a null picture. Otherwise the waiting entry would remain and
    // later requests for this URL would never start a download.
    deliver(url, picture, false);
}

void ImageLoader::deliver(const QString &url, const Picture &picture, bool fromCache)
{
    // The entry is removed before the callbacks run, so a completion that asks for the same URL
    // again after a failure starts a new download.
    const auto completions = m_waiting.take(url);
    for (const auto &completion : completions) {
        if (completion)
            completion(picture, fromCache);
    }
    // The flag tells whether a picture arrived, not whether it came from a cache.
    emit imageLoaded(url, !picture.image.isNull());
}
