#pragma once

#include <glib.h>

namespace platform::gtk {

// How long the program waits for another program's answer (the window manager's, KWin's): one
// answers within milliseconds, and a busy one, or one stopped for a moment, still gets a few
// seconds before the program gives up.
inline constexpr guint kAnswerDeadlineMs = 3000;

// Runs `loop` until it quits or kAnswerDeadlineMs have passed. The toolkit goes on meanwhile,
// so the program's windows repaint and its timers and hotkey run; what the user does to its
// windows meanwhile (keys, clicks, the close button) is held and handled once the wait is over,
// never dropped.
void RunModalLoop(GMainLoop* loop);

}  // namespace platform::gtk
