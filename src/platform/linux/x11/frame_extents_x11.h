#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

struct FrameExtents {
  int left, right, top, bottom;
};

// The window manager's frame around `window` (title bar and borders), asked for before the
// window is first shown, so it can be placed with its frame. All zero when no window manager
// runs, when it has no frames, and when it does not say within a few seconds; the toolkit's
// main loop runs while it waits.
FrameExtents RequestFrameExtents(Display* display, Window window);

}  // namespace platform::x11
