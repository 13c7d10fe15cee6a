// The hotkey module on the program's real window: the combination is held against other
// processes, a key press from the keyboard reaches the interceptor as WM_HOTKEY and switches
// sampling, and unregistering gives the window back its own procedure, Unicode again. On x64
// the window procedures are 64-bit addresses, so this also shows they are kept whole.
#include <cstdio>
#include <string>

#include "app/start_frm.h"
#include "hotkey/hotkey.h"
#include "module_fixture.h"
#include "support/helper.h"
#include "support/input.h"
#include "support/text.h"
#include "support/wait.h"

namespace moduletest {
namespace {

using HotKey::ManageHotKey;
using testsupport::Helper;
using testsupport::HotKeyAttempt;
using testsupport::Utf8;

constexpr UINT kCtrlAlt = MOD_CONTROL | MOD_ALT;
// The helper that stands for another process keeps its window out of the program's way.
constexpr RECT kHelperPlace = {700, 560, 1000, 740};

// The hotkey state as the program starts, taken before any test (or fixture) touches it: the
// variables are constant-initialised, so they hold these values before this runs.
struct HotKeyStateAtStart {
  platform::WndProcAddress prevWndProc = HotKey::PrevWndProc;
  std::int32_t modifiers = HotKey::HotKeyModifiers;
  std::int32_t virtualKey = HotKey::HotKeyVirtualKey;
  std::int32_t id = HotKey::HotKeyId;
  platform::Bool16 registered = HotKey::HotKeyRegistered;
  bool interceptorInstalled = HotKey::InterceptorInstalled;
};
const HotKeyStateAtStart kAtStart;

TEST(HotKeyStateAtStart, NothingIsRegisteredOrIntercepted) {
  EXPECT_EQ(kAtStart.prevWndProc, 0u) << "PrevWndProc";
  EXPECT_EQ(kAtStart.modifiers, 0) << "HotKeyModifiers";
  EXPECT_EQ(kAtStart.virtualKey, 0) << "HotKeyVirtualKey";
  EXPECT_EQ(kAtStart.id, 0) << "HotKeyId";
  EXPECT_EQ(kAtStart.registered, platform::kFalse) << "HotKeyRegistered";
  EXPECT_FALSE(kAtStart.interceptorInstalled) << "InterceptorInstalled";
}

std::string Hex(LONG_PTR value) {
  char text[32];
  std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(value));
  return text;
}

::testing::AssertionResult IsFree(const HotKeyAttempt& attempt) {
  if (attempt.ok) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "another process could not register it: " << attempt;
}

::testing::AssertionResult IsHeld(const HotKeyAttempt& attempt) {
  if (!attempt.ok && attempt.error == ERROR_HOTKEY_ALREADY_REGISTERED) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "another process should be refused with ERROR_HOTKEY_ALREADY_REGISTERED, but "
            "RegisterHotKey "
         << attempt;
}

class HotKeyTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    StartFrm& frm = StartFrm::Instance();
    frm.form().Show();
    window_ = Hwnd(frm.hWnd());
    ownProc_ = GetWindowLongPtrW(window_, GWLP_WNDPROC);
    caption_ = Caption();
    ASSERT_TRUE(other_.Start({L"另一进程", kHelperPlace}));
  }

  std::wstring Caption() const {
    wchar_t text[128] = {};
    GetWindowTextW(window_, text, 128);
    return text;
  }

  // Presses the combination and waits until sampling is switched to `expected`.
  ::testing::AssertionResult PressSwitches(std::initializer_list<WORD> keys,
                                           platform::Bool16 expected) {
    StartFrm& frm = StartFrm::Instance();
    if (auto sent = testsupport::PressChord(keys); !sent) {
      return sent;
    }
    if (testsupport::WaitUntil([&] { return frm.Timer1Enabled() == expected; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "sampling stayed " << (frm.Timer1Enabled() ? "on" : "off") << " for 5 s";
  }

  // The window has its own procedure again, and takes Unicode messages again.
  ::testing::AssertionResult HasItsOwnProcedure() const {
    const LONG_PTR proc = GetWindowLongPtrW(window_, GWLP_WNDPROC);
    if (proc != ownProc_) {
      return ::testing::AssertionFailure()
             << "the window procedure is " << Hex(proc) << ", its own is " << Hex(ownProc_);
    }
    if (!IsWindowUnicode(window_)) {
      return ::testing::AssertionFailure() << "the window no longer takes Unicode messages";
    }
    return ::testing::AssertionSuccess();
  }

  HWND window_ = nullptr;
  LONG_PTR ownProc_ = 0;
  std::wstring caption_;
  Helper other_;  // another process, to try the combinations
};

TEST_F(HotKeyTest, RegisteredCombinationIsHeldDeliveredAndReleased) {
  ASSERT_TRUE(IsWindowUnicode(window_));
  if (sizeof(void*) == 8) {
    // Otherwise this run could not tell a procedure cut to 32 bits from a whole one.
    EXPECT_GT(static_cast<unsigned long long>(ownProc_), 0xFFFFFFFFull)
        << "the window procedure " << Hex(ownProc_) << " lies below 4 GiB";
  }

  ASSERT_TRUE(ManageHotKey(HotKey::kRegister, 1, u"Ctrl+Alt,113", Handle32(window_)));
  EXPECT_NE(GetWindowLongPtrW(window_, GWLP_WNDPROC), ownProc_) << "no interceptor installed";
  EXPECT_TRUE(IsHeld(other_.Try(kCtrlAlt, VK_F2)));

  ASSERT_EQ(StartFrm::Instance().Timer1Enabled(), platform::kFalse);
  EXPECT_TRUE(PressSwitches({VK_CONTROL, VK_MENU, VK_F2}, platform::kTrue)) << "first press";
  EXPECT_TRUE(PressSwitches({VK_CONTROL, VK_MENU, VK_F2}, platform::kFalse)) << "second press";
  // Every other message still reaches the window's own procedure.
  EXPECT_EQ(Utf8(Caption()), Utf8(caption_)) << "caption read through the interceptor";

  EXPECT_TRUE(ManageHotKey(HotKey::kUnregister, 1, u"", Handle32(window_)));
  EXPECT_TRUE(HasItsOwnProcedure());
  EXPECT_TRUE(IsFree(other_.Try(kCtrlAlt, VK_F2)));

  // Released for good: the keys no longer switch sampling. Once the input is processed, a
  // WM_HOTKEY it caused would have been dispatched here already.
  ASSERT_TRUE(testsupport::PressChord({VK_CONTROL, VK_MENU, VK_F2}));
  ASSERT_TRUE(testsupport::WaitForInputProcessed());
  EXPECT_EQ(StartFrm::Instance().Timer1Enabled(), platform::kFalse);
}

TEST_F(HotKeyTest, CombinationHeldElsewhereIsRefusedAndTheWindowKeepsWorking) {
  ASSERT_TRUE(IsFree(other_.Hold(kCtrlAlt, VK_F3)));

  EXPECT_FALSE(ManageHotKey(HotKey::kRegister, 1, u"Ctrl+Alt,114", Handle32(window_)));

  // The window still answers, through whatever now stands in front of its procedure: a
  // Chinese caption goes in and comes back whole.
  const std::wstring probe = L"热键被占用";
  ASSERT_TRUE(SendMessageW(window_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(probe.c_str())));
  wchar_t readBack[128] = {};
  SendMessageW(window_, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(readBack));
  EXPECT_EQ(Utf8(readBack), Utf8(probe));
  SetWindowTextW(window_, caption_.c_str());

  // A free combination registers afterwards and works like any other.
  ASSERT_TRUE(ManageHotKey(HotKey::kRegister, 1, u"Ctrl+Alt,117", Handle32(window_)));
  EXPECT_TRUE(PressSwitches({VK_CONTROL, VK_MENU, VK_F6}, platform::kTrue)) << "first press";
  EXPECT_TRUE(PressSwitches({VK_CONTROL, VK_MENU, VK_F6}, platform::kFalse)) << "second press";

  EXPECT_TRUE(ManageHotKey(HotKey::kUnregister, 1, u"", Handle32(window_)));
  EXPECT_TRUE(HasItsOwnProcedure()) << "after a refusal, a registration and a release";
  EXPECT_TRUE(IsFree(other_.Try(kCtrlAlt, VK_F6)));
  EXPECT_TRUE(other_.Release(kCtrlAlt, VK_F3).ok) << "the helper that held the combination";
}

}  // namespace
}  // namespace moduletest
