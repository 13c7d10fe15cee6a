#pragma once

#include <cstdint>
#include <map>

#include "platform/types.h"

// Window handles on GNOME. A window on Xwayland keeps its X id, as on the X11 desktop; a Wayland
// window has only the Shell's id for it, a 64-bit number, so it gets one of the program's own:
// never 0, the same for the window's whole life, never given to another window while the
// program runs, and above every X id.
namespace platform::gnome {

class HandleTable {
 public:
  // X ids use at most 29 bits; the program's own numbers start above them.
  static constexpr WindowHandle kFirstOwn = 0x40000000;

  // The handle of the window the Shell names `shellId`, with X id `xid` (0: a Wayland window).
  // 0 for shellId 0 (no window).
  WindowHandle HandleOf(std::uint64_t shellId, std::uint32_t xid);
  // The Shell's id of the window of `handle`; false for 0 and for a number never given.
  bool ShellIdOf(WindowHandle handle, std::uint64_t* shellId) const;

 private:
  std::map<std::uint64_t, WindowHandle> own_;
  std::map<WindowHandle, std::uint64_t> byHandle_;
  WindowHandle next_ = kFirstOwn;
};

}  // namespace platform::gnome
