#include "platform/linux/x11/frame_extents_x11.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <cstring>

#include "platform/linux/gtk/modal_loop_gtk.h"
#include "platform/linux/x11/wm_request_x11.h"
#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

Atom FrameExtentsAtom() {
  static const Atom frameExtents = InternAtom("_NET_FRAME_EXTENTS");
  return frameExtents;
}

bool ReadExtents(Display* display, Window window, FrameExtents& out) {
  const Property value(display, window, FrameExtentsAtom(), 4);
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

struct Waiting {
  Display* display;
  Window window;
  gtk::ModalWait wait;
  FrameExtents extents = {0, 0, 0, 0};
};

GdkFilterReturn OnProperty(GdkXEvent* native, GdkEvent* /*event*/, gpointer data) {
  const auto* event = static_cast<const XEvent*>(native);
  auto& waiting = *static_cast<Waiting*>(data);
  if (event->type == PropertyNotify && event->xproperty.atom == FrameExtentsAtom() &&
      !waiting.wait.Done() && ReadExtents(waiting.display, waiting.window, waiting.extents)) {
    waiting.wait.Answered();
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

FrameExtentsRequest::FrameExtentsRequest(GdkWindow* window) {
  static const Atom request = InternAtom("_NET_REQUEST_FRAME_EXTENTS");
  // The window is ours, so the question and the answer go through the toolkit's own connection;
  // the toolkit adds property changes to what it selects for the window.
  gdk_window_set_events(
      window, static_cast<GdkEventMask>(gdk_window_get_events(window) | GDK_PROPERTY_CHANGE_MASK));
  Display* display = GDK_WINDOW_XDISPLAY(window);
  ErrorTrap trap(display);
  if (WindowManagerWith(display, request) == None) {
    return;
  }
  const WmRequest ask = {.window = gdk_x11_window_get_xid(window),
                         .hint = request,
                         .message = request,
                         .data = {},
                         .answer = FrameExtentsAtom()};
  if (SendToWindowManager(display, ask) && trap.Sync() == Success) {
    window_ = window;
  }
}

FrameExtents FrameExtentsRequest::Answer() const {
  if (!window_) {
    return {0, 0, 0, 0};
  }
  Waiting waiting = {GDK_WINDOW_XDISPLAY(window_), gdk_x11_window_get_xid(window_), {}};
  if (ReadExtents(waiting.display, waiting.window, waiting.extents)) {
    return waiting.extents;
  }
  // The answer changes the property; its event reaches the window's filters before the toolkit
  // handles it, so none can pass unseen once the filter is in place.
  gdk_window_add_filter(window_, OnProperty, &waiting);
  const bool answered = waiting.wait.Run();
  gdk_window_remove_filter(window_, OnProperty, &waiting);
  return answered ? waiting.extents : FrameExtents{0, 0, 0, 0};
}

}  // namespace platform::x11
