#include "platform/linux/x11/target_x11.h"

#include <glib-unix.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

struct Watch {
  xcb_connection_t* connection = nullptr;
  bool failed = false;  // the connection could not be opened: nothing is watched
  Window window = None;
  bool destroyed = false;
  // The selection of the window's structure events; it fails when the window had gone already.
  xcb_void_cookie_t selection = {};
  bool selectionPending = false;
};
Watch g_watch;

void Take(xcb_generic_event_t* event) {
  // Errors of the requests that end a watch (the window had gone) come here too, and mean nothing.
  if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
      reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == g_watch.window) {
    g_watch.destroyed = true;
  }
  std::free(event);
}

void Drain() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(g_watch.connection)) {
    Take(event);
  }
}

// The watched windows' other structure events (moves, resizes) come too; they are read as they
// come, so that none piles up in the server.
gboolean OnEvents(gint /*fd*/, GIOCondition condition, gpointer /*data*/) {
  if (condition & (G_IO_HUP | G_IO_ERR)) {
    return G_SOURCE_REMOVE;
  }
  Drain();
  return G_SOURCE_CONTINUE;
}

xcb_connection_t* Own() {
  if (!g_watch.connection && !g_watch.failed) {
    xcb_connection_t* c = xcb_connect(DisplayString(Connection()), nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      g_watch.failed = true;
      return nullptr;
    }
    g_watch.connection = c;
    g_unix_fd_add(xcb_get_file_descriptor(c),
                  static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnEvents, nullptr);
  }
  return g_watch.connection;
}

bool Watched(Window window) {
  return window != None && window != DefaultRootWindow(Connection());
}

}  // namespace

void WatchTarget(Window window) {
  if (window == g_watch.window && !g_watch.destroyed) {
    return;
  }
  xcb_connection_t* c = Own();
  if (!c) {
    return;
  }
  if (g_watch.selectionPending) {
    xcb_discard_reply(c, g_watch.selection.sequence);
    g_watch.selectionPending = false;
  }
  if (Watched(g_watch.window) && !g_watch.destroyed) {
    const std::uint32_t none = 0;
    xcb_change_window_attributes(c, static_cast<xcb_window_t>(g_watch.window), XCB_CW_EVENT_MASK,
                                 &none);
  }
  g_watch.window = window;
  g_watch.destroyed = false;
  if (Watched(window)) {
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    g_watch.selection = xcb_change_window_attributes_checked(c, static_cast<xcb_window_t>(window),
                                                             XCB_CW_EVENT_MASK, &structure);
    g_watch.selectionPending = true;
  }
  xcb_flush(c);
}

bool TargetDestroyed(Window window) {
  xcb_connection_t* c = g_watch.connection;
  if (!c || window != g_watch.window || !Watched(window)) {
    return false;
  }
  if (g_watch.selectionPending) {
    g_watch.selectionPending = false;
    if (xcb_generic_error_t* error = xcb_request_check(c, g_watch.selection)) {
      std::free(error);
      g_watch.destroyed = true;  // gone before it was watched
    }
  }
  // A round trip: every event the server sent before its answer is read with it.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  Drain();
  return g_watch.destroyed;
}

}  // namespace platform::x11
