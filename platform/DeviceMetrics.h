#pragma once

#include <QSizeF>
#include <QString>

// The phone the screens are laid out for: screen size in points and the system
// version text. Tests set both; the application keeps the defaults.
class DeviceMetrics
{
public:
    static QSizeF screenSize();             // 320 x 568 unless set
    static void setScreenSize(const QSizeF &size);
    static QString systemVersion();         // "8.0" unless set
    static void setSystemVersion(const QString &version);
    // The leading "major.minor" of the version text as a number ("7.0.6" -> 7.0).
    static double systemVersionNumber();
    // Strictly above 7.0: screens start their content 20 points lower (status bar).
    static bool isAboveSeven();
    // 64 above 7.0, else 44: the height of a title bar and the top of a screen's content.
    static int topBarHeight();
    // 20 above 7.0, else 0.
    static int statusBarHeight();
    static void reset();
};
