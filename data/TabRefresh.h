#pragma once

// The refresh flag of the main tabs: set by whatever changed what the tabs show (a
// name, a head image, a stranger's title, the stored messages), screen or command; the
// main tab controller refreshes every tab when it is next shown and clears it. A
// command road of the data floor sets it where its answer changed such a thing, whether or not its
// screen still waits (screens read and set it as MainDrawer::needRefresh).
namespace TabRefresh {
bool needed();
void setNeeded(bool needed);
}
