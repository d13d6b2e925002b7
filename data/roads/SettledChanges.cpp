/*
 * Hands out one shared announcer, built on the first call.
 */
#include "data/roads/SettledChanges.h"

SettledChanges &SettledChanges::instance()
{
    static SettledChanges changes;
    return changes;
}
