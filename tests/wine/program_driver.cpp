/*
 * Drives the program under test and a helper process from outside them: window texts and states
 * are read through messages sent with a timeout, keys and clicks go in through SendInput, and
 * child processes are started and ended. Program::Start launches the executable named by
 * HOVLARK_EXE, waits for its visible form and records the form's controls by dialog id, which
 * Control, KeyBox, Focus and the click helpers then use. TargetProcess::Start runs this same test
 * binary again with --target-window, an event name and a lifetime, waits for that event, then
 * finds the helper's window and sends it hotkey requests that TargetProc answers. Most waits poll
 * a condition through WaitUntil rather than blocking on one call.
 */
#include "program_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

namespace programtest {
namespace {

// Pause between two checks of a WaitUntil condition.
constexpr DWORD kPollMs = 5;
// Limit for each query sent to another thread's window, so a hung program turns into a failure or
// placeholder text after two seconds instead of blocking the test.
constexpr UINT kSendTimeoutMs = 2000;
// Limit used for the program becoming idle, for its form appearing, and for the helper signalling
// that it is ready.
constexpr DWORD kStartMs = 20000;

// Requests to the helper's window: wParam the modifiers, lParam the key. The answer packs the
// outcome and the error code (MAKELRESULT(ok, error)).
constexpr UINT kHoldHotKey = WM_APP + 1;
constexpr UINT kReleaseHotKey = WM_APP + 2;
constexpr UINT kTryHotKey = WM_APP + 3;
// Id of the helper's lifetime timer; when it fires, TargetProc destroys the window and the
// helper's message loop ends.
constexpr UINT_PTR kLifetimeTimer = 1;
// Registered by RunTargetWindow and searched for by TargetProcess::Start, so both sides must use
// this same name.
constexpr wchar_t kTargetClass[] = L"HovlarkTargetWindow";

// Fills in both the virtual key and its scan code, so a receiver reading either one sees the key;
// dwFlags 0 makes the event a key press.
INPUT KeyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

::testing::AssertionResult Send(std::vector<INPUT>& inputs) {
  // SendInput returns how many events it inserted; any shortfall, for example 2 of 4, fails with
  // the count and the last error.
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) {
    return ::testing::AssertionFailure() << "SendInput took " << sent << " of " << inputs.size()
                                         << " inputs, error " << GetLastError();
  }
  return ::testing::AssertionSuccess();
}

// GetLastError is read only on failure and must come directly after the API call, before anything
// else can change it.
HotKeyAttempt Attempt(BOOL ok) {
  return {ok != FALSE, ok ? 0 : GetLastError()};
}

// Ids of the helper's hotkeys: one per combination.
int HotKeyId(WPARAM modifiers, LPARAM key) {
  // Modifiers go above the low eight bits and the key into them: MOD_CONTROL (2) with 'A' (0x41)
  // gives 0x241. Release has to be given the same modifiers and key as Hold to reach the same id.
  return static_cast<int>((modifiers << 8) | static_cast<WPARAM>(key));
}

// Each request answers MAKELRESULT(ok, error), which keeps only the low 16 bits of the error code.
// Try registers and at once unregisters, so it tests whether the combination is free without
// keeping it.
LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HotKeyAttempt attempt;
  const UINT key = static_cast<UINT>(lParam);
  const UINT modifiers = static_cast<UINT>(wParam);
  switch (message) {
    case kHoldHotKey:
      attempt = Attempt(RegisterHotKey(window, HotKeyId(wParam, lParam), modifiers, key));
      return MAKELRESULT(attempt.ok, attempt.error);
    case kReleaseHotKey:
      attempt = Attempt(UnregisterHotKey(window, HotKeyId(wParam, lParam)));
      return MAKELRESULT(attempt.ok, attempt.error);
    case kTryHotKey:
      attempt = Attempt(RegisterHotKey(window, HotKeyId(wParam, lParam), modifiers, key));
      if (attempt.ok) {
        UnregisterHotKey(window, HotKeyId(wParam, lParam));
      }
      return MAKELRESULT(attempt.ok, attempt.error);
    case WM_TIMER:
      if (wParam == kLifetimeTimer) {
        DestroyWindow(window);
        return 0;
      }
      break;
    // Posting the quit message makes GetMessageW return 0 in RunTargetWindow, which then exits
    // with 0.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Search criteria for FindTopLevelProc, with the first match written to found; a null title
// matches any title.
struct FindData {
  DWORD pid;
  const wchar_t* windowClass;
  const wchar_t* title;
  HWND found;
};

// Returning FALSE stops EnumWindows at the first match. Hidden windows are skipped, so a window
// not yet shown is not found; the class name is read into 64 characters, so at most 63 are
// compared.
BOOL CALLBACK FindTopLevelProc(HWND window, LPARAM param) {
  auto* data = reinterpret_cast<FindData*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != data->pid || !IsWindowVisible(window)) {
    return TRUE;
  }
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (std::wcscmp(name, data->windowClass) != 0) {
    return TRUE;
  }
  if (data->title != nullptr && TextOf(window) != Utf8(data->title)) {
    return TRUE;
  }
  data->found = window;
  return FALSE;
}

BOOL CALLBACK CollectChildProc(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

// EnumChildWindows reaches every descendant, not only direct children, so nested controls are
// collected too.
std::vector<HWND> Descendants(HWND window) {
  std::vector<HWND> found;
  EnumChildWindows(window, CollectChildProc, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

// --- Text

std::string Utf8(std::wstring_view text) {
  // Empty input returns at once; WideCharToMultiByte fails on a zero length.
  if (text.empty()) {
    return {};
  }
  // The first call only measures; std::max keeps a failed measurement (0) from sizing the string
  // negatively, giving an empty result.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(length, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

// Splits on CRLF only and always returns at least one line: "a\r\nb\r\n" gives "a", "b" and a
// final "", and an empty text gives one empty line. A lone LF stays inside its line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) {
      return lines;
    }
    start = end + 2;
  }
}

// After the deadline the condition is checked once more, so a change during the last sleep still
// counts as success.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (GetTickCount64() >= deadline) {
      return condition();
    }
    Sleep(kPollMs);
  }
}

