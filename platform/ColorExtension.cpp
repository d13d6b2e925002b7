/*
 * Builds colours from packed numbers, fixed values or random components, mostly by passing each
 * channel to Qt as a fraction of 255.
 */
#include "platform/ColorExtension.h"

#include <QRandomGenerator>

QColor ColorExtension::colorWithHex(qint64 hex, double alpha)
{
    // For 0xEC6D00 the shifts and masks give 236, 109 and 0, so red becomes 236 / 255, about
    // 0.925.
    const float r = float((hex >> 16) & 0xFF) / 255.0f;
    const float g = float((hex >> 8) & 0xFF) / 255.0f;
    const float b = float(hex & 0xFF) / 255.0f;
    return QColor::fromRgbF(r, g, b, float(alpha));
}

QColor ColorExtension::colorWithHex(qint64 hex)
{
    return colorWithHex(hex, 1.0);
}

QColor ColorExtension::Themecolor()
{
    return QColor::fromRgbF(236 / 255.0f, 109 / 255.0f, 0.0f, 1.0f);
}

QColor ColorExtension::colorWithRandom()
{
    auto *rng = QRandomGenerator::global();
    auto component = [rng] { return float(rng->bounded(255)) / 255.0f; };
    const float r = component(), g = component(), b = component();
    return QColor::fromRgbF(r, g, b, 1.0f);
}

QColor ColorExtension::titleBarColor()
{
    return QColor(255, 135, 30);
}
