#pragma once

#include <glib.h>

namespace platform::gtk {

// Runs `loop` until it quits, modally as a message box waits: the toolkit goes on, so the
// program's windows repaint and its timers and hotkey run, but its windows take no clicks or
// keys meanwhile, and the window manager's close button waits.
void RunModalLoop(GMainLoop* loop);

}  // namespace platform::gtk
