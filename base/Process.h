#pragma once

#include <functional>

// The process itself: ending it at once with a status (tests put a hook in front so
// nothing exits), and giving its free memory back.
namespace Process {
void exit(int status);
void setExitHook(std::function<void(int status)> hook);
// Hands the pages that the allocator holds free back to the system, where the C
// library can: after a large piece of work has let its memory go, what stays
// resident is what the process still uses.
void releaseFreeMemory();
// Fixes the allocator's thresholds instead of letting them grow with the largest block
// ever freed: work spread over threads leaves free memory at the top of each thread's
// heap, which the allocator gives back only once that top passes its threshold (grown
// past a reply of megabytes, that threshold would keep tens of megabytes resident).
void limitHeldMemory();
}
