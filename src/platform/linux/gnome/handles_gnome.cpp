/*
 * Maps the Shell's 64-bit window ids to handles and back. An Xwayland window's handle is its X id,
 * and a Wayland window's is numbered upward from kFirstOwn. byHandle_ records every handle given.
 */
#include "platform/linux/gnome/handles_gnome.h"

namespace platform::gnome {

WindowHandle HandleTable::HandleOf(std::uint64_t shellId, std::uint32_t xid) {
  if (shellId == 0) {
    return 0;
  }
  // An X id at or above kFirstOwn would clash with own numbers, so it is numbered like a Wayland
  // window.
  if (xid != 0 && xid < static_cast<std::uint32_t>(kFirstOwn)) {
    const auto handle = static_cast<WindowHandle>(xid);
    byHandle_[handle] = shellId;
    return handle;
  }
  const auto found = own_.find(shellId);
  if (found != own_.end()) {
    return found->second;
  }
  // The numbers run out after a billion Wayland windows; the program would long have ended.
  const WindowHandle handle = next_++;
  own_.emplace(shellId, handle);
  byHandle_.emplace(handle, shellId);
  return handle;
}

bool HandleTable::ShellIdOf(WindowHandle handle, std::uint64_t* shellId) const {
  const auto found = byHandle_.find(handle);
  if (handle == 0 || found == byHandle_.end()) {
    return false;
  }
  *shellId = found->second;
  return true;
}

}  // namespace platform::gnome
