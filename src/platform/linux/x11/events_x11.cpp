#include "platform/linux/x11/events_x11.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

// Never destroyed: a watch held by another file's static object may end after this file's
// objects would have.
std::vector<EventWatch*>& Watches() {
  static auto* watches = new std::vector<EventWatch*>;
  return *watches;
}

Window WindowOf(const XEvent& event) {
  switch (event.type) {
    case DestroyNotify: return event.xdestroywindow.window;
    case PropertyNotify: return event.xproperty.window;
    default: return None;
  }
}

// Every event reaches the toolkit's filters before the toolkit handles it.
GdkFilterReturn OnEvent(GdkXEvent* native, GdkEvent* /*event*/, gpointer /*data*/) {
  EventWatch::Deliver(*static_cast<const XEvent*>(native));
  return GDK_FILTER_CONTINUE;
}

bool Ours(Window window) {
  return gdk_x11_window_lookup_for_display(gdk_x11_lookup_xdisplay(Connection()), window) !=
         nullptr;
}

}  // namespace

void EventWatch::Deliver(const XEvent& event) {
  const Window window = WindowOf(event);
  if (window == None) {
    return;
  }
  // A copy: a handler may start another watch (it ends none).
  const std::vector<EventWatch*> watches = Watches();
  for (EventWatch* watch : watches) {
    if (watch->window_ == window) {
      watch->handler_(event);
    }
  }
}

xcb_void_cookie_t EventWatch::Select(Window window) {
  std::uint32_t mask = 0;
  for (const EventWatch* watch : Watches()) {
    if (watch->window_ == window) {
      mask |= static_cast<std::uint32_t>(watch->mask_);
    }
  }
  // Goes with the next request that waits, or when the toolkit next flushes: until the server
  // has it, the window sends nothing, and a window gone by then shows as an error (Began).
  return xcb_change_window_attributes_checked(XcbConnection(), static_cast<xcb_window_t>(window),
                                              XCB_CW_EVENT_MASK, &mask);
}

EventWatch::EventWatch(Window window, long mask, std::function<void(const XEvent&)> handler)
    : window_(window), mask_(mask), handler_(std::move(handler)) {
  static const bool filtered = (gdk_window_add_filter(nullptr, OnEvent, nullptr), true);
  static_cast<void>(filtered);
  Watches().push_back(this);
  if (!Ours(window_)) {
    selection_ = Select(window_);
    checked_ = false;
  }
}

EventWatch::~EventWatch() {
  std::erase(Watches(), this);
  if (!checked_) {
    Drop(selection_);
  }
  if (!Ours(window_)) {
    // The window may be gone by now, and then there is nothing to give back.
    Drop(Select(window_));
  }
}

bool EventWatch::Began() {
  if (!checked_) {
    checked_ = true;
    began_ = Check(selection_);
  }
  return began_;
}

void CatchUp() {
  Display* display = Connection();
  XSync(display, False);
  // Read where they wait, in the queue, and left there for the toolkit: the scan takes none.
  std::vector<XEvent> events;
  XEvent unused;
  XCheckIfEvent(
      display, &unused,
      [](Display*, XEvent* event, XPointer data) {
        if (WindowOf(*event) != None) {
          reinterpret_cast<std::vector<XEvent>*>(data)->push_back(*event);
        }
        return False;
      },
      reinterpret_cast<XPointer>(&events));
  for (const XEvent& event : events) {
    EventWatch::Deliver(event);
  }
}

}  // namespace platform::x11
