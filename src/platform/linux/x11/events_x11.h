#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>

// Structure and property events of other programs' windows, on the toolkit's connection.
//
// X keeps one event mask per client and window. Everyone who watches a window here shares that
// mask, which holds what all of them asked for and is given back when the last of them stops;
// the program's own windows keep the mask the toolkit gave them, which already holds both kinds.
namespace platform::x11 {

class EventWatch {
 public:
  // Takes `window`'s DestroyNotify and PropertyNotify events, as `mask` (StructureNotifyMask,
  // PropertyChangeMask) selects them, to `handler`, from now until the watch ends. A handler
  // may see one event twice (CatchUp) and must not end a watch.
  EventWatch(Window window, long mask, std::function<void(const XEvent&)> handler);
  ~EventWatch();
  EventWatch(const EventWatch&) = delete;
  EventWatch& operator=(const EventWatch&) = delete;

  // Whether the window still existed when the watch began: a window already gone sends nothing.
  // Waits for the server the first time.
  bool Began();

  // Hands `event` to the watches of its window.
  static void Deliver(const XEvent& event);

 private:
  // Gives `window` the mask its watches ask for; the request, to be checked or dropped.
  static xcb_void_cookie_t Select(Window window);

  Window window_;
  long mask_;
  std::function<void(const XEvent&)> handler_;
  xcb_void_cookie_t selection_ = {};
  bool checked_ = true;  // nothing to check: the window is the program's own
  bool began_ = true;
};

// Hands the watches, now, every event that the server sent before this call, which the toolkit
// may not have handled yet (it hands them again when it does). A round trip.
void CatchUp();

}  // namespace platform::x11
