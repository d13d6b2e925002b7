/*
 * Finds a picture in the compiled-in resources by a loosely written name and hands it out as a
 * QImage or QPixmap. The name is cut down to its base, an SVG is preferred to a bitmap of that
 * base, and the result is kept for the life of the process, misses included. Natural-size pictures
 * and pictures fitted to a box have separate caches.
 */
#include "platform/ImageNamed.h"

#include "platform/UiLog.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside one. It has
// to run before a ":/images" path is looked up; the flag makes later calls cost nothing.
static void initImageResources()
{
    static bool done = false;
    if (!done) {
        done = true;
        Q_INIT_RESOURCE(images);
        Q_INIT_RESOURCE(emoticons);
    }
}

namespace {

// Pictures are rasterised for the sharpest screen present (at least at their natural
// size): a picture made at twice the pixels on a screen of one pixel a point is four
// times the memory, drawn no sharper.
qreal pictureScale()
{
    return std::max<qreal>(1.0, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}

QString baseName(const QString &name)
{
    QString base = name;
    const int slash = base.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        base = base.mid(slash + 1);
    for (const char *ext : {".png", ".jpg", ".svg", ".gif"}) {
        if (base.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) {
            base.chop(4);
            break;
        }
    }
    if (base.endsWith(QLatin1String("@2x")))
        base.chop(3);
    return base;
}

QString svgPath(const QString &base)
{
    return QStringLiteral(":/images/%1.svg").arg(base);
}

// A 24x24 drawing in a 100x50 box at scale 2 is fitted to 50x50, centred at (25, 0), and painted
// 100x100 at (50, 0) on an image of 200x100 pixels. With the ratio set, that image still measures
// 100x50 points.
QImage renderSvg(const QString &path, const QSizeF &box, qreal scale)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = QSize(24, 24);
    if (!box.isEmpty())
        size = size.scaled(box, Qt::KeepAspectRatio);
    const QSizeF canvas = box.isEmpty() ? size : box;
    QImage image((canvas * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF origin((canvas.width() - size.width()) / 2, (canvas.height() - size.height()) / 2);
    renderer.render(&painter, QRectF(origin * scale, size * scale));
    painter.end();
    image.setDevicePixelRatio(scale);
    return image;
}

QImage load(const QString &base)
{
    const QString svg = svgPath(base);
    if (QFile::exists(svg))
        return renderSvg(svg, QSizeF(), pictureScale());
    for (const char *ext : {".png", ".jpg", ".gif"}) {
        const QString path = QStringLiteral(":/images/%1%2").arg(base, QLatin1String(ext));
        if (QFile::exists(path))
            return QImage(path);
    }
    return {};
}

} // namespace

QImage ImageNamed::image(const QString &name)
{
    initImageResources();
    static QHash<QString, QImage> cache;
    const QString base = baseName(name);
    auto it = cache.constFind(base);
    if (it != cache.constEnd())
        return *it;
    QImage image = load(base);
    if (image.isNull())
        qCWarning(lcUi) << "no picture named" << name;
    // A null image is stored too, so a missing name is searched for and logged just once.
    cache.insert(base, image);
    return image;
}

QPixmap ImageNamed::pixmap(const QString &name)
{
    return QPixmap::fromImage(image(name));
}

bool ImageNamed::exists(const QString &name)
{
    return !image(name).isNull();
}

QImage ImageNamed::image(const QString &name, const QSizeF &size)
{
    if (size.isEmpty())
        return image(name);
    initImageResources();
    static QHash<QString, QImage> cache;
    const QString base = baseName(name);
    const QString key = QStringLiteral("%1@%2x%3").arg(base).arg(size.width()).arg(size.height());
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QImage result;
    const QString svg = svgPath(base);
    if (QFile::exists(svg)) {
        result = renderSvg(svg, size, pictureScale());
    } else {
        const QImage natural = image(name);
        if (!natural.isNull()) {
            const qreal scale = pictureScale();
            // Unlike an SVG, a bitmap is not padded to the box: 300x300 in a 100x50 box at scale 2
            // becomes 100x100 pixels, which is 50x50 points.
            result = natural.scaled((size * scale).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            result.setDevicePixelRatio(scale);
        }
    }
    cache.insert(key, result);
    return result;
}
