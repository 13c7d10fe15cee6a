// Another process in the same desktop, for what a test cannot do from its own: a window of
// another process to sample or make topmost, and hotkeys held by someone else.
//
// The helper is the test program itself, started again with
//
//   PROGRAM --hovlark-helper EVENTS LIFETIME_MS X Y WIDTH HEIGHT BUTTON TITLE
//
// It shows a top-level window titled TITLE at (X, Y), WIDTH x HEIGHT, with a push button in it
// when BUTTON is "button" (none for "none"), and sets the named event "EVENTS.ready" once the
// window is up. It ends when the event "EVENTS.done" is set, when its window is closed, or
// after LIFETIME_MS, so that a test that stops half-way leaves nothing behind. EVENTS "-" uses
// no events. While it runs, its window registers, releases and tries hotkeys when asked (see
// Helper::Hold). Test programs get this from the support library's wmain.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <iosfwd>
#include <string>

#include "support/process.h"

namespace testsupport {

inline constexpr wchar_t kHelperSwitch[] = L"--hovlark-helper";

struct HelperWindow {
  std::wstring title;
  RECT place;
  bool button = false;
};

// Outcome of a hotkey request: RegisterHotKey's or UnregisterHotKey's result in the helper.
struct HotKeyAttempt {
  bool ok = false;
  DWORD error = 0;
};
std::ostream& operator<<(std::ostream& os, const HotKeyAttempt& attempt);

class Helper {
 public:
  static constexpr DWORD kLifetimeMs = 120000;

  Helper() = default;
  // Ends the helper (see Finish) if it still runs.
  ~Helper();
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Starts the helper and waits until its window is up.
  ::testing::AssertionResult Start(const HelperWindow& window);
  // Tells the helper to end and waits for it; its exit code, STILL_ACTIVE if it did not end.
  DWORD Finish();

  ChildProcess& process() { return process_; }
  HWND window() const { return window_; }
  HWND button() const;  // null unless asked for

  // The combination registered for the helper's window and kept until released.
  HotKeyAttempt Hold(UINT modifiers, UINT key) const;
  HotKeyAttempt Release(UINT modifiers, UINT key) const;
  // Registers the combination and releases it again at once: was it free?
  HotKeyAttempt Try(UINT modifiers, UINT key) const;

 private:
  HotKeyAttempt Request(UINT message, UINT modifiers, UINT key) const;

  ChildProcess process_;
  HANDLE ready_ = nullptr;
  HANDLE done_ = nullptr;
  HWND window_ = nullptr;
};

// A top-level window of the test program itself, made like the helper's; destroyed with this.
class TestWindow {
 public:
  explicit TestWindow(const HelperWindow& window);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND hwnd() const { return window_; }
  HWND button() const;

 private:
  HWND window_ = nullptr;
};

// The helper's side: runs it when `argv` asks for one and returns its exit code in `*exitCode`;
// false when this run is no helper.
bool RunHelperIfAsked(int argc, wchar_t** argv, int* exitCode);

}  // namespace testsupport
