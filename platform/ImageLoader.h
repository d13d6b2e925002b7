#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ImageView;
class QNetworkAccessManager;
class QNetworkReply;

// Loads pictures from URLs into image views, with a memory cache and a disk cache
// (the data folder's "Library/Caches/images", one file per URL named by its MD5).
// Every picture, downloaded or read back from disk, is decoded through
// ImageMultiFormat::imageWithData. A failed load leaves the placeholder. A view
// shows only the last URL given to it, and plays an animated GIF. Callers put a path
// that does not begin with "http" under the file-engine URL themselves; the loader
// takes whole URLs.
class ImageLoader : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage &image, bool fromCache)>;

    static ImageLoader &sharedManager();
    // The file server's base address. A picture reference that is empty comes out as
    // this base; an address that is empty or only the base names no picture: it shows
    // the placeholder and is never fetched. Any thread may set it.
    static void setFileServerBase(const QString &base);
    static bool namesNoPicture(const QString &url);

    // Shows the placeholder picture (by name; none when empty) at once, then the image.
    void setImageWithURL(ImageView *view, const QString &url, const QString &placeholderName);
    // Forgets the address given to the view, so a load still running for it leaves the
    // view alone (the view is about to show a picture from elsewhere).
    void cancelImageForView(ImageView *view);
    // Loads the image (an animation's first frame); the completion runs on the main
    // thread with a null image on failure.
    void loadImage(const QString &url, Completion completion);

    QImage imageFromMemoryCache(const QString &url) const;
    QString diskCachePath(const QString &url) const;
    void clearMemory();
    void clearDisk();

    // Downloads started since the start (tests read it to tell a cache hit).
    int downloadCount() const { return m_downloads; }

signals:
    void imageLoaded(const QString &url, bool success);

private:
    // A decoded picture; an animated GIF keeps its data for the view to play.
    struct Picture
    {
        QImage image;
        QByteArray animation;
    };
    using PictureCompletion = std::function<void(const Picture &picture, bool fromCache)>;

    ImageLoader();
    void loadPicture(const QString &url, PictureCompletion completion);
    std::optional<Picture> decode(const QByteArray &data) const;
    void remember(const QString &url, const Picture &picture);
    void finished(const QString &url, QNetworkReply *reply);
    void deliver(const QString &url, const Picture &picture, bool fromCache);

    QNetworkAccessManager *m_network;
    QCache<QString, Picture> m_memory;
    QHash<QString, QList<PictureCompletion>> m_waiting;
    int m_downloads = 0;
};
