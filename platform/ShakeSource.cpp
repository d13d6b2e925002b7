/*
 * Provides one shared source, built on first use, that signals shakes.
 */
#include "platform/ShakeSource.h"

ShakeSource &ShakeSource::instance()
{
    static ShakeSource source;
    return source;
}

void ShakeSource::shake()
{
    emit motionBegan();
    emit motionEnded();
}
