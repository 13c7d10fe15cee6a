// Drives the real Hovlark.exe from outside, as a user would: it starts the program, finds its
// window and controls, presses keys and clicks with SendInput, and reads back what the system
// shows (window texts, check marks, focus, styles, message boxes).
//
// The test program is also its own helper: run with "--target-window READY_EVENT LIFETIME_MS"
// it is "another process" that owns the target window and takes hotkey commands (see
// RunTargetWindow).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace programtest {

// Most waits end within a few milliseconds; the limit only bounds a failing test.
inline constexpr DWORD kWaitMs = 5000;

// The program's controls: 100 plus their place in the window's control table.
enum ControlId : int {
  kFrame2 = 100,
  kCtrlBox,
  kAltBox,
  kShiftBox,
  kLabel1,
  kKeyBox,
  kConfirm,
  kHelpLabel,
  kFrame1,
  kPanel,
  kFrame3,
  kSetTop,
  kCancel,
};

// The target window of the helper process: its title and where it stands on the screen.
inline constexpr wchar_t kTargetTitle[] = L"悬停测试窗口";
inline constexpr RECT kTargetPlace = {40, 40, 320, 240};

std::string Utf8(std::wstring_view text);
std::vector<std::string> SplitLines(const std::string& text);

// Calls `condition` every few milliseconds until it holds or `timeoutMs` pass; returns its
// last result.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kWaitMs);

// Window text as the window itself reports it (WM_GETTEXT, so an edit box gives its content),
// in UTF-8.
std::string TextOf(HWND window);
// Waits until TextOf(window) is `expected`; returns the text last read.
std::string WaitForText(HWND window, const std::string& expected, DWORD timeoutMs = kWaitMs);
// Reads TextOf(window) for `ms` milliseconds; returns the first text that differed from
// `expected`, or `expected` when it never changed.
std::string TextStays(HWND window, const std::string& expected, DWORD ms);

std::string ClassOf(HWND window);
// "control 105 (Edit)", "the window HovlarkForm", "no window": for failure messages.
std::string Describe(HWND window);
// The decimal text of a handle as a 32-bit signed number.
std::string HandleText(HWND window);

// Puts the cursor on `screen` and waits until it stays there.
::testing::AssertionResult MoveCursor(POINT screen);

// Input through SendInput. The keys go to the foreground window's focus; the clicks put the
// cursor on the point first.
::testing::AssertionResult PressChord(std::initializer_list<WORD> keys);
::testing::AssertionResult KeyDown(WORD key);
::testing::AssertionResult KeyUp(WORD key);
::testing::AssertionResult ClickAt(POINT screen);
::testing::AssertionResult ClickCentreOf(HWND window);

// The rectangle of `window` in its parent's client coordinates.
RECT RectInParent(HWND window);

// A process started by the test; ended by the test if it still runs when this goes away.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `exe` in `workingDirectory`, or in this program's own when it is null.
  ::testing::AssertionResult Start(const std::wstring& exe, const std::wstring& arguments,
                                   const wchar_t* workingDirectory = nullptr);
  HANDLE handle() const { return process_; }
  DWORD id() const { return id_; }
  bool Running() const;
  // Waits for the process to end; its exit code, or STILL_ACTIVE when it did not end in time.
  DWORD WaitForExit(DWORD timeoutMs = kWaitMs) const;

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// The first visible top-level window of process `pid` with this class (and title, unless
// null), or null.
HWND FindTopLevel(DWORD pid, const wchar_t* windowClass, const wchar_t* title = nullptr);

// A message box (class "#32770") of the program as the user sees it.
struct MessageBoxView {
  HWND window = nullptr;
  std::string title;
  std::string text;  // the prompt: the static control that holds no icon
  int visibleButtons = 0;
  HWND owner = nullptr;
};
// Waits for a message box of process `pid` to appear and reads it.
MessageBoxView WaitForMessageBox(DWORD pid, DWORD timeoutMs = kWaitMs);

// The key box and the three modifier boxes, as BM_GETCHECK and WM_GETTEXT give them.
struct KeyBoxState {
  std::string text;
  LRESULT ctrl = BST_UNCHECKED;
  LRESULT alt = BST_UNCHECKED;
  LRESULT shift = BST_UNCHECKED;
  bool operator==(const KeyBoxState&) const = default;
};
std::ostream& operator<<(std::ostream& os, const KeyBoxState& state);

// Hovlark.exe, started from the path in HOVLARK_EXE.
class Program {
 public:
  // Starts the program and waits until its window is shown with all its controls. It runs in
  // `workingDirectory`, or in the test program's own when that is null.
  ::testing::AssertionResult Start(const wchar_t* workingDirectory = nullptr);

  ChildProcess& process() { return process_; }
  HWND form() const { return form_; }
  DWORD thread() const { return thread_; }
  HWND Control(int id) const;

  // The window with the keyboard focus in the program's thread.
  HWND Focus() const;
  // Waits until the focus is on control `id`; on failure names where it is.
  ::testing::AssertionResult WaitForFocus(int id, DWORD timeoutMs = kWaitMs) const;
  // Makes the program's window the foreground window by clicking its title bar, unless it
  // already is; keys sent with SendInput reach only the foreground window.
  ::testing::AssertionResult BringToFront() const;
  // Returns once the program's thread has handled everything that was sent to it so far.
  ::testing::AssertionResult Sync() const;
  // Whether a check box shows its tick (BM_GETCHECK).
  LRESULT Checked(int id) const;
  KeyBoxState KeyBox() const;
  // Waits until the key box and the modifier boxes show `expected`; returns what they showed
  // last. Keys are handled one message at a time, so only the whole state tells that the last
  // one is done.
  KeyBoxState WaitForKeyBox(const KeyBoxState& expected, DWORD timeoutMs = kWaitMs) const;
  // A point of the window's frame where WM_NCHITTEST answers `hit`, scanning the title bar.
  bool FindTitleBarPoint(LRESULT hit, POINT* found) const;
  LRESULT HitTest(POINT screen) const;

 private:
  ChildProcess process_;
  HWND form_ = nullptr;
  DWORD thread_ = 0;
  std::vector<std::pair<int, HWND>> controls_;
};

// Outcome of a hotkey request to the helper process.
struct HotKeyAttempt {
  bool ok = false;
  DWORD error = 0;
};
std::ostream& operator<<(std::ostream& os, const HotKeyAttempt& attempt);

// The helper process: the target window with the Chinese title, and a second process that
// registers hotkeys on request.
class TargetProcess {
 public:
  ::testing::AssertionResult Start();
  HWND window() const { return window_; }
  ChildProcess& process() { return process_; }
  // The combination registered for the helper's window and kept until released.
  HotKeyAttempt Hold(UINT modifiers, UINT key) const;
  HotKeyAttempt Release(UINT modifiers, UINT key) const;
  // Registers the combination and releases it again at once: was it free?
  HotKeyAttempt Try(UINT modifiers, UINT key) const;
  LONG_PTR ExStyle() const { return GetWindowLongPtrW(window_, GWL_EXSTYLE); }

 private:
  HotKeyAttempt Request(UINT message, UINT modifiers, UINT key) const;

  ChildProcess process_;
  HWND window_ = nullptr;
};

// The helper's side: "--target-window READY_EVENT LIFETIME_MS".
int RunTargetWindow(const wchar_t* readyEvent, DWORD lifetimeMs);

// Puts `text` on the clipboard from this process.
::testing::AssertionResult PutOnClipboard(const std::wstring& text);

}  // namespace programtest
