// The fixture of the module tests: every test starts from the program's initial state (no
// window, the module variables as at start, no message waiting), and the window is destroyed
// again afterwards. Everything else comes from the support library (tests/support).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/types.h"
#include "platform/win32/handles_win32.h"

namespace moduletest {

// The program carries window handles as 32-bit signed values.
inline platform::WindowHandle Handle32(HWND window) {
  return platform::FromHwnd(window);
}
inline HWND Hwnd(platform::WindowHandle handle) {
  return platform::ToHwnd(handle);
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace moduletest
