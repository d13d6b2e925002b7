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

QImage load(const QString &base)
{
    const QString svg = QStringLiteral(":/images/%1.svg").arg(base);
    if (QFile::exists(svg)) {
        QSvgRenderer renderer(svg);
        QSize size = renderer.defaultSize();
        if (size.isEmpty())
            size = QSize(24, 24);
        QImage image((QSizeF(size) * kSvgScale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        image.setDevicePixelRatio(kSvgScale);
        return image;
    }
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
