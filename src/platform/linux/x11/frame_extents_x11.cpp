/*
 * Asks the window manager for the frame around one of the program's own windows, then reads the
 * answer from _NET_FRAME_EXTENTS. The constructor sends the request through WmRequest, naming the
 * frame extents atom as the answer to wait for. Answer then waits with ReadExtents, which fills
 * FrameExtents from four CARDINAL sides, and ends the request after one answer.
 */
#include "platform/linux/x11/frame_extents_x11.h"

#include <gdk/gdkx.h>

#include "platform/linux/x11/ewmh_x11.h"
#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

Atom FrameExtentsAtom() {
  static const Atom frameExtents = InternAtom("_NET_FRAME_EXTENTS");
  return frameExtents;
}

bool ReadExtents(Window window, FrameExtents& out) {
  const auto reply = ReadProperty(window, FrameExtentsAtom(), 4);
  const auto sides = ValuesOf(reply.get(), XCB_ATOM_CARDINAL);
  // A property with fewer or more than four sides counts as no answer yet, and `out` is left
  // untouched.
  if (sides.size() != 4) {
    return false;
  }
  // The sides go left, right, top, bottom, the order of FrameExtents.
  out = {static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
         static_cast<int>(sides[3])};
  return true;
}

}  // namespace

FrameExtentsRequest::FrameExtentsRequest(GdkWindow* window) {
  static const Atom request = InternAtom("_NET_REQUEST_FRAME_EXTENTS");
  request_ = std::make_unique<WmRequest>(WmMessage{.window = gdk_x11_window_get_xid(window),
                                                   .hint = request,
                                                   .message = request,
                                                   .data = {},
                                                   .answer = FrameExtentsAtom()});
}

FrameExtents FrameExtentsRequest::Answer() {
  FrameExtents extents = {0, 0, 0, 0};
  // A failed wait also yields all zero.
  if (request_ && !request_->Await([&](Window w) { return ReadExtents(w, extents); })) {
    extents = {0, 0, 0, 0};
  }
  request_.reset();
  return extents;
}

}  // namespace platform::x11
