#pragma once

// The refresh flag of the main tabs: set by whatever changed what the tabs show (a
// name, a head image, a stranger's title, the stored messages), screen or command; the
// main tab controller refreshes every tab when it is next shown and clears it. A
// command road of the data floor sets it where its answer changed such a thing, whether or not its
// screen still waits. This is the one holder: screens call it directly, and the
// application delegate's needRefresh / setNeedRefresh call it.
namespace TabRefresh {
bool needed();
void setNeeded(bool needed);
}
