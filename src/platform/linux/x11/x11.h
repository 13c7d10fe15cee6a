#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "platform/types.h"

// What the X11 side of the backend shares: the program's one connection (the toolkit's own,
// so that grabbed keys arrive in its event loop), atoms, error traps and window properties.
namespace platform::x11 {

// Set by the forms backend once the toolkit has opened the display.
void SetConnection(Display* display);
Display* Connection();

inline Window ToWindow(WindowHandle handle) {
  return static_cast<Window>(static_cast<std::uint32_t>(handle));
}
inline WindowHandle FromWindow(Window window) {
  // X ids use at most 29 bits, so they keep their value as a 32-bit signed handle.
  return static_cast<WindowHandle>(window);
}

Atom InternAtom(const char* name);

// Catches the X errors of the requests made on `display` while it lives, and hands earlier
// requests' errors and other connections' errors to the handler it replaced. Another client's
// window can go away between any two requests, and the toolkit's own handler ends the program on an
// error it did not expect. Errors of requests with a reply arrive with the reply; for requests
// without one, call Sync() before the trap ends.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server to handle every request made so far; the first error code caught
  // (Success when none).
  int Sync();
  int Error() const;

 private:
  Display* display_;
};

// A window property as the server gave it; the data is Xlib's to free.
class Property {
 public:
  // Reads up to `maxLongs` 32-bit units of `property`, of any type. Absent when the window
  // has no such property or is gone; the caller traps the error of a window that is gone.
  Property(Display* display, Window window, Atom property, long maxLongs);
  ~Property();
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  bool Present() const { return data_ != nullptr && type_ != None; }
  Atom Type() const { return type_; }
  int Format() const { return format_; }
  unsigned long Count() const { return count_; }
  const unsigned char* Data() const { return data_; }

 private:
  Atom type_ = None;
  int format_ = 0;
  unsigned long count_ = 0;
  unsigned char* data_ = nullptr;
};

// The window a property of type WINDOW names (_NET_SUPPORTING_WM_CHECK, say), or None.
Window WindowIn(const Property& property);

// --- XCB on the same connection
//
// Xlib waits for each reply before it sends the next request. The probe asks its questions
// through XCB (sample_x11.h), which sends several at once and waits once for their replies;
// the window manager's hints are still read through Xlib (Property, below the traps).

xcb_connection_t* XcbConnection();

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The reply to an XCB request, or null when the request failed. The error ends here: handed to
// Xlib it would reach the toolkit's handler, which ends the program, for another client's window
// that has merely gone.
template <typename ReplyFunction, typename Cookie>
auto Await(ReplyFunction reply, Cookie cookie) {
  using T = std::remove_pointer_t<decltype(reply(nullptr, cookie, nullptr))>;
  xcb_generic_error_t* error = nullptr;
  Reply<T> answer(reply(XcbConnection(), cookie, &error));
  std::free(error);
  return answer;
}

// A window's title is in _NET_WM_NAME (UTF-8) or else in WM_NAME (any encoding); both are asked
// at once.
struct TitleRequest {
  xcb_get_property_cookie_t netWmName;
  xcb_get_property_cookie_t wmName;
};
struct TitleProperties {
  Reply<xcb_get_property_reply_t> netWmName;
  Reply<xcb_get_property_reply_t> wmName;
};
TitleRequest RequestTitles(Window window);
TitleProperties AwaitTitles(TitleRequest request);
// The title as UTF-8 into `buffer` of `capacity` bytes, cut as GetWindowTextA cuts it; its length.
int DecodeTitle(const TitleProperties& titles, char* buffer, int capacity);

// Whether the atom list `property` of `window` (_NET_WM_STATE, say) holds `atom`.
bool ListsAtom(Display* display, Window window, Atom property, Atom atom);
// The running window manager's own window: the one _NET_SUPPORTING_WM_CHECK on the root
// names, when it names itself the same way. None when no window manager runs, or when one died
// and left its hints on the root. The caller traps the error of a window that is gone.
Window WindowManagerCheck(Display* display);

}  // namespace platform::x11
