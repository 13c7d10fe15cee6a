// Proves the Wine test environment that the end-to-end tests stand on: ANSI code page 936, one
// shared virtual desktop, a cursor that goes where it is put, and helper processes whose
// windows and hotkeys the test program sees.
//
// Run with "--helper TITLE READY_EVENT LIFETIME_MS" the program is that helper: it shows a
// window titled TITLE, registers kHelperHotKey for it, signals the named event READY_EVENT
// ("-" for none) and ends when the window is closed or after LIFETIME_MS.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

struct HotKey {
  UINT modifiers;
  UINT key;
};
constexpr HotKey kHelperHotKey{MOD_CONTROL | MOD_ALT, VK_F9};
constexpr int kHelperHotKeyId = 1;
constexpr UINT_PTR kLifetimeTimer = 1;
constexpr wchar_t kWindowClass[] = L"HovlarkHarnessSmoke";
constexpr DWORD kHelperStartMs = 20000;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_TIMER:
      if (wparam == kLifetimeTimer) {
        DestroyWindow(hwnd);
        return 0;
      }
      break;
    case WM_DESTROY:
      // Harmless for the test program's windows, which never register it.
      UnregisterHotKey(hwnd, kHelperHotKeyId);
      if (GetPropW(hwnd, L"QuitOnDestroy") != nullptr) {
        PostQuitMessage(0);
      }
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

bool RegisterWindowClass() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateTopLevelWindow(const wchar_t* title) {
  return CreateWindowExW(0, kWindowClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 360,
                         200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

int RunHelper(const wchar_t* title, const wchar_t* readyEvent, DWORD lifetimeMs) {
  if (!RegisterWindowClass()) {
    return 2;
  }
  HWND hwnd = CreateTopLevelWindow(title);
  if (hwnd == nullptr) {
    return 3;
  }
  SetPropW(hwnd, L"QuitOnDestroy", hwnd);
  if (!RegisterHotKey(hwnd, kHelperHotKeyId, kHelperHotKey.modifiers, kHelperHotKey.key)) {
    return 4;
  }
  if (std::wcscmp(readyEvent, L"-") != 0) {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent);
    if (ready == nullptr) {
      return 5;
    }
    const BOOL signalled = SetEvent(ready);
    CloseHandle(ready);
    if (!signalled) {
      return 6;
    }
  }
  // Ends by itself, so a parent that fails half-way leaves nothing behind.
  if (SetTimer(hwnd, kLifetimeTimer, lifetimeMs, nullptr) == 0) {
    return 7;
  }
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return got == 0 ? 0 : 8;
}

// A helper process; closes its window and, failing that, ends it when the test is done.
class HelperProcess {
 public:
  HelperProcess(const std::wstring& title, const std::wstring& readyEvent, DWORD lifetimeMs) {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
      error_ = GetLastError();
      return;
    }
    std::wstring commandLine = L"\"" + std::wstring(exe) + L"\" --helper \"" + title + L"\" " +
                               readyEvent + L" " + std::to_wstring(lifetimeMs);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
      error_ = GetLastError();
      return;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    id_ = pi.dwProcessId;
  }
  ~HelperProcess() {
    if (process_ == nullptr) {
      return;
    }
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  HANDLE handle() const { return process_; }
  DWORD id() const { return id_; }
  DWORD error() const { return error_; }

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  DWORD error_ = 0;
};

// Empty when the variable is not set.
std::wstring EnvironmentVariable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Handles this thread's messages, and with them the X events of its windows, for `ms`.
void PumpFor(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

TEST(WineHarness, AnsiCodePageIs936) {
  EXPECT_EQ(GetACP(), 936u);
}

TEST(WineHarness, RunsInTheVirtualDesktopTheHarnessNames) {
  const std::wstring name = EnvironmentVariable(L"HOVLARK_WINE_DESKTOP");
  const std::wstring size = EnvironmentVariable(L"HOVLARK_WINE_DESKTOP_SIZE");
  if (name.empty() || size.empty()) {
    GTEST_SKIP() << "not started by scripts/wine-harness.sh with a virtual desktop";
  }
  wchar_t desktop[256] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop,
                                        sizeof desktop, &needed));
  EXPECT_EQ(std::wstring(desktop), name);

  int width = 0;
  int height = 0;
  ASSERT_EQ(std::swscanf(size.c_str(), L"%dx%d", &width, &height), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), height);
}

