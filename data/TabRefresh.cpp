/*
 * Keeps one process-wide flag, atomic so that callers need no lock.
 */
#include "data/TabRefresh.h"

#include <atomic>

namespace {
std::atomic<bool> g_needed{false};
}

bool TabRefresh::needed()
{
    return g_needed.load();
}

void TabRefresh::setNeeded(bool needed)
{
    g_needed.store(needed);
}
