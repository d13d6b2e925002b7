#pragma once

#include <cstddef>
#include <functional>

// The process itself: ending it at once with a status (tests put a hook in front so
// nothing exits), and the C library allocator's thresholds.
namespace Process {
void exit(int status);
void setExitHook(std::function<void(int status)> hook);
// Fixes the sizes from which the C library's allocator maps a block apart and gives a
// heap's free top back, which it otherwise raises to the largest block ever freed.
// The process frees blocks of tens of megabytes (a sign-in's body and the parser's
// buffers): after them, every thread's heap would keep as much memory resident as it
// ever held at once (the network thread's pieces of a reply, the store thread's load).
// Called before the first large reply; safe to call more than once.
void fixAllocatorThresholds();
// Asks that the whole large pages (2 MB) inside a block of `bytes` at `start` be
// backed by large pages when first touched: one fault for each instead of one for
// every small page. For a block that is about to be filled afresh, tens of megabytes
// at once; does nothing where the system has no such pages.
void preferLargePages(void *start, std::size_t bytes);
}
