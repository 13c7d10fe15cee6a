// The hotkey module on the program's real window: the combination is held against other
// processes, a key press from the keyboard reaches the interceptor as WM_HOTKEY and switches
// sampling, and unregistering gives the window back its own procedure, Unicode again. On x64
// the window procedures are 64-bit addresses, so this also shows they are kept whole.
#include <cstdio>
#include <string>

#include "app/start_frm.h"
#include "hotkey/hotkey.h"
#include "module_support.h"

namespace moduletest {
namespace {

using HotKey::ManageHotKey;

constexpr UINT kCtrlAlt = MOD_CONTROL | MOD_ALT;

std::string Hex(LONG_PTR value) {
  char text[32];
  std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(value));
  return text;
}

// What another process gets when it tries to register the combination.
DWORD OtherProcessTries(UINT modifiers, UINT key) {
  Helper other(L"try-hotkey", {std::to_wstring(modifiers), std::to_wstring(key)});
  return other.ExitCode();
}

const char* Meaning(DWORD code) {
  switch (code) {
    case kHotKeyWasFree: return "registered it";
    case kHotKeyAlreadyHeld: return "was refused: already registered";
    case kHotKeyOtherError: return "was refused for another reason";
    case STILL_ACTIVE: return "did not end";
    default: return "did not run";
  }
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
    if (auto sent = keyboard_.Chord(keys); !sent) {
      return sent;
    }
    if (PumpUntil([&] { return frm.Timer1Enabled() == expected; }, 5000)) {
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
  Keyboard keyboard_;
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
  const DWORD whileHeld = OtherProcessTries(kCtrlAlt, VK_F2);
  EXPECT_EQ(whileHeld, kHotKeyAlreadyHeld) << "another process " << Meaning(whileHeld);

  ASSERT_EQ(StartFrm::Instance().Timer1Enabled(), platform::kFalse);
  EXPECT_TRUE(PressSwitches({VK_CONTROL, VK_MENU, VK_F2}, platform::kTrue)) << "first press";
  EXPECT_TRUE(PressSwitches({VK_CONTROL, VK_MENU, VK_F2}, platform::kFalse)) << "second press";
  // Every other message still reaches the window's own procedure.
  EXPECT_EQ(Utf8(Caption()), Utf8(caption_)) << "caption read through the interceptor";

  EXPECT_TRUE(ManageHotKey(HotKey::kUnregister, 1, u"", Handle32(window_)));
  EXPECT_TRUE(HasItsOwnProcedure());
  const DWORD afterRelease = OtherProcessTries(kCtrlAlt, VK_F2);
  EXPECT_EQ(afterRelease, kHotKeyWasFree) << "another process " << Meaning(afterRelease);

  // Released for good: the keys no longer switch sampling.
  ASSERT_TRUE(keyboard_.Chord({VK_CONTROL, VK_MENU, VK_F2}));
  PumpFor(300);
  EXPECT_EQ(StartFrm::Instance().Timer1Enabled(), platform::kFalse);
}

TEST_F(HotKeyTest, CombinationHeldElsewhereIsRefusedAndTheWindowKeepsWorking) {
  Helper holder(L"hold-hotkey", {std::to_wstring(kCtrlAlt), std::to_wstring(VK_F3)});
  ASSERT_TRUE(holder.WaitReady());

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
  const DWORD afterRelease = OtherProcessTries(kCtrlAlt, VK_F6);
  EXPECT_EQ(afterRelease, kHotKeyWasFree) << "another process " << Meaning(afterRelease);
  EXPECT_EQ(holder.Finish(), 0u) << "the helper that held the combination";
}

}  // namespace
}  // namespace moduletest
