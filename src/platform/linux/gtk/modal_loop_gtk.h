#pragma once

#include <glib.h>

namespace platform::gtk {

// How long the program waits for another program's answer (the window manager's, KWin's): one
// answers within milliseconds, and a busy one, or one stopped for a moment, still gets a few
// seconds before the program gives up.
inline constexpr guint kAnswerDeadlineMs = 3000;

// Runs `loop` until it quits or kAnswerDeadlineMs have passed, modally as a message box waits:
// the toolkit goes on, so the program's windows repaint and its timers and hotkey run, but its
// windows take no clicks or keys meanwhile, and the window manager's close button waits.
void RunModalLoop(GMainLoop* loop);

}  // namespace platform::gtk
