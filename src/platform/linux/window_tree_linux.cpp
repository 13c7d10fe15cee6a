// The cursor probe on X11: the pointer, the window under a point, parents and titles.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/user32_x11.h"
#include "platform/linux/x11.h"
#include "platform/user32.h"

namespace platform {
namespace {

using x11::ErrorTrap;

// Enough of a title for the 510 bytes the probe can take.
constexpr long kTitleLongs = 128;
// Window managers nest a client a few levels inside its frame.
constexpr int kFrameDepth = 4;
// Deeper than any real window tree; a bound for a tree that changes under the descent.
constexpr int kMaxDepth = 32;

// The client window inside a window manager's frame, found under `frame`.
Window ClientBelow(Display* display, Window frame, int depth) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (depth == 0 || !XQueryTree(display, frame, &root, &parent, &children, &count)) {
    return None;
  }
  Window found = None;
  for (unsigned int i = count; i-- > 0 && found == None;) {
    if (x11::IsClientWindow(display, children[i])) {
      found = children[i];
    }
  }
  for (unsigned int i = count; i-- > 0 && found == None;) {
    found = ClientBelow(display, children[i], depth - 1);
  }
  if (children) {
    XFree(children);
  }
  return found;
}

// Copies `text` into the buffer, at most capacity - 1 bytes, and terminates it.
int CopyTitle(std::string_view text, char* buffer, int capacity) {
  const auto length = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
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

// WM_NAME in any other encoding (compound text, say), converted by Xlib.
int CopyEncodedTitle(Display* display, const x11::Property& name, char* buffer, int capacity) {
  XTextProperty text = {const_cast<unsigned char*>(name.Data()), name.Type(), name.Format(),
                        name.Count()};
  char** list = nullptr;
  int count = 0;
  if (Xutf8TextPropertyToTextList(display, &text, &list, &count) < Success || !list) {
    return CopyTitle({}, buffer, capacity);
  }
  const int length =
      count > 0 ? CopyTitle(list[0], buffer, capacity) : CopyTitle({}, buffer, capacity);
  XFreeStringList(list);
  return length;
}

}  // namespace

namespace x11 {

int GetCursorPos(Point* point) {
  Display* display = x11::Connection();
  Window root = None, child = None;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  // False: the pointer is on another screen, where our root coordinates mean nothing.
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                     &mask)) {
    return 0;
  }
  point->x = rootX;
  point->y = rootY;
  x11::RememberPointer(rootX, rootY, child);
  return 1;
}

WindowHandle WindowFromPoint(Point point) {
  Display* display = x11::Connection();
  ErrorTrap trap(display);
  const Window root = DefaultRootWindow(display);
  // The windows under the point, from the root's child down to the deepest.
  Window path[kMaxDepth];
  int depth = 0;
  for (Window window = root; depth < kMaxDepth;) {
    int x = 0, y = 0;
    Window child = None;
    // The pointer query of this sample may have named the root's child already.
    const bool known = window == root && x11::PointerChildAt(point.x, point.y, &child);
    // Fails when a window on the way has just gone; what was found so far stands.
    if (!known && !XTranslateCoordinates(display, root, window, point.x, point.y, &x, &y, &child)) {
      break;
    }
    if (child == None) {
      break;
    }
    path[depth++] = child;
    window = child;
  }
  if (depth == 0) {
    return x11::FromWindow(root);  // the bare desktop
  }
  // From the deepest window up: usually the deepest is the client itself, and one question
  // settles it.
  for (int level = depth; level-- > 0;) {
    if (x11::IsClientWindow(display, path[level])) {
      return x11::FromWindow(path[depth - 1]);
    }
  }
  // Over a frame's title bar or border: the window it decorates, as Windows gives a window
  // over its own title bar. An unmanaged window (a menu, a tool tip) has no client.
  const Window client = ClientBelow(display, path[0], kFrameDepth);
  return x11::FromWindow(client != None ? client : path[depth - 1]);
}

WindowHandle GetParent(WindowHandle window) {
  if (window == 0) {
    return 0;
  }
  Display* display = x11::Connection();
  ErrorTrap trap(display);
  const Window w = x11::ToWindow(window);
  // A client's own parent is the window manager's frame, not a parent the user would call
  // one. Without a window manager nothing carries WM_STATE, and a child of the root is the
  // top level: whatever lies inside it is a subwindow, never a top-level window.
  if (x11::IsClientWindow(display, w)) {
    return 0;
  }
  const Window parent = x11::ParentOf(display, w);
  if (parent == None || parent == DefaultRootWindow(display)) {
    return 0;
  }
  return x11::FromWindow(parent);
}

int GetWindowTextA(WindowHandle window, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) {
    return 0;
  }
  buffer[0] = '\0';
  if (window == 0) {
    return 0;
  }
  Display* display = x11::Connection();
  ErrorTrap trap(display);
  const Window w = x11::ToWindow(window);
  static const Atom netWmName = x11::InternAtom("_NET_WM_NAME");
  static const Atom utf8String = x11::InternAtom("UTF8_STRING");
  {
    const x11::Property name(display, w, netWmName, kTitleLongs);
    if (name.Present() && name.Type() == utf8String) {
      return CopyTitle(name.Bytes(), buffer, capacity);
    }
  }
  const x11::Property name(display, w, XA_WM_NAME, kTitleLongs);
  if (!name.Present() || name.Format() != 8) {
    return 0;
  }
  if (name.Type() == XA_STRING) {
    return CopyLatin1Title(name.Bytes(), buffer, capacity);
  }
  if (name.Type() == utf8String) {
    return CopyTitle(name.Bytes(), buffer, capacity);
  }
  return CopyEncodedTitle(display, name, buffer, capacity);
}

}  // namespace x11
}  // namespace platform
