/*
 * Gives tests a window to work with, either in the test program itself (TestWindow) or in a second
 * process that runs this same program (Helper). Helper::Start makes two named events, ready and
 * done, and starts the child with the window's geometry as arguments. It then waits until the
 * child signals ready or ends. In the child, RunHelperIfAsked hands off to RunHelper, which
 * creates the window, sets its lifetime timer, signals ready and serves messages until done is set
 * or the window is destroyed. Hold, Release and Try send WM_APP requests that the child answers
 * through HelperProc, so they need a successful Start first.
 */
#include "support/helper.h"

#include <cwchar>
#include <ostream>

#include "support/text.h"

namespace testsupport {
namespace {

// The same class serves the child's window and TestWindow; Start finds the child's window by this
// class within the child's process.
constexpr wchar_t kWindowClass[] = L"HovlarkTestHelper";
// Only the child's window gets this property (in RunHelper), so destroying a TestWindow never
// posts WM_QUIT to the test program.
constexpr wchar_t kQuitOnDestroy[] = L"HovlarkQuitOnDestroy";
constexpr RECT kButtonPlace = {20, 20, 140, 60};
constexpr UINT_PTR kLifetimeTimer = 1;
// Bounds both the wait for ready in Start and the wait for the exit in Finish.
constexpr DWORD kStartMs = 20000;
constexpr UINT kRequestAnswerMs = 2000;

// Requests to the helper's window: wParam the modifiers, lParam the key. The answer packs the
// outcome and the error code (MAKELRESULT(ok, error)).
constexpr UINT kHoldHotKey = WM_APP + 1;
constexpr UINT kReleaseHotKey = WM_APP + 2;
// Registers and at once unregisters, so it checks whether a combination is free without keeping
// it.
constexpr UINT kTryHotKey = WM_APP + 3;

// Exit codes from 10 on say which step of the helper's setup failed.
enum HelperExit : int {
  kHelperDone = 0,
  kHelperBadArguments = 10,
  kHelperNoEvents = 11,
  kHelperNoWindow = 12,
  kHelperNoTimer = 13,
  kHelperMessageLoopFailed = 14,
};

// One id per combination, so that several can be held at once.
int HotKeyId(WPARAM modifiers, LPARAM key) {
  // Only the low byte of each value is kept. MOD_CONTROL|MOD_SHIFT (0x6) with 'A' (0x41) gives
  // 0x0641. Release must pass the same pair as Hold to reach the same id.
  return static_cast<int>(((modifiers & 0xFF) << 8) | (static_cast<WPARAM>(key) & 0xFF));
}

LRESULT Answer(BOOL ok) {
  // Must run right after the call it reports, before anything else changes the last error; only
  // the error's low 16 bits fit in the high word.
  return MAKELRESULT(ok != FALSE, ok ? 0 : GetLastError());
}

LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto modifiers = static_cast<UINT>(wParam);
  const auto key = static_cast<UINT>(lParam);
  switch (message) {
    case kHoldHotKey:
      return Answer(RegisterHotKey(window, HotKeyId(wParam, lParam), modifiers, key));
    case kReleaseHotKey: return Answer(UnregisterHotKey(window, HotKeyId(wParam, lParam)));
    case kTryHotKey: {
      const BOOL ok = RegisterHotKey(window, HotKeyId(wParam, lParam), modifiers, key);
      // Built before UnregisterHotKey, so the error it carries is the one from the registration.
      const LRESULT answer = Answer(ok);
      if (ok) {
        UnregisterHotKey(window, HotKeyId(wParam, lParam));
      }
      return answer;
    }
    case WM_TIMER:
      // Ends the window even if the test never sets done: DestroyWindow leads to WM_DESTROY, then
      // WM_QUIT, and ServeUntil returns.
      if (wParam == kLifetimeTimer) {
        DestroyWindow(window);
        return 0;
      }
      break;
    case WM_DESTROY:
      // The helper process ends with its window; the test program's own windows go on.
      if (RemovePropW(window, kQuitOnDestroy) != nullptr) {
        PostQuitMessage(0);
      }
      return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterHelperClass() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HelperProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  // An existing class is accepted, since one process can create several of these windows.
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateHelperWindow(const HelperWindow& spec) {
  if (!RegisterHelperClass()) {
    return nullptr;
  }
  const HWND window = CreateWindowExW(
      0, kWindowClass, spec.title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, spec.place.left,
      spec.place.top, spec.place.right - spec.place.left, spec.place.bottom - spec.place.top,
      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // If the button cannot be made, the parent is destroyed too, so callers see null either way.
  if (window != nullptr && spec.button &&
      !CreateWindowExW(0, L"BUTTON", L"按钮", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                       kButtonPlace.left, kButtonPlace.top, kButtonPlace.right - kButtonPlace.left,
                       kButtonPlace.bottom - kButtonPlace.top, window, nullptr,
                       GetModuleHandleW(nullptr), nullptr)) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

HWND ButtonOf(HWND window) {
  // Window class names are compared without regard to case, so this finds the BUTTON child that
  // CreateHelperWindow made.
  return window != nullptr ? FindWindowExW(window, nullptr, L"Button", nullptr) : nullptr;
}

int Number(const wchar_t* text) {
  // Text without leading digits gives 0.
  return static_cast<int>(std::wcstol(text, nullptr, 10));
}

// Dispatches messages until `done` is set or the window is gone (WM_QUIT): a window of another
// process answers SetWindowPos and the hotkey requests only through the message queue.
int ServeUntil(HANDLE done) {
  for (;;) {
    // Without the done event, only new input wakes the wait.
    const DWORD count = done != nullptr ? 1 : 0;
    const DWORD woke = MsgWaitForMultipleObjects(count, &done, FALSE, INFINITE, QS_ALLINPUT);
    // With no handles, WAIT_OBJECT_0 means input arrived; the count check keeps that case from
    // being read as done.
    if (woke == WAIT_OBJECT_0 && count == 1) {
      return kHelperDone;
    }
    if (woke == WAIT_FAILED) {
      return kHelperMessageLoopFailed;
    }
    MSG msg;
    // Drains the whole queue, because the wait wakes only for input that arrived since the last
    // check.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        return kHelperDone;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

int RunHelper(int argc, wchar_t** argv) {
  // EVENTS LIFETIME_MS X Y WIDTH HEIGHT BUTTON TITLE; the harness may add options behind them.
  if (argc < 8) {
    return kHelperBadArguments;
  }
  const std::wstring events = argv[0];
  HANDLE ready = nullptr;
  HANDLE done = nullptr;
  // An events name of "-" runs without a handshake: nothing signals ready, and only the window's
  // destruction ends the loop.
  if (events != L"-") {
    ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (events + L".ready").c_str());
    done = OpenEventW(SYNCHRONIZE, FALSE, (events + L".done").c_str());
    if (ready == nullptr || done == nullptr) {
      return kHelperNoEvents;
    }
  }
  const int left = Number(argv[2]);
  const int top = Number(argv[3]);
  // Width and height become the right and bottom edges: "100 200 300 150" gives {100, 200, 400,
  // 350}.
  const HelperWindow spec{argv[7],
                          {left, top, left + Number(argv[4]), top + Number(argv[5])},
                          std::wcscmp(argv[6], L"button") == 0};
  const HWND window = CreateHelperWindow(spec);
  if (window == nullptr) {
    return kHelperNoWindow;
  }
  SetPropW(window, kQuitOnDestroy, window);
  if (SetTimer(window, kLifetimeTimer, static_cast<UINT>(Number(argv[1])), nullptr) == 0) {
    return kHelperNoTimer;
  }
  // Ready is set only once the window exists and its timer runs, so Start's window lookup can
  // succeed.
  if (ready != nullptr) {
    SetEvent(ready);
    CloseHandle(ready);
  }
  const int result = ServeUntil(done);
  // The window may already be gone after its timer fired.
  if (IsWindow(window)) {
    DestroyWindow(window);  // its hotkeys go with it
  }
  return result;
}

std::wstring Quoted(const std::wstring& arg) {
  return L"\"" + arg + L"\"";
}

// Numbers the helpers within this process; with the process id, it makes each event name unique,
// such as HovlarkHelper.4321.2.ready.
int g_helperCount = 0;

}  // namespace

std::ostream& operator<<(std::ostream& os, const HotKeyAttempt& attempt) {
  if (attempt.ok) {
    return os << "succeeded";
  }
  return os << "failed with error " << attempt.error;
}

Helper::~Helper() {
  // Sets done and waits for the child, so a test need not call Finish itself.
  if (process_.Running()) {
    Finish();
  }
  if (ready_) CloseHandle(ready_);
  if (done_) CloseHandle(done_);
}

::testing::AssertionResult Helper::Start(const HelperWindow& spec) {
  const std::wstring events = L"HovlarkHelper." + std::to_wstring(GetCurrentProcessId()) + L"." +
                              std::to_wstring(++g_helperCount);
  // Manual-reset and initially unset, so once set it stays set for every later wait.
  ready_ = CreateEventW(nullptr, TRUE, FALSE, (events + L".ready").c_str());
  done_ = CreateEventW(nullptr, TRUE, FALSE, (events + L".done").c_str());
  if (ready_ == nullptr || done_ == nullptr) {
    return ::testing::AssertionFailure() << "CreateEvent failed, error " << GetLastError();
  }
  const RECT& p = spec.place;
  const std::wstring arguments =
      std::wstring(kHelperSwitch) + L" " + events + L" " + std::to_wstring(kLifetimeMs) + L" " +
      std::to_wstring(p.left) + L" " + std::to_wstring(p.top) + L" " +
      std::to_wstring(p.right - p.left) + L" " + std::to_wstring(p.bottom - p.top) + L" " +
      (spec.button ? L"button" : L"none") + L" " + Quoted(spec.title);
  if (auto started = process_.Start(OwnPath(), arguments); !started) {
    return started;
  }
  const HANDLE waits[] = {ready_, process_.handle()};
  // Index 0 is ready and index 1 is the child's exit; a timeout or failure also ends the wait
  // here.
  const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kStartMs);
  if (woke != WAIT_OBJECT_0) {
    return ::testing::AssertionFailure()
           << (woke == WAIT_OBJECT_0 + 1 ? "the helper ended before it was ready, exit code "
                                         : "the helper was not ready in time, exit code ")
           << process_.WaitForExit(0);
  }
  // Start succeeds only once this is found; every request goes to this handle.
  window_ = FindTopLevel(process_.id(), kWindowClass);
  if (window_ == nullptr) {
    return ::testing::AssertionFailure() << "the helper's window is not visible from here";
  }
  return ::testing::AssertionSuccess();
}

DWORD Helper::Finish() {
  if (done_) {
    SetEvent(done_);
  }
  return process_.WaitForExit(kStartMs);
}

HWND Helper::button() const {
  return ButtonOf(window_);
}

HotKeyAttempt Helper::Request(UINT message, UINT modifiers, UINT key) const {
  DWORD_PTR answer = 0;
  // Fails if the window does not answer within kRequestAnswerMs or is hung; the error then comes
  // from this side.
  if (!SendMessageTimeoutW(window_, message, modifiers, key, SMTO_ABORTIFHUNG, kRequestAnswerMs,
                           &answer)) {
    return {false, GetLastError()};
  }
  // Unpacks what Answer packed: the outcome in the low word and the error in the high word.
  return {LOWORD(answer) != 0, HIWORD(answer)};
}

HotKeyAttempt Helper::Hold(UINT modifiers, UINT key) const {
  return Request(kHoldHotKey, modifiers, key);
}

HotKeyAttempt Helper::Release(UINT modifiers, UINT key) const {
  return Request(kReleaseHotKey, modifiers, key);
}

HotKeyAttempt Helper::Try(UINT modifiers, UINT key) const {
  return Request(kTryHotKey, modifiers, key);
}

TestWindow::TestWindow(const HelperWindow& spec) : window_(CreateHelperWindow(spec)) {
  if (window_ != nullptr) {
    // Brings the window to the top of the z-order without moving or resizing it.
    SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}

TestWindow::~TestWindow() {
  if (window_ != nullptr && IsWindow(window_)) {
    DestroyWindow(window_);
  }
}

HWND TestWindow::button() const {
  return ButtonOf(window_);
}

bool RunHelperIfAsked(int argc, wchar_t** argv, int* exitCode) {
  // The program's entry point is expected to call this first; false means it should run the tests
  // as usual.
  if (argc < 2 || std::wcscmp(argv[1], kHelperSwitch) != 0) {
    return false;
  }
  *exitCode = RunHelper(argc - 2, argv + 2);
  return true;
}

}  // namespace testsupport