// The buffer has room for the terminator. The copied count can differ from the measured length if
// the text changed between the two messages, so the smaller one is kept. On timeout a bracketed
// placeholder is returned, which never equals a real expected text.
std::string TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &length)) {
    return "<no answer to WM_GETTEXTLENGTH>";
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied)) {
    return "<no answer to WM_GETTEXT>";
  }
  text.resize(std::min<std::size_t>(copied, length));
  return Utf8(text);
}

// Returns the last text read, so a caller can show what was there instead of the expected text.
std::string WaitForText(HWND window, const std::string& expected, DWORD timeoutMs) {
  std::string last;
  WaitUntil(
      [&] {
        last = TextOf(window);
        return last == expected;
      },
      timeoutMs);
  return last;
}

// Waits for the text to change instead: if it stays the same for ms, the expected text comes back;
// otherwise the first different text read.
std::string TextStays(HWND window, const std::string& expected, DWORD ms) {
  std::string last = expected;
  WaitUntil(
      [&] {
        last = TextOf(window);
        return last != expected;
      },
      ms);
  return last;
}

std::string ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return Utf8(name);
}

// Controls are named by dialog id and class, top-level windows by class and title, for failure
// messages.
std::string Describe(HWND window) {
  if (window == nullptr) {
    return "no window";
  }
  std::ostringstream out;
  if (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) {
    out << "control " << GetDlgCtrlID(window) << " (" << ClassOf(window) << ")";
  } else {
    out << "the window " << ClassOf(window) << " \"" << TextOf(window) << "\"";
  }
  return out.str();
}

// Writes the handle's low 32 bits as a signed decimal number; handle 0x10 gives "16".
std::string HandleText(HWND window) {
  return std::to_string(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window)));
}

// --- Input

