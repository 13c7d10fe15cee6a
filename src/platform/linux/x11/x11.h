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
// so that grabbed keys arrive in its event loop), atoms, replies and window properties.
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

// --- Questions to the server
//
// Every question goes through XCB on the toolkit's connection: XCB sends several at once and
// waits once for their replies, where Xlib waits for each before it sends the next.

xcb_connection_t* XcbConnection();

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The reply to an XCB request, or null when the request failed. The error ends here: handed to
// Xlib it would reach the toolkit's handler, which ends the program, for another client's window
// that has merely gone. Requests without a reply are sent checked, for the same reason, and their
// errors taken with Check() or dropped with Drop().
template <typename ReplyFunction, typename Cookie>
auto Await(ReplyFunction reply, Cookie cookie) {
  using T = std::remove_pointer_t<decltype(reply(nullptr, cookie, nullptr))>;
  xcb_generic_error_t* error = nullptr;
  Reply<T> answer(reply(XcbConnection(), cookie, &error));
  std::free(error);
  return answer;
}
// Whether a checked request without a reply went through; waits for the server.
bool Check(xcb_void_cookie_t cookie);
// Drops the error, if any, of a checked request whose outcome does not matter.
void Drop(xcb_void_cookie_t cookie);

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

// Asks for up to `maxLongs` 32-bit units of `property` of `window`, of any type, without
// waiting: several questions go at once and are awaited together.
xcb_get_property_cookie_t AskProperty(Window window, Atom property, std::uint32_t maxLongs);
// Asks and waits. Null when the window is gone; a reply of type XCB_NONE when it has no such
// property.
Reply<xcb_get_property_reply_t> ReadProperty(Window window, Atom property, std::uint32_t maxLongs);

}  // namespace platform::x11
