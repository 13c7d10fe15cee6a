#pragma once

#include <cstdint>

#include "platform/types.h"

// Window procedures on Linux, where windows have none, whichever desktop the program runs on:
// the GTK window gives its window a slot, and its own messages and the desktop's hotkey presses
// are delivered through whatever procedure the slot holds, so a procedure installed in front
// of it sees them as on Windows.
namespace platform {

void AttachWindowProc(WindowHandle window, PortableWndProc own);
void DetachWindowProc(WindowHandle window);
LResult DeliverMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

}  // namespace platform