::testing::AssertionResult PressChord(std::initializer_list<WORD> keys) {
  // All presses in the given order, then the releases in reverse, sent in one SendInput call:
  // Ctrl, Shift, A gives Ctrl, Shift, A down, then A, Shift, Ctrl up.
  std::vector<INPUT> inputs;
  for (WORD key : keys) {
    inputs.push_back(KeyInput(key, false));
  }
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
    inputs.push_back(KeyInput(*it, true));
  }
  return Send(inputs);
}

::testing::AssertionResult KeyDown(WORD key) {
  std::vector<INPUT> inputs = {KeyInput(key, false)};
  return Send(inputs);
}

::testing::AssertionResult KeyUp(WORD key) {
  std::vector<INPUT> inputs = {KeyInput(key, true)};
  return Send(inputs);
}

::testing::AssertionResult MoveCursor(POINT screen) {
  // Under Wine the window the cursor leaves may report the old position once more a few
  // milliseconds after the move; put the cursor back until it has stayed put for a while.
  constexpr ULONGLONG kSteadyMs = 60;
  // Zero means the cursor is not yet known to be at the target. Any reading elsewhere moves it
  // back and restarts the count, so success needs 60 ms at the target in a row.
  ULONGLONG steadySince = 0;
  POINT now{};
  const bool settled = WaitUntil([&] {
    if (GetCursorPos(&now) && now.x == screen.x && now.y == screen.y) {
      if (steadySince == 0) {
        steadySince = GetTickCount64();
      }
      return GetTickCount64() - steadySince >= kSteadyMs;
    }
    SetCursorPos(screen.x, screen.y);
    steadySince = 0;
    return false;
  });
  if (!settled) {
    return ::testing::AssertionFailure()
           << "the cursor does not stay at (" << screen.x << ", " << screen.y << "): it is at ("
           << now.x << ", " << now.y << ")";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClickAt(POINT screen) {
  if (auto moved = MoveCursor(screen); !moved) {
    return moved;
  }
  // The two mouse events carry no move flag, so the click lands at the cursor position MoveCursor
  // has just settled.
  std::vector<INPUT> inputs(2);
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return Send(inputs);
}

::testing::AssertionResult ClickCentreOf(HWND window) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) {
    return ::testing::AssertionFailure() << "no rectangle for " << Describe(window);
  }
  return ClickAt({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

// Maps both corners from screen coordinates into the parent's client coordinates.
RECT RectInParent(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// --- Processes

ChildProcess::~ChildProcess() {
  // A child still running is ended with exit code 99, and the destructor waits up to kWaitMs for
  // it to go before closing the handle.
  if (process_ == nullptr) {
    return;
  }
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, kWaitMs);
  }
  CloseHandle(process_);
}

::testing::AssertionResult ChildProcess::Start(const std::wstring& exe,
                                               const std::wstring& arguments,
                                               const wchar_t* workingDirectory) {
  // The path is quoted as the first argument so spaces in it do not split it; CreateProcessW may
  // write into the command line, hence the writable buffer.
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!arguments.empty()) {
    commandLine += L" " + arguments;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workingDirectory, &startup, &info)) {
    return ::testing::AssertionFailure()
           << "CreateProcess(" << Utf8(exe) << ") failed, error " << GetLastError();
  }
  // Only the process handle is kept; the thread handle is closed here.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  return ::testing::AssertionSuccess();
}

bool ChildProcess::Running() const {
  return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// Returns STILL_ACTIVE on timeout or a failed wait; with 0 it is a non-blocking look used in
// failure messages.
DWORD ChildProcess::WaitForExit(DWORD timeoutMs) const {
  if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
    return STILL_ACTIVE;
  }
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_, &code);
  return code;
}

HWND FindTopLevel(DWORD pid, const wchar_t* windowClass, const wchar_t* title) {
  FindData data{pid, windowClass, title, nullptr};
  EnumWindows(FindTopLevelProc, reinterpret_cast<LPARAM>(&data));
  return data.found;
}

