/*
 * Saves one PNG of the application's window after a delay, when the environment names a file. The
 * timer is bound to the application object, which must exist before the call.
 */
#include "platform/WindowSnapshot.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcSnapshot, "xingyuan.platform.snapshot")

namespace {
// Start-up routing, the first replies and the first paint are over by then.
constexpr int kDefaultDelayMs = 4000;

// The active window comes first; without one, the visible window with the largest area wins, so
// 320 by 568 beats 400 by 300.
QWidget *mainWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    QWidget *largest = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        if (!largest || w->width() * w->height() > largest->width() * largest->height())
            largest = w;
    }
    return largest;
}
} // namespace

void WindowSnapshot::scheduleFromEnvironment()
{
    const QString path = qEnvironmentVariable("XINGYUAN_SCREENSHOT");
    if (path.isEmpty())
        return;
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("XINGYUAN_SCREENSHOT_DELAY_MS", &ok);
    // Unset, non-numeric or negative values give 4000; 0 is accepted.
    if (!ok || delay < 0)
        delay = kDefaultDelayMs;
    // The window is looked up when the timer fires, not now.
    QTimer::singleShot(delay, qApp, [path] {
        QWidget *window = mainWindow();
        if (!window) {
            qCWarning(lcSnapshot) << "no window to take a picture of";
            return;
        }
        if (!window->grab().save(path, "PNG"))
            qCWarning(lcSnapshot) << "cannot write the window picture to" << path;
    });
}
