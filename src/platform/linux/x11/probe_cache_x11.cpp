#include "platform/linux/x11/probe_cache_x11.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <utility>

namespace platform::x11 {
namespace {

// How long a sample's answers are kept from the pointer query that began it.
constexpr long long kSampleSpanNs = 2'000'000;

// The questions a sample can ask about a window, as bits.
enum Question : std::uint8_t {
  kChild = 1,   // its child under the point
  kClient = 2,  // whether it is a client
  kParent = 4,
  kTitle = 8,
};

struct KnownWindow {
  Window window = None;
  enum class Client : std::uint8_t { Unknown, Yes, No } client = Client::Unknown;
  bool parentKnown = false;
  Window parent = None;  // None: the root, or a window that is gone
  bool childKnown = false;
  Window child = None;  // None: no child holds the point
  bool titlesKnown = false;
  TitleProperties titles;
  // Questions the server has answered in this sample (the rest was learnt on the way), and
  // those of them that the sample needed: the next pointer query asks those again.
  std::uint8_t answered = 0;
  std::uint8_t needed = 0;

  // The server's answer to `question` is used.
  void Use(Question question) { needed |= answered & question; }
  void Answered(Question question) {
    answered |= question;
    needed |= question;
  }
};

// A sample asks about two or three windows, and rarely more than five; a deeper tree just asks
// the server again.
constexpr std::size_t kKnownWindows = 8;

struct Sample {
  long long began = 0;  // 0: no sample
  Point point = {0, 0};
  Window top = None;  // the root's child under the pointer, None over the bare root
  std::array<KnownWindow, kKnownWindows> windows{};
  std::size_t count = 0;
};
Sample g_sample;

long long NowNs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

bool InSample() {
  return g_sample.began != 0 && NowNs() - g_sample.began < kSampleSpanNs;
}

bool AtSamplePoint(Point point) {
  return g_sample.point.x == point.x && g_sample.point.y == point.y;
}

// What this sample knows of `window`, or a new entry for it; nullptr outside a sample or when
// the sample's list is full.
KnownWindow* Known(Window window) {
  if (!InSample()) {
    return nullptr;
  }
  for (std::size_t i = 0; i < g_sample.count; ++i) {
    if (g_sample.windows[i].window == window) {
      return &g_sample.windows[i];
    }
  }
  if (g_sample.count == g_sample.windows.size()) {
    return nullptr;
  }
  KnownWindow& known = g_sample.windows[g_sample.count++];
  known = {};
  known.window = window;
  return &known;
}

// The questions of the sample before, sent with the pointer query.
struct Asked {
  Window window = None;
  std::uint8_t questions = 0;
  xcb_query_pointer_cookie_t child = {};
  xcb_get_property_cookie_t client = {};
  xcb_query_tree_cookie_t parent = {};
  TitleRequest titles = {};
};

void Send(xcb_connection_t* connection, Asked& asked) {
  static const Atom wmState = InternAtom("WM_STATE");
  const auto window = static_cast<xcb_window_t>(asked.window);
  if (asked.questions & kChild) {
    asked.child = xcb_query_pointer(connection, window);
  }
  if (asked.questions & kClient) {
    asked.client = xcb_get_property(connection, 0, window, static_cast<xcb_atom_t>(wmState),
                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 2);
  }
  if (asked.questions & kParent) {
    asked.parent = xcb_query_tree(connection, window);
  }
  if (asked.questions & kTitle) {
    asked.titles = RequestTitles(asked.window);
  }
}

// Takes the answers to `asked` into this sample. A request that failed (the window is gone)
// leaves its question open: the call that needs the answer asks the server and sees the failure
// itself.
void Receive(const Asked& asked) {
  KnownWindow* known = Known(asked.window);
  if (asked.questions & kChild) {
    // The child is the one under the pointer when the server answered, which counts only if
    // the pointer was still at this sample's point.
    const auto reply = Await(xcb_query_pointer_reply, asked.child);
    if (known && reply && reply->same_screen && AtSamplePoint({reply->root_x, reply->root_y})) {
      known->childKnown = true;
      known->child = reply->child;
      known->answered |= kChild;
    }
  }
  if (asked.questions & kClient) {
    if (const auto reply = Await(xcb_get_property_reply, asked.client); known && reply) {
      known->client = reply->type != XCB_NONE ? KnownWindow::Client::Yes : KnownWindow::Client::No;
      known->answered |= kClient;
    }
  }
  if (asked.questions & kParent) {
    if (const auto reply = Await(xcb_query_tree_reply, asked.parent); known && reply) {
      known->parentKnown = true;
      known->parent = reply->parent;
      known->answered |= kParent;
    }
  }
  if (asked.questions & kTitle) {
    TitleProperties titles = AwaitTitles(asked.titles);
    if (known) {
      known->titlesKnown = true;
      known->titles = std::move(titles);
      known->answered |= kTitle;
    }
  }
}

}  // namespace

bool BeginSample(Display* display, Point& point) {
  std::array<Asked, kKnownWindows> asked{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < g_sample.count; ++i) {
    if (g_sample.windows[i].needed != 0) {
      asked[count++] = {g_sample.windows[i].window, g_sample.windows[i].needed};
    }
  }
  g_sample = {};

  xcb_connection_t* connection = XcbConnection();
  const auto pointer =
      xcb_query_pointer(connection, static_cast<xcb_window_t>(DefaultRootWindow(display)));
  for (std::size_t i = 0; i < count; ++i) {
    Send(connection, asked[i]);
  }
  // The first wait sends every request; the replies come back together, so the later waits
  // find theirs read already or on the way.
  const auto here = Await(xcb_query_pointer_reply, pointer);
  if (here && here->same_screen) {
    g_sample.began = NowNs();
    g_sample.point = {here->root_x, here->root_y};
    g_sample.top = here->child;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Receive(asked[i]);  // outside a sample nothing is kept, but no reply is left behind
  }
  if (g_sample.began == 0) {
    return false;
  }
  point = g_sample.point;
  return true;
}

bool SampledTop(Point point, Window& top) {
  if (!InSample() || !AtSamplePoint(point)) {
    return false;
  }
  top = g_sample.top;
  return true;
}

bool ChildInSample(Display* display, Window window, Point point, Window& child) {
  KnownWindow* known = AtSamplePoint(point) ? Known(window) : nullptr;
  if (known && known->childKnown) {
    known->Use(kChild);
    child = known->child;
    return true;
  }
  int x = 0, y = 0;
  if (!XTranslateCoordinates(display, DefaultRootWindow(display), window, point.x, point.y, &x, &y,
                             &child)) {
    return false;
  }
  if (known) {
    known->childKnown = true;
    known->child = child;
    known->Answered(kChild);
  }
  return true;
}

bool IsClientInSample(Display* display, Window window) {
  KnownWindow* known = Known(window);
  if (known && known->client != KnownWindow::Client::Unknown) {
    known->Use(kClient);
    return known->client == KnownWindow::Client::Yes;
  }
  const bool client = IsClientWindow(display, window);
  if (known) {
    known->client = client ? KnownWindow::Client::Yes : KnownWindow::Client::No;
    known->Answered(kClient);
  }
  return client;
}

bool KnownAsClient(Window window) {
  KnownWindow* known = Known(window);
  if (!known || known->client != KnownWindow::Client::Yes) {
    return false;
  }
  known->Use(kClient);
  return true;
}

Window ParentInSample(Display* display, Window window) {
  KnownWindow* known = Known(window);
  if (known && known->parentKnown) {
    known->Use(kParent);
    return known->parent;
  }
  const Window parent = ParentOf(display, window);
  if (known) {
    known->parentKnown = true;
    known->parent = parent;
    known->Answered(kParent);
  }
  return parent;
}

TitleProperties TitlesInSample(Window window) {
  KnownWindow* known = Known(window);
  if (known && known->titlesKnown) {
    known->Use(kTitle);
    known->titlesKnown = false;  // taken
    return std::move(known->titles);
  }
  TitleProperties titles = AwaitTitles(RequestTitles(window));
  if (known) {
    known->Answered(kTitle);
  }
  return titles;
}

void NoteClient(Window window) {
  if (KnownWindow* known = Known(window)) {
    known->client = KnownWindow::Client::Yes;
  }
}

void NoteParent(Window window, Window parent) {
  if (KnownWindow* known = Known(window)) {
    known->parentKnown = true;
    known->parent = parent;
  }
}

}  // namespace platform::x11
