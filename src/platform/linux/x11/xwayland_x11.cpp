#include "platform/linux/x11/xwayland_x11.h"

#include <string_view>

namespace platform::x11 {

bool NamesXwayland(std::span<const char* const> extensions) {
  // Xwayland announces itself with this extension from version 23.1 on; X compares extension
  // names exactly, case included.
  for (const char* name : extensions) {
    if (name != nullptr && std::string_view(name) == "XWAYLAND") {
      return true;
    }
  }
  return false;
}

}  // namespace platform::x11
