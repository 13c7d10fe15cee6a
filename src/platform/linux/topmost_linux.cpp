// SetWindowPos on X11: only the topmost switch, asked of the window manager (EWMH) and
// reported as done only once the window manager shows that it did it.
#include <chrono>
#include <thread>

#include "platform/linux/x11.h"
#include "platform/user32.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// The window manager answers within a few milliseconds; a slow one still gets half a second.
constexpr auto kAnswerTimeout = 500ms;
constexpr auto kPollInterval = 5ms;

constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;
constexpr long kSourceApplication = 1;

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
  if (client == None || !x11::WindowManagerSupports(display, above)) {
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
    const bool now = x11::ListsAtom(display, client, state, above);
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
