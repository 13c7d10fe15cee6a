// Reading the program's message boxes (class "#32770") as the user sees them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/wait.h"

namespace testsupport {

struct MessageBoxView {
  HWND window = nullptr;
  HWND owner = nullptr;
  bool ownerEnabled = true;  // the owner's state while the box is open
  std::string title;
  std::string prompt;              // the static text that holds no icon
  std::vector<std::string> texts;  // every visible static text, the prompt among them
  HICON icon = nullptr;
  std::vector<int> buttons;  // the ids of the visible buttons
};

// Reads an open box.
MessageBoxView ReadMessageBox(HWND box);
// Waits for a visible message box of process `processId` and reads it; `window` stays null
// when none came.
MessageBoxView WaitForMessageBox(DWORD processId, DWORD timeoutMs = kWaitMs);

// For a box that this very thread shows (a module test calls the command itself): watches for
// it from a thread of its own, reads it, presses its OK button and waits for it to go. Start
// it, run the code that shows the box, then call Seen().
class MessageBoxWatcher {
 public:
  explicit MessageBoxWatcher(DWORD timeoutMs = kWaitMs);
  ~MessageBoxWatcher();
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

  struct Seen {
    MessageBoxView box;   // box.window is null when none appeared
    bool closed = false;  // it went away once OK was pressed
  };
  // Waits for the watcher to finish and returns what it saw.
  const Seen& Result();

 private:
  static DWORD WINAPI Run(void* self);
  DWORD timeoutMs_;
  Seen seen_;
  HANDLE thread_ = nullptr;
};

}  // namespace testsupport
