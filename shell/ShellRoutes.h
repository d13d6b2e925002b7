#pragma once

// The application's wiring, run at start-up before the first screen (and by the test
// support): the data layer's hooks, every feature's makers on the router, and the
// shell's own screen the others open, the sign-in screen. Running it again installs
// the same makers again.
namespace ShellRoutes {
void install();
}
