/*
 * Asks the window manager for the frame a window will get and waits briefly for its answer.
 * RequestFrameExtents sends a _NET_REQUEST_FRAME_EXTENTS client message to the root window, but
 * only if the manager reports support for it. It then polls the window's _NET_FRAME_EXTENTS
 * property through ReadExtents every 2 ms. Polling ends when four 32-bit cardinals are read, the
 * error trap reports an error, or 200 ms pass. On any failure the result is all zeros.
 */
#include <X11/Xatom.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/linux/frame_extents.h"
#include "platform/linux/x11.h"

namespace platform::x11 {
namespace {

using namespace std::chrono_literals;

// A window manager answers within milliseconds; one that does not should not hold up the start.
constexpr auto kAnswerTimeout = 200ms;
constexpr auto kPollInterval = 2ms;

bool ReadExtents(Display* display, Window window, Atom extents, FrameExtents& out) {
  const Property value(display, window, extents, 4);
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
  FrameExtents extents = {0, 0, 0, 0};
  const Atom request = InternAtom("_NET_REQUEST_FRAME_EXTENTS");
  const Atom frameExtents = InternAtom("_NET_FRAME_EXTENTS");
  const Window root = DefaultRootWindow(display);

  ErrorTrap trap(display);
  if (!WindowManagerSupports(display, request)) {
    return extents;
  }
  XEvent message = {};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = request;
  message.xclient.format = 32;
  // EWMH client messages go to the root with both substructure masks, so the manager, which
  // redirects substructure there, receives it.
  if (!XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                  &message) ||
      trap.Sync() != Success) {
    return extents;
  }
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  // The answer comes as a property change, so the property is read again until it holds four
  // values or time runs out.
  while (!ReadExtents(display, window, frameExtents, extents) && trap.Error() == Success &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
  }
  return extents;
}

}  // namespace platform::x11
