#include "platform/linux/x11/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>

#include <string_view>

#include "platform/linux/ansi_linux.h"

namespace platform::x11 {
namespace {

Display* g_display = nullptr;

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
  return {AskProperty(window, netWmName, kTitleLongs),
          AskProperty(window, XCB_ATOM_WM_NAME, kTitleLongs)};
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

xcb_get_property_cookie_t AskProperty(Window window, Atom property, std::uint32_t maxLongs) {
  return xcb_get_property(XcbConnection(), 0, static_cast<xcb_window_t>(window),
                          static_cast<xcb_atom_t>(property), XCB_GET_PROPERTY_TYPE_ANY, 0,
                          maxLongs);
}

Reply<xcb_get_property_reply_t> ReadProperty(Window window, Atom property, std::uint32_t maxLongs) {
  return Await(xcb_get_property_reply, AskProperty(window, property, maxLongs));
}

bool Check(xcb_void_cookie_t cookie) {
  xcb_generic_error_t* error = xcb_request_check(XcbConnection(), cookie);
  const bool passed = error == nullptr;
  std::free(error);
  return passed;
}

void Drop(xcb_void_cookie_t cookie) {
  xcb_discard_reply(XcbConnection(), cookie.sequence);
}

}  // namespace platform::x11
