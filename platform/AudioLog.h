#pragma once

#include <QLoggingCategory>

// The voice recorder's and player's log category.
Q_DECLARE_LOGGING_CATEGORY(lcAudio)

namespace AudioLog {
// Sends the codec library's own messages to the debug output of the category
// instead of the terminal (once; later calls do nothing).
void captureCodecLog();
}
