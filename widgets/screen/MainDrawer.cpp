/*
 * Holds the drawer in a QPointer, so once the drawer object is deleted both getters answer nullptr
 * instead of a dangling pointer.
 */
#include "widgets/screen/MainDrawer.h"

#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"

#include <QPointer>

namespace {
QPointer<SideDrawerController> g_drawer;
}

SideDrawerController *MainDrawer::current() { return g_drawer; }
void MainDrawer::setCurrent(SideDrawerController *drawer) { g_drawer = drawer; }

NavigationController *MainDrawer::navigationController()
{
    return g_drawer ? g_drawer->navigationController() : nullptr;
}
