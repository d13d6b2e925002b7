#pragma once

class NavigationController;
class SideDrawerController;

// The main screen's side drawer, whose navigation stack every screen pushes onto and
// pops from. The start-up and the sign-in set it when they build it; until then
// there is none, and the base screen's back action does nothing.
namespace MainDrawer {
SideDrawerController *current();
void setCurrent(SideDrawerController *drawer);
// The navigation stack that holds the main drawer, or nullptr.
NavigationController *navigationController();
}
