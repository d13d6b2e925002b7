#pragma once

#include <QByteArray>
#include <QString>

// Pictures and pages the sample university serves under /fe: head images, app
// icons, the weather picture and the start pages of its web applications.
namespace PictureMaker {
// A 96x96 PNG: a rounded square in a colour picked from the seed, with the text on it.
QByteArray badge(const QString &text, const QString &seed);
// A 96x96 PNG of a sun.
QByteArray sun();
// A small HTML page titled with the name.
QByteArray page(const QString &title);
}
