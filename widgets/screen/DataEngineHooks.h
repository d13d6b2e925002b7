#pragma once

// What the data layer learns from the screens' side: whether the application is active
// (a check-in waits while it is not) and, for the image loader, the file server's
// address. The shell installs them at start-up, and the test support for the tests.
namespace DataEngineHooks {
void install();
}
