#include "platform/ImageNamed.h"

#include "platform/UiLog.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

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

// SVG pictures are rasterised at this multiple of their natural size.
constexpr qreal kSvgScale = 2.0;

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
        return renderSvg(svg, QSizeF(), kSvgScale);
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
        result = renderSvg(svg, size, kSvgScale);
    } else {
        const QImage natural = image(name);
        if (!natural.isNull()) {
            result = natural.scaled((size * kSvgScale).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            result.setDevicePixelRatio(kSvgScale);
        }
    }
    cache.insert(key, result);
    return result;
}
