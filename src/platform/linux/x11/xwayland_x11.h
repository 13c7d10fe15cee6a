#pragma once

#include <span>

// Whether the X server is Xwayland: a Wayland compositor's X11 server, where the program sees
// and reaches only the windows of other X11 programs.
namespace platform::x11 {

// Whether the server's extensions (as XListExtensions names them) include Xwayland's own.
bool NamesXwayland(std::span<const char* const> extensions);

}  // namespace platform::x11
