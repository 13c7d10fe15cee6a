// A short soak of the real Hovlark.exe: a minute of sampling at 100 Hz, then a thousand hotkey
// confirmations alternating between a free combination and one this test program holds.
// Afterwards Hovlark holds as many GDI and USER objects as after its first confirmation, each
// press of the hotkey switches sampling exactly once (a second interceptor in front of the
// window would switch it twice, or loop), the window still answers, and once closed the program
// leaves nothing behind and the hotkey is free for others.
//
// Hovlark.exe comes from the path in HOVLARK_EXE. The test drives it from outside: check marks
// and key text by message, 确定 by BM_CLICK, the hotkey through SendInput, and reads the first
// lines of its report.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "gui_objects.h"
#include "remote.h"

namespace {

struct Combination {
  UINT modifiers;
  UINT vk;
  const wchar_t* keyText;     // as the key box holds it
  const wchar_t* reportLine;  // line 1 of the report once it is confirmed
};

// Neither has Alt, which would open menus when pressed alone.
constexpr Combination kFree = {MOD_CONTROL | MOD_SHIFT, VK_F11, L"122", L"确认热键:Ctrl+Shift,122"};
constexpr Combination kHeld = {MOD_CONTROL | MOD_SHIFT, VK_F10, L"121", L"确认热键:无"};
constexpr int kHeldId = 0x5A01;
constexpr int kFreeCheckId = 0x5A02;

constexpr DWORD kSamplingMs = 60000;
constexpr int kConfirmations = 1000;
// Desktop points away from Hovlark's window, which sits in the middle of the screen.
constexpr POINT kProbe = {12, 12};
constexpr POINT kProbeElsewhere = {40, 30};

std::wstring HovlarkExe() {
  const wchar_t* path = _wgetenv(L"HOVLARK_EXE");
  return path ? path : L"";
}

class HovlarkSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = HovlarkExe();
    if (exe_.empty()) {
      GTEST_SKIP() << "HOVLARK_EXE is not set";
    }
    // Another process holds kHeld: this one.
    ASSERT_TRUE(RegisterHotKey(nullptr, kHeldId, kHeld.modifiers, kHeld.vk))
        << "error " << GetLastError();
    holding_ = true;
  }

  void TearDown() override {
    if (holding_) {
      UnregisterHotKey(nullptr, kHeldId);
    }
  }

  // Confirms `c` and checks the first line of the report.
  ::testing::AssertionResult Confirm(const remote::Hovlark& ui, const Combination& c) {
    std::string error;
    if (!ui.Confirm((c.modifiers & MOD_CONTROL) != 0, (c.modifiers & MOD_ALT) != 0,
                    (c.modifiers & MOD_SHIFT) != 0, c.keyText, error)) {
      return ::testing::AssertionFailure() << error;
    }
    const std::wstring line = ui.ReportLine(0);
    if (line != c.reportLine) {
      return ::testing::AssertionFailure()
             << "report line 1 is \"" << remote::Utf8(line) << "\", expected \""
             << remote::Utf8(c.reportLine) << "\"";
    }
    return ::testing::AssertionSuccess();
  }

  // Presses the free hotkey once and checks that sampling is then `expectOn`.
  ::testing::AssertionResult PressAndExpect(const remote::Hovlark& ui, bool expectOn) {
    std::string error;
    if (!remote::PressHotKey(kFree.modifiers, kFree.vk, error)) {
      return ::testing::AssertionFailure() << error;
    }
    // The hotkey message is posted; give it time to be handled before the cursor moves.
    Sleep(200);
    const bool on = ui.Sampling(kProbe, expectOn ? 3000 : 600);
    if (on != expectOn) {
      return ::testing::AssertionFailure() << "after the press sampling is " << (on ? "on" : "off")
                                           << ", expected " << (expectOn ? "on" : "off");
    }
    return ::testing::AssertionSuccess();
  }

  static ::testing::AssertionResult Count(DWORD processId, GuiObjectCounts& counts) {
    // The cursor rests on the desktop and the panel has been painted: nothing transient.
    SetCursorPos(kProbe.x, kProbe.y);
    Sleep(500);
    std::string error;
    if (!CountGuiObjects(processId, counts, error)) {
      return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess();
  }

  std::wstring exe_;
  bool holding_ = false;
};

