#pragma once

// The phone's alert sound and vibration. Sound 1007 is a short bundled chime played
// through Qt Multimedia when an audio output exists; vibration only logs on a desktop.
// Both count their calls so tests can see them.
namespace AlertFeedback {
void playSystemSound(int soundId = 1007);
void vibrate();
int soundCount();
int vibrateCount();
void resetCounts();
// Tests and silent runs turn the actual playing off; calls still count.
void setSoundOutputEnabled(bool enabled);
}