// Class #32770 is the dialog class. Collected are the title, the owner, the number of visible
// buttons, and the last non-empty static text that is not an icon.
MessageBoxView WaitForMessageBox(DWORD pid, DWORD timeoutMs) {
  MessageBoxView view;
  // The box exists before its controls have their texts; wait until it is shown.
  WaitUntil([&] { return (view.window = FindTopLevel(pid, L"#32770")) != nullptr; }, timeoutMs);
  if (view.window == nullptr) {
    return view;
  }
  view.title = TextOf(view.window);
  view.owner = GetWindow(view.window, GW_OWNER);
  for (HWND child : Descendants(view.window)) {
    const std::string name = ClassOf(child);
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (name == "Button" && (style & WS_VISIBLE)) {
      ++view.visibleButtons;
    } else if (name == "Static" && (style & SS_TYPEMASK) != SS_ICON) {
      const std::string text = TextOf(child);
      if (!text.empty()) {
        view.text = text;
      }
    }
  }
  return view;
}

// --- The program

::testing::AssertionResult Program::Start(const wchar_t* workingDirectory) {
  const wchar_t* exe = _wgetenv(L"HOVLARK_EXE");
  if (exe == nullptr || *exe == L'\0') {
    return ::testing::AssertionFailure() << "HOVLARK_EXE does not name Hovlark.exe";
  }
  if (auto started = process_.Start(exe, L"", workingDirectory); !started) {
    return started;
  }
  // WaitForInputIdle returns 0 once the program waits for input; any other value is reported
  // together with the exit code.
  const DWORD idle = WaitForInputIdle(process_.handle(), kStartMs);
  if (idle != 0) {
    return ::testing::AssertionFailure() << "Hovlark.exe did not become idle (" << idle
                                         << "), exit code " << process_.WaitForExit(0);
  }
  WaitUntil([&] { return (form_ = FindTopLevel(process_.id(), L"HovlarkForm")) != nullptr; },
            kStartMs);
  if (form_ == nullptr) {
    return ::testing::AssertionFailure() << "no visible HovlarkForm window of the new process";
  }
  // The form's thread is kept for Focus, which asks that thread for its focus window.
  thread_ = GetWindowThreadProcessId(form_, nullptr);
  // The controls are recorded once here; a control created later is not found by Control. Every id
  // from kFrame2 to kCancel must be present for Start to succeed.
  for (HWND child : Descendants(form_)) {
    controls_.emplace_back(GetDlgCtrlID(child), child);
  }
  for (int id = kFrame2; id <= kCancel; ++id) {
    if (Control(id) == nullptr) {
      return ::testing::AssertionFailure() << "the window has no control " << id;
    }
  }
  return ::testing::AssertionSuccess();
}

// Linear search; an unknown id gives nullptr.
HWND Program::Control(int id) const {
  for (const auto& [controlId, window] : controls_) {
    if (controlId == id) {
      return window;
    }
  }
  return nullptr;
}

// GetGUIThreadInfo reads the focus of the program's thread from this process; a failed call gives
// nullptr.
HWND Program::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread_, &info) ? info.hwndFocus : nullptr;
}

