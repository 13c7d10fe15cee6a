#include "platform/linux/x11/target_x11.h"

#include <memory>

#include "platform/linux/x11/events_x11.h"
#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

struct Target {
  Window window = None;
  bool destroyed = false;
  std::unique_ptr<EventWatch> watch;  // none for the root, which is never destroyed
};
Target g_target;

}  // namespace

void WatchTarget(Window window) {
  if (window == g_target.window && !g_target.destroyed) {
    return;
  }
  g_target.watch.reset();
  g_target.window = window;
  g_target.destroyed = false;
  if (window != None && window != DefaultRootWindow(Connection())) {
    g_target.watch = std::make_unique<EventWatch>(window, StructureNotifyMask, [](const XEvent& e) {
      if (e.type == DestroyNotify) {
        g_target.destroyed = true;
      }
    });
  }
}

bool TargetDestroyed(Window window) {
  if (window != g_target.window || !g_target.watch) {
    return false;
  }
  // A window gone before it was watched has sent nothing; any other has sent its destruction
  // before the server answers now.
  if (!g_target.watch->Began()) {
    g_target.destroyed = true;
  }
  CatchUp();
  return g_target.destroyed;
}

}  // namespace platform::x11
