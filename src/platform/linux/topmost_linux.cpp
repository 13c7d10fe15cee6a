// SetWindowPos on X11: only the topmost switch, asked of the window manager (EWMH) and
// reported as done only once the window manager shows that it did it.
#include <X11/Xatom.h>

#include <chrono>
#include <thread>

#include "platform/linux/ewmh.h"
#include "platform/linux/x11.h"
#include "platform/user32.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// The window manager answers within a few milliseconds; a slow one still gets half a second.
constexpr auto kAnswerTimeout = 500ms;
constexpr auto kPollInterval = 5ms;
constexpr long kStateLongs = 64;

constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;
constexpr long kSourceApplication = 1;

bool WindowManagerSupportsAbove(Display* display, Atom above) {
  static const Atom supported = x11::InternAtom("_NET_SUPPORTED");
  // Long enough for any window manager's list of supported hints.
  const x11::Property list(display, DefaultRootWindow(display), supported, 1024);
  return x11::AtomListHolds(list.Type(), list.Format(), list.Count(), list.Data(), above);
}

bool IsAbove(Display* display, Window client, Atom above) {
  static const Atom state = x11::InternAtom("_NET_WM_STATE");
  const x11::Property list(display, client, state, kStateLongs);
  return x11::AtomListHolds(list.Type(), list.Format(), list.Count(), list.Data(), above);
}

}  // namespace

int SetWindowPos(WindowHandle window, WindowHandle insertAfter, int /*x*/, int /*y*/, int /*cx*/,
                 int /*cy*/, unsigned /*flags*/) {
  // The program moves no window and changes no other place in the stacking order.
  if (window == 0 || (insertAfter != kHwndTopmost && insertAfter != kHwndNoTopmost)) {
    return 0;
  }
  const bool wanted = insertAfter == kHwndTopmost;
  Display* display = x11::Connection();
  static const Atom state = x11::InternAtom("_NET_WM_STATE");
  static const Atom above = x11::InternAtom("_NET_WM_STATE_ABOVE");

  x11::ErrorTrap trap(display);
  const Window client = x11::ClientWindowOf(display, x11::ToWindow(window));
  if (client == None || !WindowManagerSupportsAbove(display, above)) {
    return 0;
  }

  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = client;
  request.xclient.message_type = state;
  request.xclient.format = 32;
  request.xclient.data.l[0] = wanted ? kNetWmStateAdd : kNetWmStateRemove;
  request.xclient.data.l[1] = static_cast<long>(above);
  request.xclient.data.l[2] = 0;
  request.xclient.data.l[3] = kSourceApplication;
  if (!XSendEvent(display, DefaultRootWindow(display), False,
                  SubstructureRedirectMask | SubstructureNotifyMask, &request) ||
      trap.Sync() != Success) {
    return 0;
  }

  // The window's state is the window manager's answer. Polled rather than watched: selecting
  // events on the window would replace the toolkit's own mask when the target is our window.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  for (;;) {
    const bool now = IsAbove(display, client, above);
    if (trap.Error() != Success) {
      return 0;  // the window went away
    }
    if (now == wanted) {
      return 1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return 0;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace platform
