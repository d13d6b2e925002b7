#pragma once

class QWidget;

// The window that holds the application's screens, as the start-up made it. A panel
// whose screen has gone shows over it, never over a passing window such as a file
// picker, with which it would close unseen.
namespace MainWindow {
// The registered window while it lives; otherwise the first shown window that is not
// a dialog; nullptr when there is none.
QWidget *current();
void setCurrent(QWidget *window);
// Brings the window to the front: out of the task bar, raised and active (a window
// system may keep the focus where it is and only mark the window).
void bringToFront();
}
