#include "platform/window_proc_slots.h"

#include "platform/user32.h"

namespace platform {

WndProcAddress ReadProcSlot(const WndProcAddress* slot, int index) {
  return slot && index == kGwlWndProc ? *slot : 0;
}

WndProcAddress ReplaceProcSlot(WndProcAddress* slot, int index, WndProcAddress value) {
  if (!slot || index != kGwlWndProc || value == 0) {
    return 0;
  }
  const WndProcAddress previous = *slot;
  *slot = value;
  return previous;
}

LResult CallSlotProc(WndProcAddress proc, WindowHandle window, std::uint32_t message, WParam wParam,
                     LParam lParam) {
  return proc ? reinterpret_cast<PortableWndProc>(proc)(window, message, wParam, lParam) : 0;
}

// A portable procedure is its own address: there is no system procedure to stand behind.
WndProcAddress WndProcAddressOf(PortableWndProc proc) {
  return reinterpret_cast<WndProcAddress>(proc);
}

}  // namespace platform
