#include "base/Process.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

void Process::releaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
    // That gives back the main heap's free top, but of other threads' heaps only the
    // free blocks inside them. A heap's free top goes back when a large block next to
    // it is freed in that heap, and a heap whose thread has ended (work read in pieces
    // side by side leaves such heaps) is taken over by the next thread that starts.
    // So threads started together each take one over and free such a block in it.
    constexpr int kTakers = 8;
    constexpr size_t kBlock = 96 * 1024; // above the size that trims, below the one mapped apart
    std::mutex mutex;
    std::condition_variable allHeld;
    int holding = 0;
    std::vector<std::thread> takers;
    try {
        for (int t = 0; t < kTakers; ++t)
            takers.emplace_back([&] {
                // Written to, so that the compiler keeps the block (it may drop a block
                // that is only made and freed).
                auto *block = static_cast<volatile char *>(std::malloc(kBlock));
                if (block)
                    block[0] = 0;
                std::unique_lock lock(mutex);
                ++holding;
                allHeld.notify_all();
                // Held until every taker has its heap, so no two take the same.
                allHeld.wait(lock, [&] { return holding >= kTakers; });
                lock.unlock();
                std::free(const_cast<char *>(block));
            });
    } catch (const std::system_error &) {
    }
    {
        std::lock_guard lock(mutex);
        holding += kTakers - int(takers.size()); // threads that could not start hold nothing
        allHeld.notify_all();
    }
    for (std::thread &taker : takers)
        taker.join();
#endif
}

void Process::limitHeldMemory()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
#endif
}
