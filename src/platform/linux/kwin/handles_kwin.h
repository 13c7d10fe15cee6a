#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/types.h"

// Window handles on KWin. A window on Xwayland keeps its X id, as on the X11 desktop; a Wayland
// window has no number the system hands out, only KWin's internalId (a UUID), so it gets one
// of the program's own: never 0, the same for the window's whole life, never given to another
// window while the program runs, and above every X id.
namespace platform::kwin {

// What names a window in KWin's scripts: its X id (X11 windows), else its internalId.
struct WindowKey {
  std::uint32_t windowId = 0;
  std::string internalId;
};

class HandleTable {
 public:
  // X ids use at most 29 bits; the program's own numbers start above them.
  static constexpr WindowHandle kFirstOwn = 0x40000000;

  // The handle of the window KWin reports with these keys (windowId 0: a Wayland window).
  // 0 for neither.
  WindowHandle HandleOf(std::uint32_t windowId, std::string_view internalId);
  // The keys to find the window of `handle` by; false for 0 and for a number never given.
  bool KeyOf(WindowHandle handle, WindowKey* key) const;

 private:
  std::map<std::string, WindowHandle, std::less<>> own_;
  std::map<WindowHandle, std::string> byHandle_;
  WindowHandle next_ = kFirstOwn;
};

}  // namespace platform::kwin
