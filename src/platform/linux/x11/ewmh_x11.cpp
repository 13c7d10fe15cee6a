#include "platform/linux/x11/ewmh_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace platform::x11 {

bool AtomListHolds(unsigned long type, int format, unsigned long count, const unsigned char* data,
                   unsigned long atom) {
  if (type != XA_ATOM || format != 32 || data == nullptr) {
    return false;
  }
  for (unsigned long i = 0; i < count; ++i) {
    long value;
    std::memcpy(&value, data + i * sizeof(long), sizeof value);
    if (static_cast<unsigned long>(value) == atom) {
      return true;
    }
  }
  return false;
}

}  // namespace platform::x11
