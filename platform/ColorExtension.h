#pragma once

#include <QColor>
#include <QtGlobal>

namespace ColorExtension {
// Red from bits 16-23, green 8-15, blue 0-7; higher bits are ignored.
QColor colorWithHex(qint64 hex, double alpha);
QColor colorWithHex(qint64 hex);
// The theme colour (236, 109, 0).
QColor Themecolor();
// Each component a whole number from 0 to 254, over 255.
QColor colorWithRandom();
// Title bars and selected tab titles: (255, 135, 30).
QColor titleBarColor();
}
