// Proves the Wine test environment that the end-to-end tests stand on: ANSI code page 936, one
// shared virtual desktop, a cursor that goes where it is put, and helper processes whose
// windows and hotkeys the test program sees.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>

#include "support/cursor.h"
#include "support/helper.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testsupport::Environment;
using testsupport::Helper;
using testsupport::TestWindow;

constexpr UINT kHelperModifiers = MOD_CONTROL | MOD_ALT;
constexpr UINT kHelperKey = VK_F9;
constexpr int kOwnHotKeyId = 7;

TEST(WineHarness, AnsiCodePageIs936) {
  EXPECT_EQ(GetACP(), 936u);
}

TEST(WineHarness, RunsInTheVirtualDesktopTheHarnessNames) {
  const std::wstring name = Environment(L"HOVLARK_WINE_DESKTOP");
  const std::wstring size = Environment(L"HOVLARK_WINE_DESKTOP_SIZE");
  ASSERT_FALSE(name.empty() || size.empty())
      << "not started by scripts/wine-harness.sh with a virtual desktop";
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
  const std::wstring path = Environment(L"HOVLARK_EXE");
  ASSERT_FALSE(path.empty()) << "HOVLARK_EXE not given";
  EXPECT_EQ(path.rfind(L"Z:\\", 0), 0u) << "not a Windows path";
  const DWORD attributes = GetFileAttributesW(path.c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "error " << GetLastError();
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(WineHarness, AnsiWindowTitleIsGb2312) {
  TestWindow window({L"悬停测试窗口", {100, 100, 460, 300}});
  ASSERT_NE(window.hwnd(), nullptr);
  char title[64] = {};
  const int length = GetWindowTextA(window.hwnd(), title, sizeof title);
  // Six characters, two bytes each in code page 936.
  EXPECT_EQ(std::string(title, length > 0 ? static_cast<size_t>(length) : 0u),
            "\xD0\xFC\xCD\xA3\xB2\xE2\xCA\xD4\xB4\xB0\xBF\xDA");
}

// The one cursor mover of the test programs (support/cursor.cpp says what it waits for) gets
// the cursor into and out of a window, over its border and to the corners of the desktop.
TEST(WineHarness, CursorGoesWhereItIsPut) {
  TestWindow window({L"cursor target", {100, 100, 460, 300}});
  ASSERT_NE(window.hwnd(), nullptr);
  const int right = GetSystemMetrics(SM_CXSCREEN) - 1;
  const int bottom = GetSystemMetrics(SM_CYSCREEN) - 1;
  const POINT cases[] = {{0, 0},          {280, 200}, {100, 200},  {right / 2, bottom / 2},
                         {right, bottom}, {150, 150}, {7, bottom}, {280, 200}};
  for (const POINT& want : cases) {
    EXPECT_TRUE(testsupport::MoveCursor(want));
  }
}

TEST(WineHarness, HelperProcessSharesWindowsAndHotKeys) {
  const std::wstring title = L"Hovlark harness helper " + std::to_wstring(GetCurrentProcessId());
  {
    Helper helper;
    ASSERT_TRUE(helper.Start({title, {100, 100, 460, 300}}));
    const HWND window = FindWindowW(nullptr, title.c_str());
    ASSERT_NE(window, nullptr) << "the helper's window is not visible from here";
    EXPECT_EQ(window, helper.window());
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, helper.process().id());

    const testsupport::HotKeyAttempt held = helper.Hold(kHelperModifiers, kHelperKey);
    ASSERT_TRUE(held.ok) << "the helper could not register Ctrl+Alt+F9: " << held;
    SetLastError(0);
    const BOOL registered = RegisterHotKey(nullptr, kOwnHotKeyId, kHelperModifiers, kHelperKey);
    const DWORD error = GetLastError();
    if (registered) {
      UnregisterHotKey(nullptr, kOwnHotKeyId);
    }
    EXPECT_FALSE(registered) << "the helper's hotkey was registered a second time";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));

    // Closing its window ends the helper, and its hotkey with it.
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(helper.process().WaitForExit(), 0u);
  }
  // With the helper gone the hotkey is free: the refusal above was the helper's doing.
  EXPECT_TRUE(RegisterHotKey(nullptr, kOwnHotKeyId, kHelperModifiers, kHelperKey))
      << "error " << GetLastError();
  UnregisterHotKey(nullptr, kOwnHotKeyId);
}

// Run only by the harness's own check that a failing test program fails its CTest test.
TEST(WineHarnessSelfCheck, DISABLED_FailsOnPurpose) {
  ADD_FAILURE() << "failing on purpose: the harness must report this run as failed";
}

// Run only by the harness's own checks that a skipped test fails its run unless the run is
// told that it may skip, and then says so.
TEST(WineHarnessSelfCheck, DISABLED_SkipsOnPurpose) {
  GTEST_SKIP() << "skipping on purpose";
}

}  // namespace
