#pragma once

#include <string>

#include "platform/types.h"

// What the Wayland desktops' probe reads on the 10 ms path: the latest word that code inside
// the compositor (KWin's script, the GNOME Shell extension) pushed about the pointer and the
// window under it. Nothing is asked of the compositor here.
namespace platform {

struct PushedPointer {
  bool known = false;  // nothing came since sampling started
  Point point = {0, 0};
  WindowHandle window = 0;  // 0: no window under the pointer
  std::string title;
};

// GetCursorPos over the latest push: 0 while nothing came yet, as when the cursor cannot be
// read, so that the report keeps the earlier values.
int PushedCursorPos(const PushedPointer& pushed, Point* point);
// WindowFromPoint: the probe asks about the point PushedCursorPos gave, whose window came with it.
WindowHandle PushedWindowFromPoint(const PushedPointer& pushed, Point point);
// GetWindowTextA: the title that came with `window`, cut as Windows cuts it.
int PushedWindowText(const PushedPointer& pushed, WindowHandle window, char* buffer, int capacity);

}  // namespace platform
