#include "platform/linux/kwin/handles_kwin.h"

namespace platform::kwin {

WindowHandle HandleTable::HandleOf(std::uint32_t windowId, std::string_view internalId) {
  if (windowId != 0) {
    return static_cast<WindowHandle>(windowId);
  }
  if (internalId.empty()) {
    return 0;
  }
  if (const auto it = own_.find(internalId); it != own_.end()) {
    return it->second;
  }
  // Numbers are kept for good, closed windows' too: a closed window's number must never name
  // another one. A billion windows would run out of them; none stays open that long.
  if (next_ == INT32_MAX) {
    return 0;
  }
  const WindowHandle handle = next_++;
  own_.emplace(std::string(internalId), handle);
  byHandle_.emplace(handle, std::string(internalId));
  return handle;
}

bool HandleTable::KeyOf(WindowHandle handle, WindowKey* key) const {
  if (handle > 0 && handle < kFirstOwn) {
    *key = {static_cast<std::uint32_t>(handle), {}};
    return true;
  }
  const auto it = byHandle_.find(handle);
  if (it == byHandle_.end()) {
    return false;
  }
  *key = {0, it->second};
  return true;
}

}  // namespace platform::kwin
