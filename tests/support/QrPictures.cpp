/*
 * Draws test pictures on white RGB32 images: a QR code from libqrencode's module grid, or several
 * pictures joined in a row. A third step makes a scaled grey copy, and since all work on plain
 * QImages, one result can feed the next.
 */
#include "support/QrPictures.h"

#include <QPainter>

#include <qrencode.h>

namespace QrPictures {

QImage code(const QString &text, int module)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest size that fits; text it cannot encode gives a
    // null image.
    QRcode *qr = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!qr)
        return {};
    constexpr int kQuiet = 4;
    // A code 21 modules wide at 4 pixels a module gives (21 + 8) * 4 = 116 pixels a side.
    const int side = (qr->width + 2 * kQuiet) * module;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x)
            if (qr->data[y * qr->width + x] & 1) // the lowest bit is the module's colour
                painter.fillRect((x + kQuiet) * module, (y + kQuiet) * module, module, module, Qt::black);
    painter.end();
    QRcode_free(qr);
    return image;
}

QImage sideBySide(const QList<QImage> &codes)
{
    int width = 0;
    int height = 0;
    // The tallest picture sets the height; shorter ones sit at the top with white below.
    for (const QImage &c : codes) {
        width += c.width();
        height = qMax(height, c.height());
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    int x = 0;
    for (const QImage &c : codes) {
        painter.drawImage(x, 0, c);
        x += c.width();
    }
    return image;
}

QImage grey(const QImage &picture, int width)
{
    return picture.scaledToWidth(width, Qt::FastTransformation).convertToFormat(QImage::Format_Grayscale8);
}

} // namespace QrPictures
