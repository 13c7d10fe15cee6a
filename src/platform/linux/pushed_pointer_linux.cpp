/*
 * Answers the probe's cursor, window and title questions from the latest push alone, without
 * asking the compositor; each answer is 0 while nothing has come since sampling started.
 */
#include "platform/linux/pushed_pointer_linux.h"

#include "platform/linux/ansi_linux.h"

namespace platform {

int PushedCursorPos(const PushedPointer& pushed, Point* point) {
  if (!pushed.known) {
    return 0;
  }
  *point = pushed.point;
  return 1;
}

WindowHandle PushedWindowFromPoint(const PushedPointer& pushed, Point point) {
  // Only the exact pushed point has a window: any other point gets 0.
  if (!pushed.known || pushed.point.x != point.x || pushed.point.y != point.y) {
    return 0;
  }
  return pushed.window;
}

int PushedWindowText(const PushedPointer& pushed, WindowHandle window, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) {
    return 0;
  }
  // Terminated before the checks, so a caller that gets 0 still reads an empty title.
  buffer[0] = '\0';
  if (window == 0 || !pushed.known || pushed.window != window) {
    return 0;
  }
  return CopyTitle(pushed.title, buffer, capacity);
}

}  // namespace platform
