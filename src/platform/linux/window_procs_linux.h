#pragma once

#include <cstdint>

#include "platform/types.h"

// Window procedures on X11, where windows have none: the forms backend gives its window a
// slot and delivers the window's messages through whatever procedure the slot holds, so a
// procedure installed in front of it sees them as on Windows.
namespace platform::x11 {

void AttachWindowProc(WindowHandle window, PortableWndProc own);
void DetachWindowProc(WindowHandle window);
LResult DeliverMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

}  // namespace platform::x11
