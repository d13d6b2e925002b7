/*
 * Turns the bytes of a picture file into a bitmap ready to show. imageWithData runs the steps in
 * order: decode, redraw at 640 pixels wide when the data is large, then turn and mirror by the
 * EXIF orientation, which is read from the original bytes and not from the bitmap. A GIF leaves
 * right after decoding, and data that cannot be decoded gives std::nullopt. The functions share no
 * state.
 */
#include "platform/ImageMultiFormat.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTransform>

namespace ImageMultiFormat {

bool isGif(const QByteArray &data)
{
    // GIF87a and GIF89a both begin with these four bytes.
    return data.startsWith("GIF8");
}

std::optional<QImage> imageWithData(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Kept off because the orientation is applied below; with it on, a picture would be turned
    // twice.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (isGif(data))
        return image; // the animation is played by the view; never redrawn
    // The byte size decides, not the pixel size, and the redraw comes before the turning:
    // 4000x3000 stored pixels with EXIF orientation 6 become 640x480 here and 480x640 after it.
    if (data.size() >= kShrinkThreshold)
        image = compressImageWith(image);
    const Orientation orientation = imageOrientationFromImageData(data);
    if (orientation != Orientation::Up)
        image = applyOrientation(image, orientation);
    return image;
}

QImage compressImageWith(const QImage &image)
{
    const float w = float(image.width());
    const float h = float(image.height());
    if (w <= 0 || h <= 0)
        return image;
    const float r = float(double(w) / 640.0);
    const float H = float(double(h) / double(r));
    // 1280x960 gives r = 2 and a canvas of 640x480. A strip of 10000x5 gives H = 0.32, which would
    // round to no rows, so one row is the least.
    QImage canvas(640, qMax(1, qRound(H)), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF target;
    // H comes from the same ratio, so both branches give about 640 by H and differ only by float
    // rounding.
    if (w / 640.0f > h / H)
        target = QRectF(0, 0, w / (h / H), H);
    else
        target = QRectF(0, 0, 640, h / (w / 640.0f));
    painter.drawImage(target, image);
    painter.end();
    return canvas;
}

Orientation imageOrientationFromImageData(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return Orientation::Up;
    // Qt reports the EXIF orientation as the transformation that undoes it.
    switch (reader.transformation()) {
    case QImageIOHandler::TransformationMirror: return exifOrientationToiOSOrientation(2);
    case QImageIOHandler::TransformationRotate180: return exifOrientationToiOSOrientation(3);
    case QImageIOHandler::TransformationFlip: return exifOrientationToiOSOrientation(4);
    case QImageIOHandler::TransformationFlipAndRotate90: return exifOrientationToiOSOrientation(5);
    case QImageIOHandler::TransformationRotate90: return exifOrientationToiOSOrientation(6);
    case QImageIOHandler::TransformationMirrorAndRotate90: return exifOrientationToiOSOrientation(7);
    case QImageIOHandler::TransformationRotate270: return exifOrientationToiOSOrientation(8);
    default: return Orientation::Up;
    }
}

Orientation exifOrientationToiOSOrientation(qint32 exif)
{
    switch (exif) {
    case 2: return Orientation::UpMirrored;
    case 3: return Orientation::Down;
    case 4: return Orientation::DownMirrored;
    case 5: return Orientation::LeftMirrored;
    case 6: return Orientation::Right;
    case 7: return Orientation::RightMirrored;
    case 8: return Orientation::Left;
    default: return Orientation::Up;
    }
}

QImage applyOrientation(const QImage &image, Orientation orientation)
{
    QTransform t;
    bool mirror = false;
    switch (orientation) {
    case Orientation::Up: return image;
    case Orientation::UpMirrored: mirror = true; break;
    case Orientation::Down: t.rotate(180); break;
    case Orientation::DownMirrored: t.rotate(180); mirror = true; break;
    case Orientation::Left: t.rotate(270); break;
    case Orientation::LeftMirrored: t.rotate(270); mirror = true; break;
    case Orientation::Right: t.rotate(90); break;
    case Orientation::RightMirrored: t.rotate(90); mirror = true; break;
    }
    // Mirroring comes first, then the turn: with a quarter turn the reverse order would give the
    // other mirrored orientation.
    QImage out = mirror ? image.mirrored(true, false) : image;
    return t.isIdentity() ? out : out.transformed(t);
}

} // namespace ImageMultiFormat
