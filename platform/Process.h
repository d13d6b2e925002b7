#pragma once

#include <functional>

// Ends the process at once with a status. Tests put a hook in front so nothing exits.
namespace Process {
void exit(int status);
void setExitHook(std::function<void(int status)> hook);
}
