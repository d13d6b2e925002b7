#include "platform/MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> &registered()
{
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
