#include "platform/linux/x11/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>

#include <array>
#include <cstring>
#include <string_view>

#include "platform/linux/ansi_linux.h"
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

// WM_NAME in Latin-1 (type STRING), as UTF-8.
int CopyLatin1Title(std::string_view text, char* buffer, int capacity) {
  int length = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const int width = byte < 0x80 ? 1 : 2;
    if (length + width > capacity - 1) {
      // Cut as the byte limit cuts a UTF-8 title: the first byte of a two-byte character stays.
      if (width == 2 && length < capacity - 1) {
        buffer[length++] = static_cast<char>(0xC0 | (byte >> 6));
      }
      break;
    }
    if (width == 1) {
      buffer[length++] = static_cast<char>(byte);
    } else {
      buffer[length++] = static_cast<char>(0xC0 | (byte >> 6));
      buffer[length++] = static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  buffer[length] = '\0';
  return length;
}

// Format 8 data of a property as bytes; empty for other formats.
std::string_view BytesOf(const xcb_get_property_reply_t& property) {
  if (property.format != 8) {
    return {};
  }
  auto* reply = const_cast<xcb_get_property_reply_t*>(&property);
  return {static_cast<const char*>(xcb_get_property_value(reply)),
          static_cast<std::size_t>(xcb_get_property_value_length(reply))};
}

// WM_NAME in any other encoding (compound text, say), converted by Xlib.
int CopyEncodedTitle(const xcb_get_property_reply_t& name, char* buffer, int capacity) {
  const std::string_view bytes = BytesOf(name);
  XTextProperty text = {reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                        name.type, name.format, bytes.size()};
  char** list = nullptr;
  int count = 0;
  if (Xutf8TextPropertyToTextList(g_display, &text, &list, &count) < Success || !list) {
    return CopyTitle({}, buffer, capacity);
  }
  const int length =
      count > 0 ? CopyTitle(list[0], buffer, capacity) : CopyTitle({}, buffer, capacity);
  XFreeStringList(list);
  return length;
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

int DecodeTitle(const TitleProperties& titles, char* buffer, int capacity) {
  static const Atom utf8String = InternAtom("UTF8_STRING");
  if (const auto* name = titles.netWmName.get(); name && name->type == utf8String) {
    return CopyTitle(BytesOf(*name), buffer, capacity);
  }
  const auto* name = titles.wmName.get();
  if (!name || name->type == XCB_NONE || name->format != 8) {
    return 0;
  }
  if (name->type == XA_STRING) {
    return CopyLatin1Title(BytesOf(*name), buffer, capacity);
  }
  if (name->type == utf8String) {
    return CopyTitle(BytesOf(*name), buffer, capacity);
  }
  return CopyEncodedTitle(*name, buffer, capacity);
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

}  // namespace platform::x11
