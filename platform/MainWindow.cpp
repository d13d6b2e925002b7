/*
 * Keeps one registered window and searches the shown top-level windows when there is none;
 * bringToFront() acts on whichever current() yields.
 */
#include "platform/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> &registered()
{
    // Reads null once the window is destroyed, which sends current() to its search.
    static QPointer<QWidget> window;
    return window;
}
}

QWidget *MainWindow::current()
{
    if (QWidget *window = registered())
        return window;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !top->parentWidget() && !qobject_cast<QDialog *>(top))
            return top;
    }
    return nullptr;
}

void MainWindow::setCurrent(QWidget *window)
{
    registered() = window;
}

void MainWindow::bringToFront()
{
    QWidget *window = current();
    if (!window)
        return; // not made yet: it shows in front when it is
    // Clears the minimized bit alone, so a maximized window comes back maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
