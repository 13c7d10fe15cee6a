// The cursor probe on X11: the pointer, the window under it, its parent and its title. Every
// question to the server goes through the sample (sample_x11.h), which asks it once a sample.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/x11/sample_x11.h"
#include "platform/linux/x11/target_x11.h"
#include "platform/linux/x11/user32_x11.h"
#include "platform/linux/x11/x11.h"
#include "platform/user32.h"

namespace platform {
namespace {

using x11::Ask;
using x11::IsClient;
using x11::ParentOf;
using x11::Viewable;

// Deeper than any real window tree; a bound for a tree that changes under the descent.
constexpr std::size_t kMaxDepth = 32;
// Window managers nest a client a few levels inside its frame, among a few dozen windows of
// decoration (fluxbox's tabs and grips make the most). A root's child with more windows than
// this within those levels is not a frame: a pop-up with subwindows of its own (Java, Motif
// and Tk make such), searched no further, so that a sample stays within its period whatever
// the tree.
constexpr int kFrameDepth = 4;
constexpr std::size_t kFrameWindows = 128;
// A root's child found without a client is searched again after this many samples, in case a
// window manager has put a client into it since (it frames a window before it marks it as a
// client).
constexpr std::uint64_t kFruitlessSearchSamples = 50;

// --- Frames between samples
//
// Over a window manager's frame (its title bar, its borders, the tabs of a tabbed frame) the
// window is the client that the frame shows: the viewable client in it stacked above any other,
// as Windows gives a window over its own title bar. The pointer stays over one frame for many
// samples, so the search's answer is remembered, and used only while it is still the answer:
// the client still where it was found, viewable, and with no client stacked above it (a tabbed
// frame hides the other tabs' clients, by unmapping them or by stacking them below).
struct FrameAnswer {
  Window top = None;
  // The client, its parent, and so on up to a child of `top`; empty when the search found no
  // client (an unmanaged pop-up, a desktop without a window manager).
  std::vector<Window> chain;
  std::uint64_t sample = 0;  // the sample that searched
};
FrameAnswer g_frame;

bool StillTheAnswer(Window top) {
  if (g_frame.top != top) {
    return false;
  }
  const std::vector<Window>& chain = g_frame.chain;
  if (chain.empty()) {
    return x11::SampleNumber() - g_frame.sample < kFruitlessSearchSamples;
  }
  // Each window of the chain still a child of the next, the last of `top`.
  std::vector<Window> parents(chain.begin() + 1, chain.end());
  parents.push_back(top);
  Ask(parents, x11::kTree);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const auto children = x11::ChildrenOf(parents[i]);
    if (std::find(children.begin(), children.end(), chain[i]) == children.end()) {
      return false;
    }
  }
  const Window client = chain.front();
  if (!Viewable(client)) {
    return false;
  }
  // A tabbed frame may keep the other tabs' clients mapped below the one it shows (fluxbox
  // does): the answer holds while no client of the window manager's is stacked above it.
  const auto siblings = x11::ChildrenOf(parents.front());
  for (std::size_t i = siblings.size(); i-- > 0 && siblings[i] != client;) {
    if (x11::IsListed(siblings[i]) && Viewable(siblings[i])) {
      return false;
    }
  }
  return true;
}

// The viewable client in the root's child `top`, searched level by level, each level in one
// round trip; the last stacked first. An empty chain when there is none or `top` is no frame.
std::vector<Window> SearchFrame(Window top) {
  struct Found {
    Window window;
    std::size_t parent;  // index in `seen`, or SIZE_MAX for a child of `top`
  };
  std::vector<Found> seen;
  std::vector<std::size_t> level;  // indexes in `seen` of the viewable windows to search in
  std::vector<Window> windows = {top};
  for (int depth = 0; depth < kFrameDepth && !windows.empty(); ++depth) {
    Ask(windows, x11::kTree);
    const std::size_t first = seen.size();
    for (std::size_t i = 0; i < windows.size(); ++i) {
      const std::size_t parent = depth == 0 ? SIZE_MAX : level[i];
      for (const xcb_window_t child : x11::ChildrenOf(windows[i])) {
        seen.push_back({child, parent});
      }
      if (seen.size() > kFrameWindows) {
        return {};
      }
    }
    windows.clear();
    for (std::size_t i = first; i < seen.size(); ++i) {
      windows.push_back(seen[i].window);
    }
    Ask(windows, x11::kClient | x11::kViewable);
    for (std::size_t i = seen.size(); i-- > first;) {
      if (Viewable(seen[i].window) && IsClient(seen[i].window)) {
        std::vector<Window> chain;
        for (std::size_t at = i; at != SIZE_MAX; at = seen[at].parent) {
          chain.push_back(seen[at].window);
        }
        return chain;
      }
    }
    windows.clear();
    level.clear();
    for (std::size_t i = first; i < seen.size(); ++i) {
      if (Viewable(seen[i].window)) {
        windows.push_back(seen[i].window);
        level.push_back(i);
      }
    }
  }
  return {};
}

// The windows under the sample's point from `from` down to the deepest, after `path`.
void Descend(Window from, std::vector<Window>& path) {
  path.push_back(from);
  while (path.size() < kMaxDepth) {
    const Window child = x11::ChildAtPoint(path.back());
    if (child == None) {
      break;
    }
    path.push_back(child);
  }
}

// The window under the sample's point in the root's child `top`.
Window WindowUnder(Window top) {
  std::vector<Window> path;
  // Over a frame whose client is remembered, the frame's child under the point tells whether
  // the point is on the decoration (the answer is the client) or in the client's branch.
  if (!g_frame.chain.empty() && StillTheAnswer(top)) {
    const Window client = g_frame.chain.front();
    x11::NoteClient(client);
    const Window child = x11::ChildAtPoint(top);
    if (child == None || child != g_frame.chain.back()) {
      return client;
    }
    Descend(child, path);
    // In the client, the deepest window; beside it (a container's edge), the client.
    return std::find(path.begin(), path.end(), client) != path.end() ? path.back() : client;
  }
  Descend(top, path);
  // A client on the way down: the deepest window is in it, and is the answer. Usually the
  // deepest is the client itself, and one question settles it.
  for (auto window = path.rbegin(); window != path.rend(); ++window) {
    if (IsClient(*window)) {
      return path.back();
    }
  }
  // Over a frame's decoration, or in a window no window manager manages.
  if (!StillTheAnswer(top)) {
    g_frame = {top, SearchFrame(top), x11::SampleNumber()};
  }
  return g_frame.chain.empty() ? path.back() : g_frame.chain.front();
}

}  // namespace

