/*
 * Sorts a screen into classes 1 to 5 by its idiom, scale and height in pixels. A screen given to
 * setScreen wins; otherwise one is built on each call from DeviceMetrics and the primary display.
 * The class and phone queries both start from that screen.
 */
#include "platform/DeviceInfo.h"

#include "platform/DeviceMetrics.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
std::optional<DeviceInfo::Screen> g_screen;

bool isPhone(DeviceInfo::Idiom idiom)
{
    return idiom != DeviceInfo::PadIdiom;
}
}

DeviceInfo::Screen DeviceInfo::currentScreen()
{
    if (g_screen)
        return *g_screen;
    // The idiom keeps its phone default. Without a primary display the scale stays empty, which
    // leads to class 1.
    Screen screen;
    screen.points = DeviceMetrics::screenSize();
    if (QScreen *display = QGuiApplication::primaryScreen())
        screen.scale = display->devicePixelRatio();
    return screen;
}

void DeviceInfo::setScreen(const std::optional<Screen> &screen)
{
    g_screen = screen;
}

int DeviceInfo::resolutionOf(const Screen &screen)
{
    if (!isPhone(screen.idiom))
        return screen.scale ? 5 : 4;
    if (!screen.scale)
        return 1;
    // A height of 568 points at scale 2 is 1136 pixels, class 3; at scale 1 it is 568, class 2.
    const qreal pixelHeight = screen.points.height() * *screen.scale;
    if (pixelHeight <= 480)
        return 1;
    return pixelHeight <= 960 ? 2 : 3;
}

int DeviceInfo::currentResolution()
{
    return resolutionOf(currentScreen());
}

bool DeviceInfo::isRunningOniPhone5()
{
    return currentResolution() == 3;
}

bool DeviceInfo::isRunningOniPhone()
{
    return isPhone(currentScreen().idiom);
}

float DeviceInfo::deviceSystemVersion()
{
    return float(DeviceMetrics::systemVersionNumber());
}
