#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures and pages the sample university serves under /fe: head images, app
// icons, the weather picture and the start pages of its web applications.
namespace PictureMaker {
// The picture as PNG bytes.
QByteArray png(const QImage &image);
// A 96x96 PNG: a rounded square in a colour picked from the seed, with the text on it.
QByteArray badge(const QString &text, const QString &seed);
// A 96x96 PNG of a sun.
QByteArray sun();
// A PNG of the text as a QR code (error correction M, a quiet zone of four modules,
// eight pixels a module); empty when the text cannot be encoded.
QByteArray qrCode(const QString &text);
// A small HTML page titled with the name.
QByteArray page(const QString &title);
// A 480x315 PNG for a news article or report: a colour from the seed, the text on it.
QByteArray cover(const QString &text, const QString &seed);
// An article's page: the title and the body's lines as paragraphs, as plain text.
QByteArray article(const QString &title, const QString &body);
}
