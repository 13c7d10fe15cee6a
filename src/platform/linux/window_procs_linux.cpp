/*
 * Keeps a list of slots, each pairing a window with the procedure address its messages go through.
 * Windows are attached and detached by the GTK window, and every lookup takes the first slot for a
 * window by linear search. Delivering a message, reading the procedure or replacing it all go
 * through that slot, and a window with no slot is treated as one that is gone: a delivered message
 * returns 0.
 */
#include "platform/linux/window_procs_linux.h"

#include <algorithm>
#include <vector>

#include "platform/user32.h"
#include "platform/window_proc_slots.h"

namespace platform {
namespace {

struct Slot {
  WindowHandle window;
  WndProcAddress proc;
};

std::vector<Slot>& Slots() {
  static std::vector<Slot> slots;
  return slots;
}

Slot* Find(WindowHandle window) {
  auto& slots = Slots();
  const auto it =
      std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.window == window; });
  // The pointer points into the vector and stays valid only until the next attach or detach.
  return it == slots.end() ? nullptr : &*it;
}

}  // namespace

void AttachWindowProc(WindowHandle window, PortableWndProc own) {
  // Attaching the same window twice adds a second slot: lookups see only the first, and a detach
  // removes both.
  Slots().push_back({window, WndProcAddressOf(own)});
}

void DetachWindowProc(WindowHandle window) {
  std::erase_if(Slots(), [&](const Slot& s) { return s.window == window; });
}

LResult DeliverMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
  const Slot* slot = Find(window);
  return slot ? CallWindowProcA(slot->proc, window, message, wParam, lParam) : 0;
}

// Windows without a slot have no procedure to read or replace, as a window that is gone.
WndProcAddress GetWindowLongA(WindowHandle window, int index) {
  const Slot* slot = Find(window);
  return ReadProcSlot(slot ? &slot->proc : nullptr, index);
}

WndProcAddress SetWindowLongA(WindowHandle window, int index, WndProcAddress value) {
  Slot* slot = Find(window);
  return ReplaceProcSlot(slot ? &slot->proc : nullptr, index, value);
}

LResult CallWindowProcA(WndProcAddress proc, WindowHandle window, std::uint32_t message,
                        WParam wParam, LParam lParam) {
  return CallSlotProc(proc, window, message, wParam, lParam);
}

}  // namespace platform
