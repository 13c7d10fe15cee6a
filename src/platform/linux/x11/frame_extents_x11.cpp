#include "platform/linux/x11/frame_extents_x11.h"

#include <X11/Xatom.h>

#include <cstring>

#include "platform/linux/x11/wm_request_x11.h"
#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

bool ReadExtents(Display* display, Window window, FrameExtents& out) {
  static const Atom frameExtents = InternAtom("_NET_FRAME_EXTENTS");
  const Property value(display, window, frameExtents, 4);
  if (!value.Present() || value.Type() != XA_CARDINAL || value.Format() != 32 ||
      value.Count() != 4) {
    return false;
  }
  long sides[4];  // format 32 comes as C longs
  std::memcpy(sides, value.Data(), sizeof sides);
  out = {static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
         static_cast<int>(sides[3])};
  return true;
}

}  // namespace

FrameExtents RequestFrameExtents(Display* display, Window window) {
  static const Atom request = InternAtom("_NET_REQUEST_FRAME_EXTENTS");
  static const Atom frameExtents = InternAtom("_NET_FRAME_EXTENTS");
  FrameExtents extents = {0, 0, 0, 0};
  const bool answered = AskWindowManager(
      display,
      {.window = window, .hint = request, .message = request, .data = {}, .answer = frameExtents},
      [&extents](Display* own, Window w) { return ReadExtents(own, w, extents); });
  return answered ? extents : FrameExtents{0, 0, 0, 0};
}

}  // namespace platform::x11
