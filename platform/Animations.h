#pragma once

// Whether screen transitions and overlays animate. Off on the offscreen and minimal
// platforms (tests), so an animated push or hide finishes at once there.
namespace Animations {
bool enabled();
void setEnabled(bool enabled);
// Duration in milliseconds, or 0 when animations are off.
int duration(int milliseconds);
}
