// The cursor probe on KWin. While sampling is on, a script in KWin pushes every change of the
// pointer and of the window under it, and each timer tick reads the latest word: no call to
// KWin on the 10 ms path. A sample taken while sampling is off (the one that ends a command)
// asks KWin once and waits for the answer.
#include "platform/linux/ansi_linux.h"
#include "platform/linux/kwin/kwin.h"

namespace platform::kwin {

int GetCursorPos(Point* point) {
  if (!Pushing() && !RunOnce("probe()")) {
    return 0;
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
  // KWin shows managed windows only, and every one of them is a top-level window.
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
  return CopyTitle(pointer.caption, buffer, capacity);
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
