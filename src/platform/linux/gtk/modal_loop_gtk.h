#pragma once

#include <glib.h>

// Waiting for another program's answer (the window manager's, KWin's) with a deadline: the one
// way the program waits.
namespace platform::gtk {

// How long the program waits for another program's answer: one answers within milliseconds,
// and a busy one, or one stopped for a moment, still gets a few seconds before the program
// gives up.
inline constexpr guint kAnswerDeadlineMs = 3000;

// A wait for one answer. Run() waits modally: the toolkit goes on, so the program's windows
// repaint and its timers and hotkey run; what the user does to its windows meanwhile (keys,
// clicks, the close button) is held and handled once the wait is over, never dropped. Whatever
// handler gets the answer (an event filter, a descriptor watch, a D-Bus call) calls Answered().
class ModalWait {
 public:
  ModalWait();
  ~ModalWait();
  ModalWait(const ModalWait&) = delete;
  ModalWait& operator=(const ModalWait&) = delete;

  // Runs until Answered() or until kAnswerDeadlineMs have passed; whether the answer came. At
  // once when it came before.
  bool Run();
  void Answered();
  bool Done() const { return answered_; }

 private:
  GMainLoop* loop_;
  bool answered_ = false;
};

// Runs `loop` modally, as Run() does, until it quits or kAnswerDeadlineMs have passed, for a
// caller that quits a loop of its own when the answer comes.
void RunModalLoop(GMainLoop* loop);

}  // namespace platform::gtk
