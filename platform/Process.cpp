/*
 * Ends the process with a status, or calls the installed hook instead and then returns to the
 * caller.
 */
#include "platform/Process.h"

#include <cstdlib>

namespace {
std::function<void(int)> g_hook;
}

void Process::exit(int status)
{
    if (g_hook) {
        g_hook(status);
        return;
    }
    std::exit(status);
}

void Process::setExitHook(std::function<void(int status)> hook)
{
    g_hook = std::move(hook);
}
