#pragma once

#include <cstdint>

#include "platform/types.h"

// Window procedures where the system keeps none (the X server, the simulated desktop). The
// backend gives each of its windows a slot that holds the window's procedure and delivers the
// window's messages through whatever the slot holds, so that a procedure installed in front of
// the window's own sees them as on Windows. GetWindowLongA, SetWindowLongA and CallWindowProcA
// of such a backend come down to these; the backend defines them with its own way of finding
// the slot, and WndProcAddressOf is defined here.
namespace platform {

// What GetWindowLongA reads. `slot` is null for a window without one: it has no procedure to
// read, as a window that is gone.
WndProcAddress ReadProcSlot(const WndProcAddress* slot, int index);

// What SetWindowLongA does: puts `value` in the slot and gives back the procedure it held.
// Nothing changes, and the answer is 0, without a slot or for a null procedure, which would
// leave the window without one.
WndProcAddress ReplaceProcSlot(WndProcAddress* slot, int index, WndProcAddress value);

// What CallWindowProcA does: calls the procedure at `proc`; 0 when there is none.
LResult CallSlotProc(WndProcAddress proc, WindowHandle window, std::uint32_t message, WParam wParam,
                     LParam lParam);

// WM_HOTKEY's lParam for a press of the hotkey registered with `modifiers` and `virtualKey`: the
// modifiers in the low word, the virtual key in the high word.
inline LParam HotKeyLParam(std::int32_t modifiers, std::int32_t virtualKey) {
  return static_cast<LParam>((virtualKey << 16) | (modifiers & 0xFFFF));
}

}  // namespace platform
