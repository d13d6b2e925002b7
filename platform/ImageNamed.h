#pragma once

#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QString>

// The application's pictures by name, as the screens name them ("empty_photo",
// "icon_leftArrow_white.png"): ":/images/<name>.svg" or ".png", with any extension
// in the name ignored. SVG pictures are drawn at twice their natural size so they
// stay sharp when scaled. An unknown name gives a null image (logged once).
namespace ImageNamed {
QImage image(const QString &name);
QPixmap pixmap(const QString &name);
// The picture for a box of `size` points: an SVG picture is rendered at that size
// (keeping its proportions, centred), any other picture is scaled into it. Null when
// there is no such picture.
QImage image(const QString &name, const QSizeF &size);
bool exists(const QString &name);
}
