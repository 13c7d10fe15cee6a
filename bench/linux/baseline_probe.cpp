// The sampling baseline of the native program: a bare X11 client that, every 10 ms, does what
// one sample needs and nothing else: the pointer position on the root window, the descent from
// the root through the window manager's frame to the deepest window under the pointer, whether
// that window is a managed client window (WM_STATE), and its title (_NET_WM_NAME, else WM_NAME).
// Prints "ready ID" once the first sample is taken, where ID is a resource of its own (a 1×1
// pixmap) by which the benchmark finds its requests; runs until it is terminated.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <ctime>

namespace {

long long NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Reads up to 511 bytes of a window property; returns the number of bytes (0 when absent).
int ReadProperty(Display* display, Window window, Atom property, Atom type, char* out) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 128, False, type, &actual, &format, &count,
                         &after, &data) != Success) {
    return 0;
  }
  int n = 0;
  if (data != nullptr && format == 8) {
    for (; n < static_cast<int>(count) && n < 511; ++n) out[n] = static_cast<char>(data[n]);
  }
  if (data != nullptr) XFree(data);
  out[n] = '\0';
  return n;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "baseline_probe: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  // The X RECORD extension names a client by any resource of it; the probe needs none otherwise.
  const Pixmap tag = XCreatePixmap(display, root, 1, 1, 1);
  char title[512];
  bool announced = false;

  long long next = NowNs();
  for (;;) {
    // One sample.
    Window rootReturn = None, child = None, deepest = root;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
    while (child != None) {
      deepest = child;
      XQueryPointer(display, deepest, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
    }
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool managed = XGetWindowProperty(display, deepest, wmState, 0, 2, False, wmState,
                                            &actual, &format, &count, &after, &data) == Success &&
                         actual == wmState;
    if (data != nullptr) XFree(data);
    if (managed || deepest == root) {
      if (ReadProperty(display, deepest, netWmName, utf8, title) == 0) {
        ReadProperty(display, deepest, XA_WM_NAME, XA_STRING, title);
      }
    }
    if (!announced) {
      std::printf("ready %lu\n", static_cast<unsigned long>(tag));
      std::fflush(stdout);
      announced = true;
    }

    // Sleep until the next 10 ms mark. No events are selected, so nothing waits to be read.
    next += 10000000LL;
    if (next < NowNs()) next = NowNs();
    const timespec at{static_cast<time_t>(next / 1000000000LL),
                      static_cast<long>(next % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
  }
}
