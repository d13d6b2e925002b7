// No screen uses this device description; screens take their geometry from DeviceMetrics.
#pragma once

#include <QSizeF>

#include <optional>

// What kind of device the application runs on: the screen class (by how many pixels
// the screen is high) and the system version as a number.
//   1  phone whose screen has no scale factor, or at most 480 pixels high
//   2  phone, above 480 and at most 960 pixels high
//   3  phone, above 960 pixels high
//   4  tablet whose screen has no scale factor
//   5  tablet whose screen has a scale factor
// A device that cannot tell its kind counts as a phone.
class DeviceInfo
{
public:
    enum Idiom { UnknownIdiom, PhoneIdiom, PadIdiom };
    struct Screen
    {
        Idiom idiom = PhoneIdiom;
        // Pixels per point; none when the screen does not report one.
        std::optional<qreal> scale;
        QSizeF points;
    };

    // The screen set for tests, or this device's: a phone of the laid-out size
    // (DeviceMetrics) at the primary display's pixel ratio.
    static Screen currentScreen();
    static void setScreen(const std::optional<Screen> &screen);

    static int resolutionOf(const Screen &screen);
    static int currentResolution();
    // Exactly the screen class 3.
    static bool isRunningOniPhone5();
    static bool isRunningOniPhone();
    // The system version text read as a number: "7.1.2" reads as 7.1.
    static float deviceSystemVersion();
};
