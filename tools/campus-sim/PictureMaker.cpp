/*
 * Makes pictures by painting on a QImage and encoding it as PNG in memory, and web pages by
 * filling HTML templates and encoding them as UTF-8. The picture functions end their painter and
 * then hand the image to png. Colours come from a hash of the seed, so the same seed gives the
 * same colour each time. Nothing is kept between calls. Drawing text needs a running
 * QGuiApplication.
 */
#include "PictureMaker.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <qrencode.h>

namespace {
constexpr int kSide = 96; // large enough for the biggest head image the screens draw
} // namespace

QByteArray PictureMaker::png(const QImage &image)
{
    QByteArray bytes;
    // The buffer writes straight into bytes, so no file is needed. A null image cannot be saved
    // and gives an empty array.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray PictureMaker::badge(const QString &text, const QString &seed)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; this also leaves the corners outside the rounded square
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The remainder keeps the hue within 0 to 359, as fromHsv requires: a hash of 725 gives hue 5.
    // Without a seed the badge is grey.
    const QColor colour = seed.isEmpty() ? QColor(180, 180, 180)
                                         : QColor::fromHsv(int(qHash(seed) % 360), 150, 220);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(image.rect(), 16, 16);
    if (!text.isEmpty()) {
        QFont font;
        font.setPixelSize(48);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, text);
    }
    painter.end();
    return png(image);
}

QByteArray PictureMaker::sun()
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 170, 0), 6, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre(kSide / 2.0, kSide / 2.0);
    // Eight rays, 45 degrees apart. Each runs from 30 to 44 pixels from the centre; the round caps
    // add 3, so it ends at 47, just inside the half side of 48. Without save and restore the
    // shifts and turns would add up from ray to ray.
    for (int i = 0; i < 8; ++i) {
        painter.save();
        painter.translate(centre);
        painter.rotate(45.0 * i);
        painter.drawLine(QPointF(0, 30), QPointF(0, 44));
        painter.restore();
    }
    // Otherwise the disc would get the rays' thick outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 200, 0));
    painter.drawEllipse(centre, 22, 22);
    painter.end();
    return png(image);
}

QByteArray PictureMaker::page(const QString &title)
{
    // The title is escaped so that markup characters in it show as text; arg fills both places of
    // %1.
    const QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
        "<body><h2>%1</h2><p>星园大学校园服务（本地演示）</p></body></html>").arg(title.toHtmlEscaped());
    return html.toUtf8();
}

QByteArray PictureMaker::cover(const QString &text, const QString &seed)
{
    // The banner of the tourist screen is 320 x 210 points: a picture of that shape.
    QImage image(480, 315, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int hue = int(qHash(seed) % 360);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 120, 235));
    // The second hue wraps round the colour circle: 340 becomes 20.
    gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 170, 190));
    painter.fillRect(image.rect(), gradient);
    QFont font;
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The margins leave 420 x 255 pixels, within which long titles wrap.
    painter.drawText(image.rect().adjusted(30, 30, -30, -30), Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.end();
    return png(image);
}

QByteArray PictureMaker::article(const QString &title, const QString &body)
{
    QString paragraphs;
    // Empty lines make no paragraph: "a", a blank line and "b" give two. Each line is escaped
    // before the tags go round it.
    for (const QString &line : body.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        paragraphs += QStringLiteral("<p>%1</p>").arg(line.toHtmlEscaped());
    // Title and paragraphs go in with one arg call, so a "%2" inside the title is not taken for a
    // place to fill.
    const QString html = QStringLiteral(
        "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>%1</title></head>"
        "<body style=\"font-family: sans-serif; padding: 14px; line-height: 1.6\"><h1 style=\"font-size: 20px\">%1</h1>"
        "%2<p style=\"color: #888\">星园大学新闻中心（本地演示）</p></body></html>")
                             .arg(title.toHtmlEscaped(), paragraphs);
    return html.toUtf8();
}

QByteArray PictureMaker::qrCode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest size that fits. It returns null on failure,
    // for instance for an empty text; otherwise the code must be freed with QRcode_free.
    QRcode *code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    constexpr int kQuiet = 4;  // modules of white around the code, as readers expect
    constexpr int kModule = 8; // pixels a module
    // A code 21 modules wide becomes 29 with the quiet zone, a picture of 232 pixels a side.
    const int modules = code->width + 2 * kQuiet;
    QImage image(modules * kModule, modules * kModule, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1) // the lowest bit is the module's colour
                painter.fillRect((x + kQuiet) * kModule, (y + kQuiet) * kModule, kModule, kModule, Qt::black);
    painter.end();
    QRcode_free(code);
    return png(image);
}