TEST_F(HovlarkSoak, SamplingThenAThousandConfirmationsLeaveNothingBehind) {
  std::string error;
  remote::Process hovlark;
  ASSERT_TRUE(hovlark.Start(exe_, remote::kHovlarkClass, 60000, error)) << error;
  remote::Hovlark ui;
  ASSERT_TRUE(ui.Find(hovlark.window(), error)) << error;

  ASSERT_TRUE(Confirm(ui, kFree)) << "first confirmation";
  GuiObjectCounts first;
  ASSERT_TRUE(Count(hovlark.id(), first));

  // A minute of sampling, the cursor sweeping the desktop and Hovlark's own window.
  ASSERT_TRUE(PressAndExpect(ui, true)) << "the first press";
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  const double end = remote::NowMs() + kSamplingMs;
  for (int step = 0; remote::NowMs() < end; ++step) {
    SetCursorPos((step * 37) % width, (step * 23) % height);
    Sleep(50);
    if (step % 100 == 0) {
      ASSERT_TRUE(ui.Answers(5000)) << "Hovlark stopped answering after " << step / 20 << " s";
    }
  }
  ASSERT_TRUE(ui.Sampling(kProbeElsewhere, 3000)) << "sampling stopped by itself";

  const double confirmationsStart = remote::NowMs();
  for (int i = 0; i < kConfirmations; ++i) {
    const Combination& c = i % 2 == 0 ? kHeld : kFree;
    ASSERT_TRUE(Confirm(ui, c)) << "confirmation " << i + 1 << " of " << kConfirmations << " ("
                                << remote::Utf8(c.keyText) << ")";
  }

  RecordProperty("ms_per_confirmation",
                 std::to_string((remote::NowMs() - confirmationsStart) / kConfirmations));

  // The free combination is confirmed last, and sampling is still on: one press, one switch.
  ASSERT_TRUE(ui.Sampling(kProbeElsewhere, 3000)) << "the confirmations switched sampling off";
  EXPECT_TRUE(PressAndExpect(ui, false)) << "second press";
  EXPECT_TRUE(PressAndExpect(ui, true)) << "third press";
  EXPECT_TRUE(PressAndExpect(ui, false)) << "fourth press";
  EXPECT_TRUE(ui.Answers(2000)) << "Hovlark does not answer";

  GuiObjectCounts last;
  ASSERT_TRUE(Count(hovlark.id(), last));
  RecordProperty("objects_counted_by", first.source);
  RecordProperty("gdi_after_first_confirmation", static_cast<int>(first.gdi));
  RecordProperty("gdi_at_the_end", static_cast<int>(last.gdi));
  RecordProperty("user_after_first_confirmation", static_cast<int>(first.user));
  RecordProperty("user_at_the_end", static_cast<int>(last.user));
  EXPECT_EQ(last.gdi, first.gdi) << "GDI objects (" << first.source << ")";
  EXPECT_EQ(last.user, first.user) << "USER objects (" << first.source << ")";

  DWORD exitCode = 1;
  ASSERT_TRUE(hovlark.Close(10000, exitCode, error)) << error;
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(FindWindowW(remote::kHovlarkClass, nullptr), nullptr) << "a Hovlark window is left";

  // Released with the window: another process can take the combination now.
  EXPECT_TRUE(RegisterHotKey(nullptr, kFreeCheckId, kFree.modifiers, kFree.vk))
      << "the hotkey is still held after Hovlark ended (error " << GetLastError() << ")";
  UnregisterHotKey(nullptr, kFreeCheckId);
}

}  // namespace
