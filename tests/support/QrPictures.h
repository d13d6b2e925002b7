#pragma once

#include <QImage>
#include <QList>
#include <QString>

// QR codes drawn at run time with libqrencode, for the tests that scan them.
namespace QrPictures {
// The text as a QR code (UTF-8 bytes, error correction M), `module` pixels a module, a
// white quiet zone of four modules around it.
QImage code(const QString &text, int module = 4);
// The codes side by side on one white picture, in order from left to right.
QImage sideBySide(const QList<QImage> &codes);
// The picture as a grey picture of the given width (height in proportion), whose rows
// Qt pads to four bytes whenever the width is not a multiple of four.
QImage grey(const QImage &picture, int width);
}