// Paths handed over with hovlark_add_wine_test(... ENV_PATHS NAME=path) arrive as Windows paths.
TEST(WineHarness, PathFromTheBuildIsReachable) {
  const std::wstring path = EnvironmentVariable(L"HOVLARK_EXE");
  if (path.empty()) {
    GTEST_SKIP() << "HOVLARK_EXE not given";
  }
  EXPECT_EQ(path.rfind(L"Z:\\", 0), 0u) << "not a Windows path";
  const DWORD attributes = GetFileAttributesW(path.c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "error " << GetLastError();
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(WineHarness, AnsiWindowTitleIsGb2312) {
  ASSERT_TRUE(RegisterWindowClass());
  HWND hwnd = CreateTopLevelWindow(L"悬停测试窗口");
  ASSERT_NE(hwnd, nullptr);
  char title[64] = {};
  const int length = GetWindowTextA(hwnd, title, sizeof title);
  DestroyWindow(hwnd);
  // Six characters, two bytes each in code page 936.
  EXPECT_EQ(std::string(title, length > 0 ? static_cast<size_t>(length) : 0u),
            "\xD0\xFC\xCD\xA3\xB2\xE2\xCA\xD4\xB4\xB0\xBF\xDA");
}

// Checked once Wine answers GetCursorPos from the X pointer again (100 ms after a move; before,
// it answers from its own record), so this shows where the pointer really is. Not checked at
// once: the record can briefly hold an older place, because the desktop process handles the
// pointer events of an earlier move late. Pumping while waiting keeps this thread's own
// pointer events from doing the same.
TEST(WineHarness, CursorGoesWhereItIsPut) {
  ASSERT_TRUE(RegisterWindowClass());
  HWND hwnd = CreateTopLevelWindow(L"cursor target");  // 100,100 to 460,300
  ASSERT_NE(hwnd, nullptr);
  PumpFor(100);
  const int right = GetSystemMetrics(SM_CXSCREEN) - 1;
  const int bottom = GetSystemMetrics(SM_CYSCREEN) - 1;
  // Into and out of the window, over its border, to the corners of the desktop.
  const POINT cases[] = {{0, 0},          {280, 200}, {100, 200},  {right / 2, bottom / 2},
                         {right, bottom}, {150, 150}, {7, bottom}, {280, 200}};
  for (const POINT& want : cases) {
    ASSERT_TRUE(SetCursorPos(want.x, want.y)) << "SetCursorPos(" << want.x << ", " << want.y << ")";
    PumpFor(150);
    POINT got{-1, -1};
    ASSERT_TRUE(GetCursorPos(&got));
    EXPECT_TRUE(got.x == want.x && got.y == want.y)
        << "after SetCursorPos(" << want.x << ", " << want.y << "): " << got.x << ", " << got.y;
  }
  DestroyWindow(hwnd);
}

TEST(WineHarness, HelperProcessSharesWindowsAndHotKeys) {
  const std::wstring suffix = std::to_wstring(GetCurrentProcessId());
  const std::wstring title = L"Hovlark harness helper " + suffix;
  const std::wstring readyName = L"HovlarkHarnessHelperReady" + suffix;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
  ASSERT_NE(ready, nullptr);

  {
    HelperProcess helper(title, readyName, 60000);
    ASSERT_NE(helper.handle(), nullptr) << "CreateProcess failed, error " << helper.error();
    const HANDLE waits[] = {ready, helper.handle()};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kHelperStartMs);
    DWORD helperExit = 0;
    GetExitCodeProcess(helper.handle(), &helperExit);
    ASSERT_EQ(woke, WAIT_OBJECT_0) << "helper not ready; its exit code " << helperExit;

    HWND helperWindow = FindWindowW(nullptr, title.c_str());
    ASSERT_NE(helperWindow, nullptr) << "the helper's window is not visible from here";
    DWORD owner = 0;
    GetWindowThreadProcessId(helperWindow, &owner);
    EXPECT_EQ(owner, helper.id());

    SetLastError(0);
    const BOOL registered = RegisterHotKey(nullptr, 7, kHelperHotKey.modifiers, kHelperHotKey.key);
    const DWORD error = GetLastError();
    if (registered) {
      UnregisterHotKey(nullptr, 7);
    }
    EXPECT_FALSE(registered) << "the helper's hotkey was registered a second time";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));

    ASSERT_TRUE(PostMessageW(helperWindow, WM_CLOSE, 0, 0));
    ASSERT_EQ(WaitForSingleObject(helper.handle(), kHelperStartMs), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    ASSERT_TRUE(GetExitCodeProcess(helper.handle(), &exitCode));
    EXPECT_EQ(exitCode, 0u);
  }
  CloseHandle(ready);

  // With the helper gone the hotkey is free: the refusal above was the helper's doing.
  EXPECT_TRUE(RegisterHotKey(nullptr, 7, kHelperHotKey.modifiers, kHelperHotKey.key))
      << "error " << GetLastError();
  UnregisterHotKey(nullptr, 7);
}

// Run only by the harness's own check that a failing test program fails its CTest test.
TEST(WineHarnessSelfCheck, DISABLED_FailsOnPurpose) {
  ADD_FAILURE() << "failing on purpose: the harness must report this run as failed";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Anything after the helper's own arguments (the harness may add a report option) is ignored.
  if (argc >= 5 && std::wcscmp(argv[1], L"--helper") == 0) {
    return RunHelper(argv[2], argv[3], static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