::testing::AssertionResult Program::WaitForFocus(int id, DWORD timeoutMs) const {
  const HWND want = Control(id);
  HWND focus = nullptr;
  if (WaitUntil([&] { return (focus = Focus()) == want; }, timeoutMs)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the focus should be on " << Describe(want) << " but is on " << Describe(focus);
}

::testing::AssertionResult Program::BringToFront() const {
  // Already in front, so no click is made.
  if (GetForegroundWindow() == form_) {
    return ::testing::AssertionSuccess();
  }
  POINT caption;
  if (!FindTitleBarPoint(HTCAPTION, &caption)) {
    return ::testing::AssertionFailure() << "found no title bar to click";
  }
  if (auto clicked = ClickAt(caption); !clicked) {
    return clicked;
  }
  if (!WaitUntil([&] { return GetForegroundWindow() == form_; })) {
    return ::testing::AssertionFailure()
           << "after a click on its title bar the foreground window is "
           << Describe(GetForegroundWindow());
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Program::Sync() const {
  // A sent message is handled only when the program's thread retrieves messages, so an answer
  // shows the thread is not stuck inside a handler.
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(form_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &result)) {
    return ::testing::AssertionFailure() << "the program does not answer, error " << GetLastError();
  }
  return ::testing::AssertionSuccess();
}

// -1 on timeout; operator<< shows it, and any value other than checked or unchecked, as
// unreadable.
LRESULT Program::Checked(int id) const {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(Control(id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &result)) {
    return -1;
  }
  return static_cast<LRESULT>(result);
}

KeyBoxState Program::KeyBox() const {
  return {TextOf(Control(kKeyBox)), Checked(kCtrlBox), Checked(kAltBox), Checked(kShiftBox)};
}

KeyBoxState Program::WaitForKeyBox(const KeyBoxState& expected, DWORD timeoutMs) const {
  KeyBoxState last;
  WaitUntil([&] { return (last = KeyBox()) == expected; }, timeoutMs);
  return last;
}

std::ostream& operator<<(std::ostream& os, const KeyBoxState& state) {
  const auto tick = [](LRESULT check) {
    return check == BST_CHECKED ? "ticked" : check == BST_UNCHECKED ? "unticked" : "unreadable";
  };
  return os << "key box \"" << state.text << "\", Ctrl " << tick(state.ctrl) << ", Alt "
            << tick(state.alt) << ", Shift " << tick(state.shift);
}

// MAKELPARAM keeps 16 bits of each screen coordinate; HTERROR is returned when the form does not
// answer.
LRESULT Program::HitTest(POINT screen) const {
  DWORD_PTR hit = HTERROR;
  SendMessageTimeoutW(form_, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y), SMTO_ABORTIFHUNG,
                      kSendTimeoutMs, &hit);
  return static_cast<LRESULT>(hit);
}

// With the window top at 100 and the client top at 130, the row tested is y = 115. The middle
// column is tested in both scans; the first point with the wanted hit code wins.
bool Program::FindTitleBarPoint(LRESULT hit, POINT* found) const {
  RECT window;
  POINT client = {0, 0};
  if (!GetWindowRect(form_, &window) || !ClientToScreen(form_, &client)) {
    return false;
  }
  // The middle of the band between the top of the frame and the client area.
  const int y = (window.top + client.y) / 2;
  // From the middle outwards to the right, then to the left: the title text is in the middle
  // and the buttons at the right.
  const int middle = (window.left + window.right) / 2;
  for (int x = middle; x < window.right; ++x) {
    if (HitTest({x, y}) == hit) {
      *found = {x, y};
      return true;
    }
  }
  for (int x = middle; x >= window.left; --x) {
    if (HitTest({x, y}) == hit) {
      *found = {x, y};
      return true;
    }
  }
  return false;
}

// --- The helper process

std::ostream& operator<<(std::ostream& os, const HotKeyAttempt& attempt) {
  if (attempt.ok) {
    return os << "succeeded";
  }
  return os << "failed with error " << attempt.error;
}

::testing::AssertionResult TargetProcess::Start() {
  // GetModuleFileNameW returns MAX_PATH when the path was cut short, which counts as failure.
  wchar_t exe[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  if (length == 0 || length == MAX_PATH) {
    return ::testing::AssertionFailure() << "GetModuleFileName failed";
  }
  // The event name carries this process's id so that two test processes do not share one event; it
  // is manual-reset and starts unset.
  const std::wstring readyName = L"HovlarkTargetReady" + std::to_wstring(GetCurrentProcessId());
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
  if (ready == nullptr) {
    return ::testing::AssertionFailure() << "CreateEvent failed, error " << GetLastError();
  }
  // Ends by itself after two minutes, so a test that fails half-way leaves nothing behind.
  auto started = process_.Start(exe, L"--target-window " + readyName + L" 120000");
  if (started) {
    const HANDLE waits[] = {ready, process_.handle()};
    // Index 0 means the event was set. If the helper exits first, index 1 is returned and the
    // failure shows its exit code; a timeout fails the same way.
    if (WaitForMultipleObjects(2, waits, FALSE, kStartMs) != WAIT_OBJECT_0) {
      started = ::testing::AssertionFailure()
                << "the helper did not get ready; its exit code " << process_.WaitForExit(0);
    }
  }
  // The event is closed on every path once the wait is over.
  CloseHandle(ready);
  if (!started) {
    return started;
  }
  window_ = FindTopLevel(process_.id(), kTargetClass, kTargetTitle);
  if (window_ == nullptr) {
    return ::testing::AssertionFailure() << "the helper's window is not visible from here";
  }
  return ::testing::AssertionSuccess();
}

// A failed send gives ok false with this side's error; otherwise the low word of the answer is the
// outcome and the high word the helper's error code.
HotKeyAttempt TargetProcess::Request(UINT message, UINT modifiers, UINT key) const {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window_, message, modifiers, key, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &answer)) {
    return {false, GetLastError()};
  }
  return {LOWORD(answer) != 0, HIWORD(answer)};
}

