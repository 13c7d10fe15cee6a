// SetWindowPos on KWin: only the topmost switch, KWin's keep-above, set by a script that then
// reads it back; done only when KWin shows the new state.
#include <string>

#include "platform/linux/kwin/kwin.h"
#include "platform/user32.h"

namespace platform::kwin {
namespace {

constexpr int kAgreed = 1;

}  // namespace

int SetWindowPos(WindowHandle window, WindowHandle insertAfter, int /*x*/, int /*y*/, int /*cx*/,
                 int /*cy*/, unsigned /*flags*/) {
  // The program moves no window and changes no other place in the stacking order.
  if (insertAfter != kHwndTopmost && insertAfter != kHwndNoTopmost) {
    return 0;
  }
  WindowKey key;
  if (!Handles().KeyOf(window, &key)) {
    return 0;  // 0, or a number this run never gave
  }
  const char* wanted = insertAfter == kHwndTopmost ? "true" : "false";
  const std::optional<int> result = RunOnce("setKeepAbove(" + std::to_string(key.windowId) + ", " +
                                            Quoted(key.internalId) + ", " + wanted + ")");
  return result && *result == kAgreed ? 1 : 0;
}

}  // namespace platform::kwin
