#include "base/Process.h"

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

void Process::fixAllocatorThresholds()
{
#ifdef __GLIBC__
    // A block of a megabyte or more is mapped apart and unmapped when freed; a heap
    // gives back a free top of more than a megabyte. Setting either keeps both fixed.
    constexpr int kBytes = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kBytes);
    mallopt(M_TRIM_THRESHOLD, kBytes);
#endif
}
