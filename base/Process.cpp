#include "base/Process.h"

#include <cstdint>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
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

void Process::preferLargePages(void *start, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kLargePage - 1);
    // A refusal (no large pages here) leaves the block as it was.
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}
