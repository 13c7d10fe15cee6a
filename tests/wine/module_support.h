// What the module tests share: the program's state reset between tests, helper processes that
// own windows or hotkeys in the same Wine desktop, a message pump with a time limit, and a
// watcher that reads and closes the program's modal message boxes.
//
// A test program is also its own helper: run with "--module-helper KIND ARGS..." it acts as
// "another process" (see RunHelper in module_support.cpp) instead of running the tests.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace moduletest {

// The 32-bit signed value under which the program carries a window handle.
inline platform::WindowHandle Handle32(HWND window) {
  return static_cast<platform::WindowHandle>(reinterpret_cast<INT_PTR>(window));
}

// The HWND that such a value stands for.
inline HWND Hwnd(platform::WindowHandle handle) {
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(handle));
}

// UTF-8 for failure messages.
std::string Utf8(std::u16string_view text);
std::string Utf8(std::wstring_view text);

// Dispatches this thread's messages until `done` holds or `timeoutMs` pass; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Dispatches this thread's messages for `ms` milliseconds.
void PumpFor(DWORD ms);
// Removes every message waiting for this thread, a pending WM_QUIT included: destroying the
// program's window posts one, and a modal loop that meets it ends at once.
void DiscardMessages();

// Puts the cursor at `to`, and makes sure it stays there; false when it would not.
bool MoveCursor(POINT to);
// Puts the cursor on the centre of `window`'s client area (or of its whole rectangle when it
// has no client area) and returns that point.
POINT CursorOnto(HWND window);
// Puts the cursor on the middle of `window`'s title bar and returns that point.
POINT CursorOntoTitleBar(HWND window);

// A top-level window of this process, with a push button as its child; both destroyed with it.
class TestWindow {
 public:
  TestWindow(const std::wstring& title, RECT place);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND hwnd() const { return window_; }
  HWND button() const { return button_; }

 private:
  HWND window_ = nullptr;
  HWND button_ = nullptr;
};

// Exit codes of the "try-hotkey" helper.
inline constexpr DWORD kHotKeyWasFree = 0;
inline constexpr DWORD kHotKeyAlreadyHeld = 1;
inline constexpr DWORD kHotKeyOtherError = 2;

// This program started again as a helper process, in the same desktop. Kinds:
//   window X Y TITLE      shows a top-level window titled TITLE at (X, Y), with a push
//                         button inside, and keeps it until told to finish or it is closed;
//   hold-hotkey MODS VK   registers the combination for its thread and holds it until told
//                         to finish;
//   try-hotkey MODS VK    tries to register the combination and ends at once: its exit code
//                         tells kHotKeyWasFree, kHotKeyAlreadyHeld or kHotKeyOtherError.
// Every helper ends by itself after a minute, so a test that fails half-way leaves none behind.
class Helper {
 public:
  Helper(const std::wstring& kind, const std::vector<std::wstring>& args);
  ~Helper();
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Waits until the helper has done its setup; on failure says why (e.g. its exit code).
  ::testing::AssertionResult WaitReady(DWORD timeoutMs = 20000);
  // Waits for the helper to end; STILL_ACTIVE when it has not ended in time.
  DWORD ExitCode(DWORD timeoutMs = 20000);
  // Tells a "window" or "hold-hotkey" helper to end, and waits for it.
  DWORD Finish(DWORD timeoutMs = 20000);

  DWORD id() const { return processId_; }
  // The helper's top-level window (kind "window"), found by its process.
  HWND Window() const;
  HWND Button() const;

 private:
  std::wstring prefix_;
  HANDLE ready_ = nullptr;
  HANDLE done_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  DWORD startError_ = 0;
};

// Presses and releases the given keys as input from the keyboard, and leaves no key held even
// when a test stops half-way.
class Keyboard {
 public:
  ~Keyboard();
  Keyboard() = default;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  // Presses `keys` in order, then releases them in reverse order.
  ::testing::AssertionResult Chord(std::initializer_list<WORD> keys);

 private:
  std::vector<WORD> held_;
  bool Send(WORD key, bool up);
};

// What a message box showed while it was open.
struct MessageBoxSeen {
  bool appeared = false;
  bool closed = false;  // it went away after OK was pressed
  HWND owner = nullptr;
  bool ownerEnabled = true;  // the owner's state while the box was open
  std::wstring title;
  std::vector<std::wstring> texts;  // the visible static texts, the prompt among them
  HICON icon = nullptr;
  std::vector<int> buttons;  // the ids of the visible buttons
};

// Watches `uiThread` for a message box (a "#32770" window) from a thread of its own, reads it,
// and presses its OK button. Start it, run the code that shows the box, then call Seen().
class MessageBoxWatcher {
 public:
  explicit MessageBoxWatcher(DWORD uiThread, DWORD timeoutMs = 10000);
  ~MessageBoxWatcher();
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
  // Waits for the watcher to finish and returns what it saw.
  const MessageBoxSeen& Seen();

 private:
  static DWORD WINAPI Run(void* self);
  DWORD uiThread_;
  DWORD timeoutMs_;
  MessageBoxSeen seen_;
  HANDLE thread_ = nullptr;
};

// Every test starts from the program's initial state: no window, probe and hotkey state zero,
// no message waiting. The window is destroyed again afterwards.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static void ResetProgramState();
};

}  // namespace moduletest
