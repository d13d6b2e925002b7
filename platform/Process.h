#pragma once

#include <functional>

// The process itself: ending it at once with a status (tests put a hook in front so
// nothing exits).
namespace Process {
void exit(int status);
void setExitHook(std::function<void(int status)> hook);
}
