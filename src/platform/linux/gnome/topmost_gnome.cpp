// SetWindowPos on GNOME: only the topmost switch, the Shell's keep-above, which the extension
// sets and then reads back; done only when the Shell shows the new state.
#include <string>

#include "platform/linux/gnome/gnome.h"
#include "platform/user32.h"

namespace platform::gnome {

int SetWindowPos(WindowHandle window, WindowHandle insertAfter, int /*x*/, int /*y*/, int /*cx*/,
                 int /*cy*/, unsigned /*flags*/) {
  // The program moves no window and changes no other place in the stacking order.
  if (insertAfter != kHwndTopmost && insertAfter != kHwndNoTopmost) {
    return 0;
  }
  std::uint64_t shellId = 0;
  if (!Handles().ShellIdOf(window, &shellId)) {
    return 0;  // 0, or a number this run never gave
  }
  // A window that has closed comes back as an error: nothing to pin.
  GVariant* reply = Call("SetKeepAbove", g_variant_new("(tb)", static_cast<guint64>(shellId),
                                                       insertAfter == kHwndTopmost ? TRUE : FALSE));
  if (!reply) {
    return 0;
  }
  gboolean done = FALSE;
  g_variant_get(reply, "(b)", &done);
  g_variant_unref(reply);
  return done ? 1 : 0;
}

}  // namespace platform::gnome