HotKeyAttempt TargetProcess::Hold(UINT modifiers, UINT key) const {
  return Request(kHoldHotKey, modifiers, key);
}

HotKeyAttempt TargetProcess::Release(UINT modifiers, UINT key) const {
  return Request(kReleaseHotKey, modifiers, key);
}

HotKeyAttempt TargetProcess::Try(UINT modifiers, UINT key) const {
  return Request(kTryHotKey, modifiers, key);
}

// Exit codes tell which step failed: 2 class, 3 window or timer, 4 ready event, 5 a GetMessageW
// error, 0 a normal quit. The event is set only after the window and its timer exist, so the
// parent finds the window once it is told.
int RunTargetWindow(const wchar_t* readyEvent, DWORD lifetimeMs) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = TargetProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kTargetClass;
  if (!RegisterClassW(&wc)) {
    return 2;
  }
  // No child windows: wherever the cursor is inside, the window under it is this one.
  const HWND window = CreateWindowExW(
      0, kTargetClass, kTargetTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, kTargetPlace.left,
      kTargetPlace.top, kTargetPlace.right - kTargetPlace.left,
      kTargetPlace.bottom - kTargetPlace.top, nullptr, nullptr, wc.hInstance, nullptr);
  if (window == nullptr || SetTimer(window, kLifetimeTimer, lifetimeMs, nullptr) == 0) {
    return 3;
  }
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent);
  if (ready == nullptr || !SetEvent(ready)) {
    return 4;
  }
  CloseHandle(ready);
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return got == 0 ? 0 : 5;
}

::testing::AssertionResult PutOnClipboard(const std::wstring& text) {
  // EmptyClipboard needs an owner window; without one SetClipboardData fails.
  const HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (owner == nullptr) {
    return ::testing::AssertionFailure() << "no clipboard owner window, error " << GetLastError();
  }
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  // Byte count includes the terminating null so the clipboard text ends properly.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (!OpenClipboard(owner)) {
    result = ::testing::AssertionFailure() << "OpenClipboard failed, error " << GetLastError();
  } else {
    // Clipboard data has to be movable global memory.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* data = memory ? GlobalLock(memory) : nullptr;
    if (data == nullptr) {
      result = ::testing::AssertionFailure() << "GlobalAlloc failed";
    } else {
      std::memcpy(data, text.c_str(), bytes);
      GlobalUnlock(memory);
      // Once SetClipboardData succeeds the clipboard owns the memory, so it is freed here only
      // when the handover failed.
      if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory)) {
        result = ::testing::AssertionFailure()
                 << "the clipboard did not take the text, error " << GetLastError();
        GlobalFree(memory);
      }
    }
    CloseClipboard();
  }
  DestroyWindow(owner);
  return result;
}

}  // namespace programtest
