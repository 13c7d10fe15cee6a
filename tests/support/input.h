// Input as the user gives it, through SendInput: keys with their scan codes, chords, and mouse
// clicks. Keys go to the foreground window's focus; a click puts the cursor on its point first.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <initializer_list>

namespace testsupport {

// Presses `keys` in order, then releases them in reverse order.
::testing::AssertionResult PressChord(std::initializer_list<WORD> keys);
// The keys of a hotkey: Ctrl, Alt and Shift as its MOD_ flags say, then `key`.
::testing::AssertionResult PressHotKey(UINT modifiers, UINT key);
::testing::AssertionResult KeyDown(WORD key);
::testing::AssertionResult KeyUp(WORD key);

// A key held down for a while; released when this goes away, even when a test stops half-way.
class HeldKey {
 public:
  explicit HeldKey(WORD key);
  ~HeldKey();
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;
  explicit operator bool() const { return held_; }

 private:
  WORD key_;
  bool held_;
};

// A left click at `screen` (the cursor is put there first, see MoveCursor).
::testing::AssertionResult ClickAt(POINT screen);
// A left click on the middle of the window's rectangle.
::testing::AssertionResult ClickCentreOf(HWND window);

// Returns once the system has processed every input this process sent before the call: each
// key has reached the queue of the thread it was meant for, and each hotkey it completed has
// posted its WM_HOTKEY. Proved by the effect of one more key, a hotkey of this thread alone
// (F24, which no test uses): input is processed in order, so once its WM_HOTKEY arrives here
// everything sent before has been. On Windows SendInput only queues the input, so its return
// proves nothing of the kind. Pumps this thread's messages while waiting.
::testing::AssertionResult WaitForInputProcessed();

}  // namespace testsupport
