#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "platform/types.h"

namespace platform::x11 {

struct HotKeyPress {
  WindowHandle window;  // 0: no hotkey of ours
  std::int32_t id;
  LParam lParam;  // as WM_HOTKEY carries it: the modifiers, and the virtual key above them
};

// The registered hotkey that a key event on the root window (a grabbed key) stands for. The
// press of a hotkey that is a modifier key alone is handed on to the focused window at once
// (its grab is synchronous), so that the modifier still works for the keys typed while it is
// held.
HotKeyPress FindHotKey(const XKeyEvent& event);

// Follows the keyboard: after a new keymap, modifier map or active group, each registered
// hotkey is grabbed on the keys that now give it, with the lock modifiers of the new map.
// Called with every event of the connection.
void FollowKeyboard(const XEvent& event);

}  // namespace platform::x11
