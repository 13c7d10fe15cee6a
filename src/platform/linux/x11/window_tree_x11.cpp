// The cursor probe on X11: the pointer, the window under a point, parents and titles. What a
// sample has already asked the server is kept by probe_cache_x11.h.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <string_view>

#include "platform/linux/ansi_linux.h"
#include "platform/linux/x11/probe_cache_x11.h"
#include "platform/linux/x11/user32_x11.h"
#include "platform/linux/x11/x11.h"
#include "platform/user32.h"

namespace platform {
namespace {

using x11::ErrorTrap;

// Window managers nest a client a few levels inside its frame.
constexpr int kFrameDepth = 4;
// Deeper than any real window tree; a bound for a tree that changes under the descent.
constexpr int kMaxDepth = 32;

// --- Frames between samples
//
// Over a window manager's frame (its title bar, its borders) the window is the client that the
// frame decorates, found by searching the frame. The pointer stays over one frame for many
// samples, so the last frame and its client are remembered. A later sample over the same frame
// only confirms that the client still lies where it was found: the descent from the frame into
// the client shows it, and over the frame's decoration one read does.
struct FrameOfClient {
  Window frame = None;   // a child of the root
  Window branch = None;  // the frame's child that holds the client (often the client)
  Window client = None;
  Window clientParent = None;  // the window the client was found in
};
FrameOfClient g_frame;

// Whether the remembered client still lies where it was found in its frame: one read.
bool StillFramed(Display* display) {
  return x11::ParentInSample(display, g_frame.client) == g_frame.clientParent;
}

void RememberFrame(Display* display, Window frame, Window client, Window clientParent) {
  // The frame's child on the way down to the client.
  Window branch = client;
  Window parent = clientParent;
  for (int level = 0; parent != frame && parent != None && level < kMaxDepth; ++level) {
    branch = parent;
    parent = x11::ParentInSample(display, branch);
  }
  g_frame = parent == frame ? FrameOfClient{frame, branch, client, clientParent} : FrameOfClient{};
}

struct FoundClient {
  Window client = None;
  Window parent = None;
};

// The client window inside a window manager's frame, found under `window`, `depth` levels down
// at most, the last stacked first.
FoundClient ClientBelow(Display* display, Window window, int depth) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (depth == 0 || !XQueryTree(display, window, &root, &parent, &children, &count)) {
    return {};
  }
  x11::NoteParent(window, parent);
  FoundClient found;
  for (unsigned int i = count; i-- > 0 && found.client == None;) {
    if (x11::IsClientInSample(display, children[i])) {
      found = {children[i], window};
    }
  }
  for (unsigned int i = count; i-- > 0 && found.client == None;) {
    found = ClientBelow(display, children[i], depth - 1);
  }
  if (children) {
    XFree(children);
  }
  return found;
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
int CopyEncodedTitle(Display* display, const xcb_get_property_reply_t& name, char* buffer,
                     int capacity) {
  const std::string_view bytes = BytesOf(name);
  XTextProperty text = {reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                        name.type, name.format, bytes.size()};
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

// The windows under the point, from the root's child `top` down to the deepest, into `path`;
// their number. With `onlyBranch`, the descent ends at a child of `top` other than it: a part of
// the frame around the remembered client.
int PathAt(Display* display, Window top, Point point, Window onlyBranch, Window* path) {
  path[0] = top;
  int depth = 1;
  for (Window window = top; depth < kMaxDepth;) {
    Window child = None;
    // Fails when a window on the way has just gone; what was found so far stands.
    if (!x11::ChildInSample(display, window, point, child) || child == None) {
      break;
    }
    path[depth++] = child;
    if (onlyBranch != None && window == top && child != onlyBranch) {
      break;
    }
    window = child;
  }
  return depth;
}

// The window under the point in the frame whose client is remembered, or None when the client
// is no longer there.
Window InRememberedFrame(Display* display, Window top, Point point) {
  Window path[kMaxDepth];
  const int depth = PathAt(display, top, point, g_frame.branch, path);
  const Window client = g_frame.client;
  // Coming down through the client shows it still in its frame; anywhere else one read does.
  const bool throughClient = depth > 1 && path[1] == client && g_frame.clientParent == top;
  if (!throughClient && !StillFramed(display)) {
    g_frame = {};
    return None;
  }
  x11::NoteClient(client);
  // The client itself or a window inside it; else a part of the frame beside the client (its
  // title bar, a border), which stands for the client as a title bar does on Windows.
  for (int level = depth; level-- > 1;) {
    if (path[level] == client) {
      return path[depth - 1];
    }
  }
  return client;
}

// The window under the point in the root's child `top`, searched afresh.
Window Search(Display* display, Window top, Point point) {
  Window path[kMaxDepth];
  const int depth = PathAt(display, top, point, None, path);
  // From the deepest window up: usually the deepest is the client itself, and one question
  // settles it.
  for (int level = depth; level-- > 0;) {
    if (x11::IsClientInSample(display, path[level])) {
      if (level > 0) {
        RememberFrame(display, top, path[level], path[level - 1]);
      }
      return path[depth - 1];
    }
  }
  // Over a frame's title bar or border: the window it decorates, as Windows gives a window
  // over its own title bar. An unmanaged window (a menu, a tool tip) has no client.
  const FoundClient found = ClientBelow(display, top, kFrameDepth);
  if (found.client == None) {
    return path[depth - 1];
  }
  RememberFrame(display, top, found.client, found.parent);
  return found.client;
}

}  // namespace

namespace x11 {

int GetCursorPos(Point* point) {
  return x11::BeginSample(x11::Connection(), *point) ? 1 : 0;
}

WindowHandle WindowFromPoint(Point point) {
  Display* display = x11::Connection();
  ErrorTrap trap(display);
  const Window root = DefaultRootWindow(display);
  Window top = None;
  int x = 0, y = 0;
  // The pointer query of this sample may have named the root's child already.
  if (!x11::SampledTop(point, top) &&
      !XTranslateCoordinates(display, root, root, point.x, point.y, &x, &y, &top)) {
    top = None;
  }
  if (top == None) {
    return x11::FromWindow(root);  // the bare desktop
  }
  if (g_frame.frame == top) {
    if (const Window window = InRememberedFrame(display, top, point); window != None) {
      return x11::FromWindow(window);
    }
  }
  return x11::FromWindow(Search(display, top, point));
}

WindowHandle GetParent(WindowHandle window) {
  if (window == 0) {
    return 0;
  }
  Display* display = x11::Connection();
  const Window root = DefaultRootWindow(display);
  const Window w = x11::ToWindow(window);
  if (w == root) {
    return 0;  // asking the root for its parent would send back every window on the screen
  }
  if (x11::KnownAsClient(w)) {
    return 0;  // see below
  }
  ErrorTrap trap(display);
  const Window parent = x11::ParentInSample(display, w);
  // A child of the root is a top-level window: a client under a window manager that does not
  // frame, an unmanaged pop-up (a menu, a tool tip), any window without a window manager.
  if (parent == None || parent == root) {
    return 0;
  }
  // A client's own parent is the window manager's frame, not a window the user would call its
  // parent.
  if (x11::IsClientInSample(display, w)) {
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
  static const Atom utf8String = x11::InternAtom("UTF8_STRING");
  // Both properties come in one round trip, often with the sample's pointer query.
  const x11::TitleProperties titles = x11::TitlesInSample(x11::ToWindow(window));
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
  return CopyEncodedTitle(x11::Connection(), *name, buffer, capacity);
}

}  // namespace x11
}  // namespace platform
