// SetWindowPos on X11: only the topmost switch, asked of the window manager (EWMH) and
// reported as done only once the window manager shows that it did it.
#include <cstdint>

#include "platform/linux/x11/ewmh_x11.h"
#include "platform/linux/x11/sample_x11.h"
#include "platform/linux/x11/target_x11.h"
#include "platform/linux/x11/user32_x11.h"
#include "platform/linux/x11/wm_request_x11.h"
#include "platform/linux/x11/x11.h"
#include "platform/user32.h"

namespace platform {
namespace {

constexpr std::uint32_t kNetWmStateRemove = 0;
constexpr std::uint32_t kNetWmStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;

// The client window that `window` is or lies in; None for the root, a window that is gone or
// one no window manager has taken in. Asked afresh: the window may have changed since the
// sample that found it. The walk up stops below the root: asking the root for its parent would
// send back its whole list of children.
Window ClientToPin(Window window) {
  x11::BeginQuestions();
  const Window root = DefaultRootWindow(x11::Connection());
  for (Window w = window; w != None && w != root; w = x11::ParentOf(w)) {
    if (x11::IsClient(w)) {
      return w;
    }
  }
  return None;
}

}  // namespace

namespace x11 {

int SetWindowPos(WindowHandle window, WindowHandle insertAfter, int /*x*/, int /*y*/, int /*cx*/,
                 int /*cy*/, unsigned /*flags*/) {
  // The program moves no window and changes no other place in the stacking order.
  if (window == 0 || (insertAfter != kHwndTopmost && insertAfter != kHwndNoTopmost)) {
    return 0;
  }
  // The window the probe found has closed: its id may name another program's window by now.
  if (x11::TargetDestroyed(x11::ToWindow(window))) {
    return 0;
  }
  const bool wanted = insertAfter == kHwndTopmost;
  static const Atom state = x11::InternAtom("_NET_WM_STATE");
  static const Atom above = x11::InternAtom("_NET_WM_STATE_ABOVE");

  const Window client = ClientToPin(x11::ToWindow(window));
  if (client == None) {
    return 0;
  }
  // The window's state is the window manager's answer.
  x11::WmRequest request({.window = client,
                          .hint = above,
                          .message = state,
                          .data = {wanted ? kNetWmStateAdd : kNetWmStateRemove,
                                   static_cast<std::uint32_t>(above), 0, kSourceApplication, 0},
                          .answer = state});
  // Long enough for any window's list of states.
  constexpr std::uint32_t kStateLongs = 64;
  const bool done = request.Await([wanted](Window w) {
    return x11::AtomListHolds(x11::ReadProperty(w, state, kStateLongs).get(),
                              static_cast<xcb_atom_t>(above)) == wanted;
  });
  return done ? 1 : 0;
}

}  // namespace x11
}  // namespace platform
