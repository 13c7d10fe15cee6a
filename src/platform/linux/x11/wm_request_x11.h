#pragma once

#include <X11/Xlib.h>

#include <array>
#include <functional>

namespace platform::x11 {

// A request to the window manager about one window (an EWMH client message), answered by the
// window manager in a property of that window.
struct WmRequest {
  Window window;
  Atom hint;  // what the window manager must list in _NET_SUPPORTED to understand the request
  Atom message;
  std::array<long, 5> data;
  Atom answer;  // the window's property that the window manager changes in answer
};

// The running window manager's own window when it lists `hint` in _NET_SUPPORTED; None when
// no window manager runs or it does not know the hint. The caller traps the errors.
Window WindowManagerWith(Display* display, Atom hint);

// Sends `request` to the window manager; false when it could not be sent. The caller traps the
// errors and syncs: a window that is gone shows as BadWindow.
bool SendToWindowManager(Display* display, const WmRequest& request);

// Sends `request` to the running window manager and waits until `answered` holds: at once,
// then each time the answer property changes, for at most a few seconds. `answered` reads the
// window through the display it is given. False when no window manager runs or it does not
// list the hint, when the window is gone, and when the answer does not come in time.
//
// The wait is modal, as a message box is: the toolkit's main loop goes on, so the program's
// windows repaint and its timers and hotkey run, but its windows take no clicks or keys.
// `display` is the program's connection; the request and the wait use one of their own.
bool AskWindowManager(Display* display, const WmRequest& request,
                      const std::function<bool(Display*, Window)>& answered);

}  // namespace platform::x11