namespace x11 {

int GetCursorPos(Point* point) {
  return x11::BeginSample(*point) ? 1 : 0;
}

WindowHandle WindowFromPoint(Point point) {
  const Window root = DefaultRootWindow(x11::Connection());
  if (point.x != x11::SamplePoint().x || point.y != x11::SamplePoint().y) {
    x11::BeginSampleAt(point);
  }
  const Window top = x11::TopAtPoint();
  const Window window = top == None ? root : WindowUnder(top);
  x11::WatchTarget(window);
  return x11::FromWindow(window);
}

WindowHandle GetParent(WindowHandle window) {
  const Window w = x11::ToWindow(window);
  // Asking the root for its parent would send back every window on the screen.
  if (window == 0 || w == DefaultRootWindow(x11::Connection())) {
    return 0;
  }
  // A client's own parent is the window manager's frame, not a window the user would call its
  // parent.
  if (IsClient(w)) {
    return 0;
  }
  // A child of the root is a top-level window: a client under a window manager that does not
  // frame, an unmanaged pop-up (a menu, a tool tip), any window without a window manager.
  const Window parent = ParentOf(w);
  if (parent == None || parent == DefaultRootWindow(x11::Connection())) {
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
  return x11::DecodeTitle(x11::TitlesOf(x11::ToWindow(window)), buffer, capacity);
}

}  // namespace x11
}  // namespace platform
