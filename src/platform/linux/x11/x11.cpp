#include "platform/linux/x11/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>

#include <array>
#include <cstring>

#include "platform/linux/x11/ewmh_x11.h"

namespace platform::x11 {
namespace {

Display* g_display = nullptr;

// One trap at a time: the backend runs on the one user-interface thread and traps never nest.
struct TrapState {
  bool active = false;
  Display* display = nullptr;
  unsigned long firstSerial = 0;
  int error = Success;
  int (*previous)(Display*, XErrorEvent*) = nullptr;
};
TrapState g_trap;

int TrapHandler(Display* display, XErrorEvent* event) {
  // Serials count per connection: an error of another connection is not this trap's.
  if (g_trap.active && display == g_trap.display && event->serial >= g_trap.firstSerial) {
    if (g_trap.error == Success) {
      g_trap.error = event->error_code;
    }
    return 0;
  }
  return g_trap.previous ? g_trap.previous(display, event) : 0;
}

}  // namespace

void SetConnection(Display* display) {
  g_display = display;
}

Display* Connection() {
  return g_display;
}

xcb_connection_t* XcbConnection() {
  return XGetXCBConnection(g_display);
}

TitleRequest RequestTitles(Window window) {
  static const Atom netWmName = InternAtom("_NET_WM_NAME");
  // Enough of a title for the 510 bytes the probe can take.
  constexpr std::uint32_t kTitleLongs = 128;
  xcb_connection_t* connection = XcbConnection();
  const auto w = static_cast<xcb_window_t>(window);
  return {xcb_get_property(connection, 0, w, static_cast<xcb_atom_t>(netWmName),
                           XCB_GET_PROPERTY_TYPE_ANY, 0, kTitleLongs),
          xcb_get_property(connection, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0,
                           kTitleLongs)};
}

TitleProperties AwaitTitles(TitleRequest request) {
  // Both are awaited, so that no reply is left behind in the connection.
  TitleProperties titles;
  titles.netWmName = Await(xcb_get_property_reply, request.netWmName);
  titles.wmName = Await(xcb_get_property_reply, request.wmName);
  return titles;
}

Atom InternAtom(const char* name) {
  // Atoms never change for the life of the server; Xlib caches the answers.
  return XInternAtom(g_display, name, False);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
  g_trap.display = display;
  g_trap.firstSerial = NextRequest(display);
  g_trap.error = Success;
  g_trap.previous = XSetErrorHandler(TrapHandler);
  g_trap.active = true;
}

ErrorTrap::~ErrorTrap() {
  g_trap.active = false;
  XSetErrorHandler(g_trap.previous);
}

int ErrorTrap::Sync() {
  XSync(display_, False);
  return g_trap.error;
}

int ErrorTrap::Error() const {
  return g_trap.error;
}

Property::Property(Display* display, Window window, Atom property, long maxLongs) {
  unsigned long after = 0;
  if (XGetWindowProperty(display, window, property, 0, maxLongs, False, AnyPropertyType, &type_,
                         &format_, &count_, &after, &data_) != Success) {
    type_ = None;
    data_ = nullptr;
  }
}

Window WindowIn(const Property& property) {
  if (!property.Present() || property.Type() != XA_WINDOW || property.Format() != 32 ||
      property.Count() != 1) {
    return None;
  }
  long id;  // format 32 comes as C longs
  std::memcpy(&id, property.Data(), sizeof id);
  return static_cast<Window>(id);
}

Property::~Property() {
  if (data_) {
    XFree(data_);
  }
}

bool ListsAtom(Display* display, Window window, Atom property, Atom atom) {
  // Long enough for any window manager's list of supported hints.
  const Property list(display, window, property, 1024);
  return AtomListHolds(list.Type(), list.Format(), list.Count(), list.Data(), atom);
}

Window WindowManagerCheck(Display* display) {
  static const Atom check = InternAtom("_NET_SUPPORTING_WM_CHECK");
  const Window named = WindowIn(Property(display, DefaultRootWindow(display), check, 1));
  if (named == None) {
    return None;
  }
  // Gone with the window manager that made it: the read fails, and the trap keeps the error.
  return WindowIn(Property(display, named, check, 1)) == named ? named : None;
}

bool IsClientWindow(Display* display, Window window) {
  static const Atom wmState = InternAtom("WM_STATE");
  return Property(display, window, wmState, 2).Present();
}

Window ParentOf(Display* display, Window window) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
    return None;
  }
  if (children) {
    XFree(children);
  }
  return parent;
}

Window ClientWindowOf(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  for (Window w = window; w != None && w != root; w = ParentOf(display, w)) {
    if (IsClientWindow(display, w)) {
      return w;
    }
  }
  return None;
}

}  // namespace platform::x11
