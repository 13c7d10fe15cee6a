// The cursor probe on GNOME. While sampling is on, the extension pushes every change of the
// pointer and of the window under it, and each timer tick reads the latest word: no call into
// the Shell on the 10 ms path. A sample taken while sampling is off (the one that ends a
// command) asks the extension once and waits for the answer.
#include "platform/linux/ansi_linux.h"
#include "platform/linux/gnome/gnome.h"

namespace platform::gnome {
namespace {

bool g_sampling = false;

void AskForPushes(bool on) {
  if (GVariant* reply = Call("SetSampling", g_variant_new("(b)", on))) {
    g_variant_unref(reply);
  }
}

}  // namespace

int GetCursorPos(Point* point) {
  if (!g_sampling) {
    GVariant* state = Call("Probe", nullptr);
    if (!state) {
      return 0;  // the extension is gone (the screen is locked) or did not answer
    }
    TakePointer(state);
    g_variant_unref(state);
  }
  // Nothing pushed yet in the first milliseconds of sampling: the sample fails, as when the
  // cursor cannot be read, and the report keeps the earlier values.
  const PointerState& pointer = Pointer();
  if (!pointer.known) {
    return 0;
  }
  *point = pointer.point;
  return 1;
}

WindowHandle WindowFromPoint(Point point) {
  // The probe asks about the point GetCursorPos gave, whose window came with it.
  const PointerState& pointer = Pointer();
  if (!pointer.known || pointer.point.x != point.x || pointer.point.y != point.y) {
    return 0;
  }
  return pointer.window;
}

WindowHandle GetParent(WindowHandle /*window*/) {
  // The Shell shows managed windows only, and every one of them is a top-level window.
  return 0;
}

int GetWindowTextA(WindowHandle window, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) {
    return 0;
  }
  buffer[0] = '\0';
  const PointerState& pointer = Pointer();
  if (window == 0 || !pointer.known || pointer.window != window) {
    return 0;
  }
  return CopyTitle(pointer.title, buffer, capacity);
}

void SamplingSwitched(bool on) {
  g_sampling = on;
  ForgetPointer();
  AskForPushes(on);
}

bool Sampling() {
  return g_sampling;
}

void ResumeSampling() {
  if (g_sampling) {
    AskForPushes(true);
  }
}

}  // namespace platform::gnome
