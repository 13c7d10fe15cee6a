/*
 * Answers the probe's questions about windows one sample at a time, asking the X server through
 * XCB and keeping each answer in a per-window entry until the next sample begins. BeginSample or
 * BeginSampleAt start a sample and drop what the last one knew. The accessors then go through Ask,
 * which sends only the questions an entry still lacks for a whole batch of windows and awaits them
 * together, one round trip a batch. Each entry records which questions the sample used, and
 * BeginSample sends those again with its pointer query, so a sample over an unchanged pointer
 * costs one round trip. A failed request marks its window gone, and every question about it then
 * counts as answered with empty values.
 */
#include "platform/linux/x11/sample_x11.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "platform/linux/x11/ewmh_x11.h"

namespace platform::x11 {
namespace {

// A window's answers within one sample; `known` and `needed` are bit sets of the question
// constants.
struct Known {
  Window window = None;
  std::uint8_t known = 0;   // questions answered, or found unanswerable: the window is gone
  std::uint8_t needed = 0;  // questions this sample asked: the next pointer query sends them
  // Set together with `known` at 0xFF, so that no further request about the window is sent in this
  // sample.
  bool gone = false;
  Window child = None;
  bool client = false;
  // The whole query_tree reply, kept because ChildrenOf hands out a span into it.
  Reply<xcb_query_tree_reply_t> tree;
  bool viewable = false;
  TitleProperties titles;
};

struct Sample {
  // Raised by one at each start of a sample, so callers can count the samples between two moments.
  std::uint64_t number = 0;
  Point point = {0, 0};
  Window top = None;
  // False until the pointer query or TopAtPoint has found the root's child at `point`.
  bool topKnown = false;
  // The root's _NET_CLIENT_LIST, asked the first time a window without WM_STATE is asked about.
  bool listKnown = false;
  // Set when this sample consulted the list, so the next BeginSample sends the list request with
  // its pointer query.
  bool listNeeded = false;
  Reply<xcb_get_property_reply_t> clientList;
  // A deque: answers handed out by reference stay where they are while others are added.
  std::deque<Known> windows;
};
Sample g_sample;

// A linear search, since a sample holds few windows; a new entry knows nothing and needs nothing.
Known& Entry(Window window) {
  for (Known& known : g_sample.windows) {
    if (known.window == window) {
      return known;
    }
  }
  Known& known = g_sample.windows.emplace_back();
  known.window = window;
  return known;
}

// One window's questions on their way to the server.
struct Asked {
  Known* known;
  std::uint8_t questions;
  bool childOfPointer;  // kChildAt asked of the pointer, which may have moved since
  union {
    xcb_query_pointer_cookie_t pointer;
    xcb_translate_coordinates_cookie_t translate;
  } child;
  xcb_get_property_cookie_t client;
  xcb_query_tree_cookie_t tree;
  xcb_get_window_attributes_cookie_t attributes;
  TitleRequest titles;
};

// Sends one request per bit of `questions` without waiting; Receive awaits the cookies in the
// returned record.
Asked Send(xcb_connection_t* c, Known& known, std::uint8_t questions, bool childOfPointer) {
  static const Atom wmState = InternAtom("WM_STATE");
  const auto w = static_cast<xcb_window_t>(known.window);
  Asked asked{&known, questions, childOfPointer, {}, {}, {}, {}, {}};
  if (questions & kChildAt) {
    // Before the sample's point is known, the pointer query is used; otherwise a translation from
    // the root at the sample's point, whose child holds that point wherever the pointer is now.
    if (childOfPointer) {
      asked.child.pointer = xcb_query_pointer(c, w);
    } else {
      const auto root = static_cast<xcb_window_t>(DefaultRootWindow(Connection()));
      asked.child.translate =
          xcb_translate_coordinates(c, root, w, static_cast<int16_t>(g_sample.point.x),
                                    static_cast<int16_t>(g_sample.point.y));
    }
  }
  if (questions & kClient) {
    asked.client = AskProperty(w, wmState, 0);
  }
  if (questions & kTree) {
    asked.tree = xcb_query_tree(c, w);
  }
  if (questions & kViewable) {
    asked.attributes = xcb_get_window_attributes(c, w);
  }
  if (questions & kTitles) {
    asked.titles = RequestTitles(known.window);
  }
  return asked;
}

// Takes the answers in. Every reply is awaited, so that none is left behind in the connection.
// A failed request means the window is gone; the pointer's child counts only for this point.
void Receive(const Asked& asked) {
  Known& known = *asked.known;
  bool failed = false;
  if (asked.questions & kChildAt) {
    if (asked.childOfPointer) {
      const auto reply = Await(xcb_query_pointer_reply, asked.child.pointer);
      failed |= !reply;
      // If the pointer has moved, kChildAt stays open, and a later Ask sends it again as a
      // translation.
      if (reply && reply->same_screen && reply->root_x == g_sample.point.x &&
          reply->root_y == g_sample.point.y) {
        known.child = reply->child;
        known.known |= kChildAt;
      }
    } else {
      const auto reply = Await(xcb_translate_coordinates_reply, asked.child.translate);
      failed |= !reply;
      known.child = reply ? reply->child : XCB_NONE;
      known.known |= kChildAt;
    }
  }
  if (asked.questions & kClient) {
    const auto reply = Await(xcb_get_property_reply, asked.client);
    failed |= !reply;
    known.client = reply && reply->type != XCB_NONE;
    known.known |= kClient;
  }
  if (asked.questions & kTree) {
    known.tree = Await(xcb_query_tree_reply, asked.tree);
    failed |= !known.tree;
    known.known |= kTree;
  }
  if (asked.questions & kViewable) {
    const auto reply = Await(xcb_get_window_attributes_reply, asked.attributes);
    failed |= !reply;
    known.viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    known.known |= kViewable;
  }
  // A title request does not count towards `failed`.
  if (asked.questions & kTitles) {
    known.titles = AwaitTitles(asked.titles);
    known.known |= kTitles;
  }
  if (failed) {
    // Gone: nothing more is asked about it in this sample.
    known.gone = true;
    // All bits set leaves Ask nothing open, so the accessors read the empty values below: ParentOf
    // gives None and ChildrenOf an empty span.
    known.known = 0xFF;
    known.child = None;
    known.client = false;
    known.tree.reset();
    known.viewable = false;
    known.titles = {};
  }
}

xcb_get_property_cookie_t RequestClientList(xcb_connection_t* c) {
  static const Atom clientList = InternAtom("_NET_CLIENT_LIST");
  const auto root = static_cast<xcb_window_t>(DefaultRootWindow(Connection()));
  // Enough for any desktop's windows.
  return xcb_get_property(c, 0, root, static_cast<xcb_atom_t>(clientList), XCB_ATOM_WINDOW, 0,
                          4096);
}

void ReceiveClientList(xcb_get_property_cookie_t cookie) {
  g_sample.clientList = Await(xcb_get_property_reply, cookie);
  g_sample.listKnown = true;
}

bool Listed(Window window) {
  const auto ids = ValuesOf(g_sample.clientList.get(), XCB_ATOM_WINDOW);
  return std::find(ids.begin(), ids.end(), static_cast<xcb_window_t>(window)) != ids.end();
}

// Ask has created or filled the entry, so Entry here only finds it.
Known& Answered(Window window, std::uint8_t question) {
  const Window one[] = {window};
  Ask(one, question);
  return Entry(window);
}

}  // namespace

bool BeginSample(Point& point) {
  // What the last sample asked, to be asked again with the pointer query.
  std::vector<std::pair<Window, std::uint8_t>> plan;
  for (const Known& known : g_sample.windows) {
    if (known.needed != 0 && !known.gone) {
      plan.emplace_back(known.window, known.needed);
    }
  }
  const bool askList = g_sample.listNeeded;
  // Clearing the deque ends every span and reference handed out during the last sample.
  g_sample.windows.clear();
  ++g_sample.number;
  g_sample.topKnown = false;
  g_sample.listKnown = false;
  g_sample.listNeeded = false;
  g_sample.clientList.reset();

  xcb_connection_t* c = XcbConnection();
  const auto pointer =
      xcb_query_pointer(c, static_cast<xcb_window_t>(DefaultRootWindow(Connection())));
  const xcb_get_property_cookie_t list =
      askList ? RequestClientList(c) : xcb_get_property_cookie_t{};
  std::vector<Asked> asked;
  asked.reserve(plan.size());
  for (const auto& [window, questions] : plan) {
    // Needed again only if this sample asks it too.
    Known& known = Entry(window);
    // The pointer's position is not known yet, so the child is asked by query_pointer and checked
    // against the point in Receive.
    asked.push_back(Send(c, known, questions, true));
  }
  // The first wait sends every request; the replies come back together.
  const auto here = Await(xcb_query_pointer_reply, pointer);
  const bool onScreen = here && here->same_screen;
  if (onScreen) {
    g_sample.point = {here->root_x, here->root_y};
    g_sample.top = here->child;
    g_sample.topKnown = true;
  }
  if (askList) {
    ReceiveClientList(list);
  }
  for (const Asked& a : asked) {
    Receive(a);
  }
  // Off screen, the plan's answers are dropped and g_sample.point keeps the previous point.
  if (!onScreen) {
    g_sample.windows.clear();
    return false;
  }
  point = g_sample.point;
  return true;
}

std::uint64_t SampleNumber() {
  return g_sample.number;
}

Point SamplePoint() {
  return g_sample.point;
}

// Starts a sample at a point the caller gives, without a pointer query; TopAtPoint asks for the
// root's child there later.
void BeginSampleAt(Point point) {
  g_sample.listKnown = false;
  g_sample.listNeeded = false;
  g_sample.clientList.reset();
  g_sample.windows.clear();
  ++g_sample.number;
  g_sample.point = point;
  g_sample.topKnown = false;
}

// Drops every answer but keeps the point, so the questions that follow go to the server afresh.
void BeginQuestions() {
  BeginSampleAt(g_sample.point);
}

Window TopAtPoint() {
  if (!g_sample.topKnown) {
    const auto root = static_cast<xcb_window_t>(DefaultRootWindow(Connection()));
    // Translating from the root to itself gives the root's child that holds the point, or None
    // over the bare root or on failure.
    const auto reply = Await(xcb_translate_coordinates_reply,
                             xcb_translate_coordinates(XcbConnection(), root, root,
                                                       static_cast<int16_t>(g_sample.point.x),
                                                       static_cast<int16_t>(g_sample.point.y)));
    g_sample.top = reply ? reply->child : XCB_NONE;
    g_sample.topKnown = true;
  }
  return g_sample.top;
}

// Example: asking kTree|kViewable of three windows, where one already knows kTree, sends five
// requests and then waits for all of them; all three record both bits in `needed`.
void Ask(std::span<const Window> windows, std::uint8_t questions) {
  xcb_connection_t* c = XcbConnection();
  std::vector<Asked> asked;
  for (const Window window : windows) {
    Known& known = Entry(window);
    known.needed |= questions;
    const std::uint8_t open = questions & ~known.known;
    if (open != 0) {
      asked.push_back(Send(c, known, open, false));
    }
  }
  for (const Asked& a : asked) {
    Receive(a);
  }
}

Window ChildAtPoint(Window window) {
  return Answered(window, kChildAt).child;
}

bool IsClient(Window window) {
  // WM_STATE is checked first; only a window without it consults _NET_CLIENT_LIST, which is
  // fetched once a sample.
  return Answered(window, kClient).client || IsListed(window);
}

// Records a client without a request; `needed` is untouched, so the next sample does not ask about
// it.
void NoteClient(Window window) {
  Known& known = Entry(window);
  known.client = true;
  known.known |= kClient;
}

bool IsListed(Window window) {
  g_sample.listNeeded = true;
  if (!g_sample.listKnown) {
    ReceiveClientList(RequestClientList(XcbConnection()));
  }
  return Listed(window);
}

Window ParentOf(Window window) {
  const Known& known = Answered(window, kTree);
  return known.tree ? known.tree->parent : None;
}

// The span points into the entry's stored reply and is valid only until the next sample begins.
std::span<const xcb_window_t> ChildrenOf(Window window) {
  const Known& known = Answered(window, kTree);
  if (!known.tree) {
    return {};
  }
  auto* reply = known.tree.get();
  return {xcb_query_tree_children(reply),
          static_cast<std::size_t>(xcb_query_tree_children_length(reply))};
}

bool Viewable(Window window) {
  return Answered(window, kViewable).viewable;
}

// A reference into the sample's entry, valid until the next sample begins.
const TitleProperties& TitlesOf(Window window) {
  return Answered(window, kTitles).titles;
}

}  // namespace platform::x11
