#pragma once

#include <cstdint>

#include "platform/types.h"

// The X11 desktop's answers to the calls of user32.h (window_tree, topmost and hotkeys_linux),
// reached through user32_linux.cpp.
namespace platform::x11 {

int GetCursorPos(Point* point);
WindowHandle WindowFromPoint(Point point);
WindowHandle GetParent(WindowHandle window);
int GetWindowTextA(WindowHandle window, char* buffer, int capacity);
int SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                 unsigned flags);
int RegisterHotKey(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                   std::int32_t virtualKey);
int UnregisterHotKey(WindowHandle window, std::int32_t id);

}  // namespace platform::x11
