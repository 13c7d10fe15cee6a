#include "platform/linux/x11/probe_cache_x11.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

// How long a sample's answers are kept from the pointer query that began it.
constexpr long long kSampleSpanNs = 2'000'000;

struct KnownWindow {
  Window window = None;
  enum class Client : std::uint8_t { Unknown, Yes, No } client = Client::Unknown;
  bool parentKnown = false;
  Window parent = None;  // None: the root, or a window that is gone
};

struct Sample {
  long long began = 0;  // 0: no sample
  Point point = {0, 0};
  Window top = None;  // the root's child under the pointer, None over the bare root
  // A sample asks about two or three windows; a deeper tree just asks again.
  std::array<KnownWindow, 8> windows{};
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

}  // namespace

void BeginSample(Point point, Window top) {
  g_sample = {};
  g_sample.began = NowNs();
  g_sample.point = point;
  g_sample.top = top;
}

void EndSample() {
  g_sample = {};
}

bool SampledTop(Point point, Window& top) {
  if (!InSample() || g_sample.point.x != point.x || g_sample.point.y != point.y) {
    return false;
  }
  top = g_sample.top;
  return true;
}

bool IsClientInSample(Display* display, Window window) {
  KnownWindow* known = Known(window);
  if (known && known->client != KnownWindow::Client::Unknown) {
    return known->client == KnownWindow::Client::Yes;
  }
  const bool client = IsClientWindow(display, window);
  if (known) {
    known->client = client ? KnownWindow::Client::Yes : KnownWindow::Client::No;
  }
  return client;
}

bool KnownAsClient(Window window) {
  const KnownWindow* known = Known(window);
  return known && known->client == KnownWindow::Client::Yes;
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

Window ParentInSample(Display* display, Window window) {
  if (const KnownWindow* known = Known(window); known && known->parentKnown) {
    return known->parent;
  }
  const Window parent = ParentOf(display, window);
  NoteParent(window, parent);
  return parent;
}

}  // namespace platform::x11
