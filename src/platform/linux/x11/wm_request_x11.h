#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/linux/x11/events_x11.h"

namespace platform::x11 {

// A request to the window manager about one window (an EWMH client message), answered by the
// window manager in a property of that window.
struct WmMessage {
  Window window;
  Atom hint;  // what the window manager must list in _NET_SUPPORTED to understand the request
  Atom message;
  std::array<std::uint32_t, 5> data;
  Atom answer;  // the window's property that the window manager changes in answer
};

// One request and the wait for its answer. The window and the window manager are watched from
// before the request goes, so that no answer can come unseen, until the request ends.
class WmRequest {
 public:
  // Sends `message` to the running window manager, without waiting for the server. Nothing is
  // sent when no window manager runs or it does not list the hint.
  explicit WmRequest(const WmMessage& message);
  ~WmRequest();
  WmRequest(const WmRequest&) = delete;
  WmRequest& operator=(const WmRequest&) = delete;

  // Waits until `answered` holds for the window: at once, then each time the answer property
  // changes, for at most a few seconds. False when nothing was sent, when the window or the
  // window manager went away, and when the answer does not come in time.
  //
  // The wait is modal, as a message box is: the toolkit's main loop goes on, so the program's
  // windows repaint and its timers and hotkey run, and what the user does to its windows is held
  // until the wait is over.
  bool Await(const std::function<bool(Window)>& answered);

 private:
  void OnEvent(const XEvent& event);
  // Whether the request reached the window manager: false when it found none, or when the
  // window or the window manager had gone. Waits for the server the first time.
  bool Sent();

  WmMessage message_;
  xcb_void_cookie_t sending_ = {};
  bool sent_ = false;
  bool checked_ = false;
  bool gone_ = false;  // the window or the window manager was destroyed
  std::unique_ptr<EventWatch> window_;
  std::unique_ptr<EventWatch> manager_;
  // While Await waits: what it waits for, and how to end the wait.
  const std::function<bool(Window)>* answered_ = nullptr;
  std::function<void()> end_;
};

}  // namespace platform::x11
