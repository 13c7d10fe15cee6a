// The cursor probe on KWin. While sampling is on, a script in KWin pushes every change of the
// pointer and of the window under it, and each timer tick reads the latest word: no call to
// KWin on the 10 ms path. A sample taken while sampling is off (the one that ends a command)
// asks KWin once and waits for the answer.
#include "platform/linux/kwin/kwin.h"

namespace platform::kwin {

int GetCursorPos(Point* point) {
  if (!Pushing() && !RunOnce("probe()")) {
    return 0;
  }
  return PushedCursorPos(Pointer(), point);
}

WindowHandle WindowFromPoint(Point point) {
  return PushedWindowFromPoint(Pointer(), point);
}

WindowHandle GetParent(WindowHandle /*window*/) {
  // KWin shows managed windows only, and every one of them is a top-level window.
  return 0;
}

int GetWindowTextA(WindowHandle window, char* buffer, int capacity) {
  return PushedWindowText(Pointer(), window, buffer, capacity);
}

void SamplingSwitched(bool on) {
  if (on) {
    ForgetPointer();
    StartPushing();
  } else {
    StopPushing();
  }
}

}  // namespace platform::kwin
