// The cursor probe on GNOME. While sampling is on, the extension pushes every change of the
// pointer and of the window under it, and each timer tick reads the latest word: no call into
// the Shell on the 10 ms path. A sample taken while sampling is off (the one that ends a
// command) asks the extension once and waits for the answer.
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
  return PushedCursorPos(Pointer(), point);
}

WindowHandle WindowFromPoint(Point point) {
  return PushedWindowFromPoint(Pointer(), point);
}

WindowHandle GetParent(WindowHandle /*window*/) {
  // The Shell shows managed windows only, and every one of them is a top-level window.
  return 0;
}

int GetWindowTextA(WindowHandle window, char* buffer, int capacity) {
  return PushedWindowText(Pointer(), window, buffer, capacity);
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
