#pragma once

// A picture of the application's window for runs without a screen: when the
// environment names a file in XINGYUAN_SCREENSHOT, the window is written there as
// PNG once start-up has settled (XINGYUAN_SCREENSHOT_DELAY_MS, default 4000 ms).
namespace WindowSnapshot {
void scheduleFromEnvironment();
}
