/*
 * Implements the shared test support and the program's entry point, which either runs the tests
 * or, given the helper switch, acts as a helper process. A Helper creates two named manual-reset
 * events under a prefix unique to its object, then starts this same executable with the kind, the
 * prefix and the arguments. The child opens those events, sets "ready" once its setup is done, and
 * serves messages until "done" is set, its window is destroyed, or a minute passes. Test windows
 * and helper windows share one window procedure, and only helper windows carry the property that
 * makes destroying them end the message loop. MessageBoxWatcher polls the UI thread from its own
 * thread for a dialog, reads it and presses OK, and ModuleTest resets the program state before and
 * after each test.
 */
#include "module_support.h"

#include <cstdlib>
#include <cwchar>

#include "../common/program_state.h"
#include "app/start_frm.h"

namespace moduletest {
namespace {

// wmain compares argv[1] with this, and Helper places it right after the quoted executable path.
constexpr wchar_t kHelperSwitch[] = L"--module-helper";
// FindHelperWindow matches this class name together with the helper's process id.
constexpr wchar_t kHelperClass[] = L"HovlarkModuleHelper";
constexpr wchar_t kTestWindowClass[] = L"HovlarkModuleTestWindow";
// Bounds ServeUntil, so a helper whose "done" event is never set still ends after 60000 ms.
constexpr DWORD kHelperLifetimeMs = 60000;
constexpr int kHelperHotKeyId = 1;
// In the parent's client coordinates: a 120 by 40 button at (20, 20).
constexpr RECT kButtonPlace = {20, 20, 140, 60};
// Just past the 100 ms during which, as MoveCursor describes, Wine answers from the wineserver's
// record rather than from the X server.
constexpr DWORD kCursorSettleMs = 110;

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A helper ends with its window; the test program's own windows are not marked.
  if (message == WM_DESTROY && GetPropW(window, L"QuitOnDestroy") != nullptr) {
    RemovePropW(window, L"QuitOnDestroy");
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterPlainClass(const wchar_t* name) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name;
  // An existing class also counts as success, so the class is registered once and each later
  // TestWindow or helper reuses it.
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateButtonIn(HWND parent) {
  return CreateWindowExW(
      0, L"BUTTON", L"按钮", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kButtonPlace.left,
      kButtonPlace.top, kButtonPlace.right - kButtonPlace.left,
      kButtonPlace.bottom - kButtonPlace.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Waits for `done` while dispatching this thread's messages: a window of another process
// answers SetWindowPos only through its message queue.
void ServeUntil(HANDLE done) {
  const ULONGLONG deadline = GetTickCount64() + kHelperLifetimeMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      return;
    }
    const DWORD woke =
        MsgWaitForMultipleObjects(1, &done, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    // WAIT_OBJECT_0 + 1, one past the single handle, means input arrived for this thread;
    // WAIT_OBJECT_0 means "done" was set.
    if (woke != WAIT_OBJECT_0 + 1) {
      return;  // told to finish, timed out, or failed
    }
    MSG msg;
    // Drains the whole queue before waiting again.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // PlainWindowProc posts WM_QUIT when the helper's marked window is destroyed, so closing the
      // window ends the helper.
      if (msg.message == WM_QUIT) {
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

UINT Number(const wchar_t* text) {
  // Base 10; text that is not a number gives 0.
  return static_cast<UINT>(std::wcstoul(text, nullptr, 10));
}

// Exit codes from 10 on say which step of a helper's setup failed.
int RunHelper(const std::wstring& kind, const std::wstring& prefix, int argc, wchar_t** argv) {
  // Both names are created by the parent's Helper; "ready" is opened to be set, "done" only to be
  // waited on.
  const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (prefix + L".ready").c_str());
  const HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, (prefix + L".done").c_str());

  // Handled before the event check because this kind reports only through its exit code.
  if (kind == L"try-hotkey" && argc >= 2) {
    // Unregistered at once, so this helper never keeps the combination it tested.
    if (RegisterHotKey(nullptr, kHelperHotKeyId, Number(argv[0]), Number(argv[1]))) {
      UnregisterHotKey(nullptr, kHelperHotKeyId);
      return static_cast<int>(kHotKeyWasFree);
    }
    return static_cast<int>(GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? kHotKeyAlreadyHeld
                                                                              : kHotKeyOtherError);
  }
  // Exit codes 10 to 14 name the failing setup step, and WaitReady reports them.
  if (!ready || !done) {
    return 10;
  }
  if (kind == L"hold-hotkey" && argc >= 2) {
    if (!RegisterHotKey(nullptr, kHelperHotKeyId, Number(argv[0]), Number(argv[1]))) {
      return 11;
    }
    SetEvent(ready);
    ServeUntil(done);
    UnregisterHotKey(nullptr, kHelperHotKeyId);
    return 0;
  }
  // argv here starts after the prefix: X, Y, then the title; the window is always 300 by 180.
  if (kind == L"window" && argc >= 3) {
    if (!RegisterPlainClass(kHelperClass)) {
      return 12;
    }
    const HWND window =
        CreateWindowExW(0, kHelperClass, argv[2], WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        static_cast<int>(Number(argv[0])), static_cast<int>(Number(argv[1])), 300,
                        180, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window || !CreateButtonIn(window)) {
      return 13;
    }
    // Marks the window, so destroying it from outside posts WM_QUIT and ends ServeUntil.
    SetPropW(window, L"QuitOnDestroy", window);
    // Set only after the window and its button exist, so Window() and Button() find both once
    // WaitReady succeeds.
    SetEvent(ready);
    ServeUntil(done);
    // The window may already be gone if it was closed while serving.
    if (IsWindow(window)) {
      DestroyWindow(window);
    }
    return 0;
  }
  return 14;
}

std::wstring Quoted(const std::wstring& arg) {
  // Keeps a path or title that contains spaces as one argument.
  return L"\"" + arg + L"\"";
}

// Passed through EnumWindows' LPARAM: the process id goes in, the first matching window comes out.
struct WindowSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindHelperWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  wchar_t name[64] = {};
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process && GetClassNameW(window, name, 64) &&
      std::wcscmp(name, kHelperClass) == 0) {
    search->found = window;
    // FALSE stops the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
  wchar_t name[16] = {};
  // Message boxes use the system dialog class "#32770"; the first visible one is written through
  // `param`.
  if (IsWindowVisible(window) && GetClassNameW(window, name, 16) &&
      std::wcscmp(name, L"#32770") == 0) {
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK ReadDialogControl(HWND child, LPARAM param) {
  auto& seen = *reinterpret_cast<MessageBoxSeen*>(param);
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (!IsWindowVisible(child)) {
    return TRUE;
  }
  if (_wcsicmp(name, L"Static") == 0) {
    // SS_TYPEMASK isolates the static's type, so an icon static yields its icon handle and any
    // other static yields its text.
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      seen.icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    } else {
      wchar_t caption[256] = {};
      if (GetWindowTextW(child, caption, 256) > 0) {
        seen.texts.emplace_back(caption);
      }
    }
  } else if (_wcsicmp(name, L"Button") == 0) {
    // Buttons are recorded by control id, for example IDOK (1).
    seen.buttons.push_back(GetDlgCtrlID(child));
  }
  return TRUE;
}

// Numbers each Helper in this process; together with the process id it keeps event names apart
// between helpers and between test programs.
int g_helperCount = 0;

}  // namespace

// --- Text

std::string Utf8(std::wstring_view text) {
  // WideCharToMultiByte fails on a zero length, so empty input returns here.
  if (text.empty()) {
    return {};
  }
  // The first call with no buffer measures the output, and the second fills the buffer.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string Utf8(std::u16string_view text) {
  // Reinterprets the UTF-16 units as wchar_t, which is 16 bits wide on Windows.
  return Utf8(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

// --- Messages

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      // One last check, so a condition that became true at the deadline still counts.
      return done();
    }
    // Wake at least every 10 ms: `done` may depend on something that sends no message.
    const DWORD wait = static_cast<DWORD>(deadline - now < 10 ? deadline - now : 10);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        continue;  // the program's window may have posted it; nothing here ends on it
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

void PumpFor(DWORD ms) {
  // The condition never holds, so this always dispatches for the full time.
  PumpUntil([] { return false; }, ms);
}

void DiscardMessages() {
  MSG msg;
  // PM_REMOVE takes each message without dispatching it.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

bool MoveCursor(POINT to) {
  // Wine answers GetCursorPos from the wineserver's record for 100 ms after a change and from
  // the X server after that. A pointer event of an earlier move that the desktop process
  // handles late puts the record back, so the X pointer and the record can disagree; and
  // SetCursorPos to the place the record already holds does not move the X pointer at all.
  // Only a place that the X server reports too is one where the probe will find the cursor;
  // to try again, step off the place first.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Five attempts of at least 110 ms each, so a failure is reported after roughly 550 ms or
    // more.
    if (attempt > 0) {
      SetCursorPos(to.x + 1, to.y);
    }
    SetCursorPos(to.x, to.y);
    Sleep(kCursorSettleMs);
    POINT at{};
    if (GetCursorPos(&at) && at.x == to.x && at.y == to.y) {
      return true;
    }
  }
  return false;
}

POINT CursorOnto(HWND window) {
  RECT rect{};
  POINT centre{};
  // A window whose client area has zero size falls back to the centre of its whole rectangle.
  if (GetClientRect(window, &rect) && rect.right > 0 && rect.bottom > 0) {
    centre = {rect.right / 2, rect.bottom / 2};
    ClientToScreen(window, &centre);
  } else {
    GetWindowRect(window, &rect);
    centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  // EXPECT rather than ASSERT: the failure is recorded, but the point is still returned and the
  // test goes on.
  EXPECT_TRUE(MoveCursor(centre)) << "the cursor did not stay at " << centre.x << ", " << centre.y;
  return centre;
}

POINT CursorOntoTitleBar(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  POINT client{0, 0};
  ClientToScreen(window, &client);
  // Halfway between the frame's top and the client area's top; with the frame's top at 20 and the
  // client area's at 52, y is 36.
  const POINT at{(outer.left + outer.right) / 2, (outer.top + client.y) / 2};
  EXPECT_TRUE(MoveCursor(at)) << "the cursor did not stay at " << at.x << ", " << at.y;
  return at;
}

// --- Windows of this process

TestWindow::TestWindow(const std::wstring& title, RECT place) {
  // On failure both handles stay null, and callers check hwnd().
  if (!RegisterPlainClass(kTestWindowClass)) {
    return;
  }
  window_ =
      CreateWindowExW(0, kTestWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      place.left, place.top, place.right - place.left, place.bottom - place.top,
                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window_) {
    button_ = CreateButtonIn(window_);
    // Raises the window above earlier ones, so WindowFromPoint at its centre finds it.
    SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}

TestWindow::~TestWindow() {
  // The window may already have been destroyed; its button goes with it as a child.
  if (window_ && IsWindow(window_)) {
    DestroyWindow(window_);
  }
}

// --- Helper processes

Helper::Helper(const std::wstring& kind, const std::vector<std::wstring>& args) {
  // With process 1234 and the first helper, for example, the prefix is
  // "HovlarkModuleHelper.1234.1".
  prefix_ = L"HovlarkModuleHelper." + std::to_wstring(GetCurrentProcessId()) + L"." +
            std::to_wstring(++g_helperCount);
  // Manual-reset and initially clear: once set, each event stays set however late the other side
  // waits on it.
  ready_ = CreateEventW(nullptr, TRUE, FALSE, (prefix_ + L".ready").c_str());
  done_ = CreateEventW(nullptr, TRUE, FALSE, (prefix_ + L".done").c_str());
  wchar_t exe[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // A length equal to MAX_PATH means the path was cut off.
  if (!ready_ || !done_ || length == 0 || length == MAX_PATH) {
    startError_ = GetLastError();
    return;
  }
  // The child then sees the switch as argv[1], the kind as argv[2] and the prefix as argv[3],
  // which is exactly what wmain checks.
  std::wstring commandLine = Quoted(exe) + L" " + kHelperSwitch + L" " + kind + L" " + prefix_;
  for (const std::wstring& arg : args) {
    commandLine += L" " + Quoted(arg);
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    startError_ = GetLastError();
    return;
  }
  // Only the process handle is kept, for waiting and reading the exit code.
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  processId_ = pi.dwProcessId;
}

Helper::~Helper() {
  if (process_) {
    if (done_) {
      SetEvent(done_);
    }
    // Setting "done" lets a window or hold-hotkey helper return 0; one still running after 5 s is
    // terminated with code 99.
    if (WaitForSingleObject(process_, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
  }
  if (ready_) CloseHandle(ready_);
  if (done_) CloseHandle(done_);
}

::testing::AssertionResult Helper::WaitReady(DWORD timeoutMs) {
  // process_ stays null when setup failed, and startError_ holds the error recorded then.
  if (!process_) {
    return ::testing::AssertionFailure() << "the helper did not start, error " << startError_;
  }
  // Waiting on the process as well reports a helper that exited with a setup code at once, rather
  // than after the timeout.
  const HANDLE waits[] = {ready_, process_};
  const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
  if (woke == WAIT_OBJECT_0) {
    return ::testing::AssertionSuccess();
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return ::testing::AssertionFailure()
         << (woke == WAIT_OBJECT_0 + 1 ? "the helper ended before it was ready, exit code "
                                       : "the helper was not ready in time, exit code ")
         << code;
}

DWORD Helper::ExitCode(DWORD timeoutMs) {
  // Stays STILL_ACTIVE when there is no process or it did not end in time.
  DWORD code = STILL_ACTIVE;
  if (process_ && WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process_, &code);
  }
  return code;
}

DWORD Helper::Finish(DWORD timeoutMs) {
  // A try-hotkey helper never waits on "done", so for it this only waits for the exit.
  if (done_) {
    SetEvent(done_);
  }
  return ExitCode(timeoutMs);
}

HWND Helper::Window() const {
  // Null while the helper has not yet created its window.
  WindowSearch search{processId_, nullptr};
  EnumWindows(FindHelperWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND Helper::Button() const {
  const HWND window = Window();
  // The first child of class Button, the one CreateButtonIn made.
  return window ? FindWindowExW(window, nullptr, L"Button", nullptr) : nullptr;
}

// --- Keyboard

bool Keyboard::Send(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  // The scan code is filled in from the virtual key as well.
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return SendInput(1, &input, sizeof input) == 1;
}

::testing::AssertionResult Keyboard::Chord(std::initializer_list<WORD> keys) {
  for (const WORD key : keys) {
    if (!Send(key, false)) {
      return ::testing::AssertionFailure() << "SendInput refused key " << key << " down";
    }
    // A key is recorded only after it was pressed, so only pressed keys are ever released.
    held_.push_back(key);
  }
  // Ctrl, Alt, F1 go down in that order and come up as F1, Alt, Ctrl.
  while (!held_.empty()) {
    const WORD key = held_.back();
    held_.pop_back();
    if (!Send(key, true)) {
      // Keys not yet released stay in held_, and the destructor releases them.
      return ::testing::AssertionFailure() << "SendInput refused key " << key << " up";
    }
  }
  return ::testing::AssertionSuccess();
}

Keyboard::~Keyboard() {
  while (!held_.empty()) {
    Send(held_.back(), true);
    held_.pop_back();
  }
}

// --- Message boxes

MessageBoxWatcher::MessageBoxWatcher(DWORD uiThread, DWORD timeoutMs)
    : uiThread_(uiThread), timeoutMs_(timeoutMs) {
  // The thread starts at once, so the watcher must exist before the code that shows the box blocks
  // in its modal loop.
  thread_ = CreateThread(nullptr, 0, &MessageBoxWatcher::Run, this, 0, nullptr);
}

MessageBoxWatcher::~MessageBoxWatcher() {
  // Waits for the thread, which writes seen_, so it never outlives this object.
  Seen();
}

const MessageBoxSeen& MessageBoxWatcher::Seen() {
  if (thread_) {
    // Run ends on its own: after at most timeoutMs of searching, plus about 5 s waiting for the
    // box to close.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return seen_;
}

DWORD WINAPI MessageBoxWatcher::Run(void* param) {
  auto* self = static_cast<MessageBoxWatcher*>(param);
  MessageBoxSeen& seen = self->seen_;
  const ULONGLONG deadline = GetTickCount64() + self->timeoutMs_;

  HWND box = nullptr;
  // Polls the UI thread's windows every 10 ms until the deadline.
  while (!box && GetTickCount64() < deadline) {
    EnumThreadWindows(self->uiThread_, FindDialog, reinterpret_cast<LPARAM>(&box));
    if (!box) {
      Sleep(10);
    }
  }
  // With no box, seen_ keeps appeared == false.
  if (!box) {
    return 0;
  }
  seen.appeared = true;
  seen.owner = GetWindow(box, GW_OWNER);
  seen.ownerEnabled = seen.owner && IsWindowEnabled(seen.owner);
  wchar_t text[256] = {};
  GetWindowTextW(box, text, 256);
  seen.title = text;
  EnumChildWindows(box, ReadDialogControl, reinterpret_cast<LPARAM>(&seen));

  // Press OK as a click on the button would: the box's own procedure ends the dialog.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  // Up to 500 checks, 10 ms apart: about 5 s.
  for (int i = 0; i < 500 && IsWindow(box); ++i) {
    Sleep(10);
  }
  seen.closed = !IsWindow(box);
  if (!seen.closed) {
    // Never leave the test program stuck in a modal loop.
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    PostMessageW(box, WM_CLOSE, 0, 0);
  }
  return 0;
}

// --- Program state

void ModuleTest::ResetProgramState() {
  ::ResetProgramState();
  // Destroying the window posts WM_QUIT, and dropping it here keeps it from ending a modal loop
  // later in the test.
  DiscardMessages();
}

void ModuleTest::SetUp() {
  ResetProgramState();
}

void ModuleTest::TearDown() {
  // Destroying the window also takes back a hotkey that a failed test left registered.
  ResetProgramState();
}

}  // namespace moduletest

int wmain(int argc, wchar_t** argv) {
  // The helper's arguments start after the executable, switch, kind and prefix, so four entries
  // are skipped.
  if (argc >= 4 && std::wcscmp(argv[1], moduletest::kHelperSwitch) == 0) {
    return moduletest::RunHelper(argv[2], argv[3], argc - 4, argv + 4);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
