#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform::x11 {

struct HotKeyPress {
  WindowHandle window;  // 0: no hotkey of ours
  std::int32_t id;
  LParam lParam;  // as WM_HOTKEY carries it: the modifiers, and the virtual key above them
};

// The registered hotkey that a key press on the root window (its key code and modifier
// state) stands for.
HotKeyPress FindHotKey(unsigned int keyCode, unsigned int state);

}  // namespace platform::x11
