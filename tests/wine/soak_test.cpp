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

#include <string>

#include "gui_objects.h"
#include "support/cursor.h"
#include "support/input.h"
#include "support/program.h"
#include "support/text.h"
#include "support/wait.h"

namespace {

using testsupport::Program;

struct Combination {
  UINT modifiers;
  UINT vk;
  const wchar_t* keyText;  // as the key box holds it
  const char* reportLine;  // line 1 of the report once it is confirmed
};

// Neither has Alt, which would open menus when pressed alone.
constexpr Combination kFree = {MOD_CONTROL | MOD_SHIFT, VK_F11, L"122", "确认热键:Ctrl+Shift,122"};
constexpr Combination kHeld = {MOD_CONTROL | MOD_SHIFT, VK_F10, L"121", "确认热键:无"};
constexpr int kHeldId = 0x5A01;
constexpr int kFreeCheckId = 0x5A02;

constexpr DWORD kSamplingMs = 60000;
constexpr int kConfirmations = 1000;
// Desktop points away from Hovlark's window, which sits in the middle of the screen.
constexpr POINT kProbe = {12, 12};
constexpr POINT kProbeElsewhere = {40, 30};

class HovlarkSoak : public ::testing::Test {
 protected:
  void SetUp() override {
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
  static ::testing::AssertionResult Confirm(const Program& ui, const Combination& c) {
    if (auto confirmed =
            ui.ConfirmByMessage((c.modifiers & MOD_CONTROL) != 0, (c.modifiers & MOD_ALT) != 0,
                                (c.modifiers & MOD_SHIFT) != 0, c.keyText);
        !confirmed) {
      return confirmed;
    }
    const std::string line = ui.ReportLine(0);
    if (line != c.reportLine) {
      return ::testing::AssertionFailure()
             << "report line 1 is \"" << line << "\", expected \"" << c.reportLine << "\"";
    }
    return ::testing::AssertionSuccess();
  }

  // Presses the free hotkey once and checks that sampling is then `expectOn`.
  static ::testing::AssertionResult PressAndExpect(const Program& ui, bool expectOn) {
    if (auto pressed = testsupport::PressHotKey(kFree.modifiers, kFree.vk); !pressed) {
      return pressed;
    }
    // Handled before the cursor moves: otherwise a last sample could still follow it.
    if (auto handled = ui.WaitForPostedInput(); !handled) {
      return handled;
    }
    if (!expectOn) {
      return ui.NotSampling(kProbe) << " (after the press)";
    }
    if (!ui.Sampling(kProbe, testsupport::kWaitMs)) {
      return ::testing::AssertionFailure() << "after the press sampling is off, expected on";
    }
    return ::testing::AssertionSuccess();
  }

  static ::testing::AssertionResult Count(const Program& ui, DWORD processId,
                                          GuiObjectCounts& counts) {
    // The cursor rests on the desktop and the window has been painted: nothing transient.
    if (auto moved = testsupport::MoveCursor(kProbe); !moved) {
      return moved;
    }
    if (!testsupport::WaitUntil([&] {
          return !GetUpdateRect(ui.Control(StartFrm::imgState), nullptr, FALSE) &&
                 !GetUpdateRect(ui.form(), nullptr, FALSE);
        })) {
      return ::testing::AssertionFailure() << "the window was not painted";
    }
    std::string error;
    if (!CountGuiObjects(processId, counts, error)) {
      return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess();
  }

  bool holding_ = false;
};

TEST_F(HovlarkSoak, SamplingThenAThousandConfirmationsLeaveNothingBehind) {
  Program ui;
  ASSERT_TRUE(ui.Start(60000));

  ASSERT_TRUE(Confirm(ui, kFree)) << "first confirmation";
  GuiObjectCounts first;
  ASSERT_TRUE(Count(ui, ui.process().id(), first));

  // A minute of sampling, the cursor sweeping the desktop and Hovlark's own window.
  ASSERT_TRUE(PressAndExpect(ui, true)) << "the first press";
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  const double end = testsupport::NowMs() + kSamplingMs;
  for (int step = 0; testsupport::NowMs() < end; ++step) {
    SetCursorPos((step * 37) % width, (step * 23) % height);
    Sleep(50);
    if (step % 100 == 0) {
      ASSERT_TRUE(ui.Answers(5000)) << "Hovlark stopped answering after " << step / 20 << " s";
    }
  }
  ASSERT_TRUE(ui.Sampling(kProbeElsewhere, 3000)) << "sampling stopped by itself";

  const double confirmationsStart = testsupport::NowMs();
  for (int i = 0; i < kConfirmations; ++i) {
    const Combination& c = i % 2 == 0 ? kHeld : kFree;
    ASSERT_TRUE(Confirm(ui, c)) << "confirmation " << i + 1 << " of " << kConfirmations << " ("
                                << testsupport::Utf8(c.keyText) << ")";
  }

  RecordProperty("ms_per_confirmation",
                 std::to_string((testsupport::NowMs() - confirmationsStart) / kConfirmations));

  // The free combination is confirmed last, and sampling is still on: one press, one switch.
  ASSERT_TRUE(ui.Sampling(kProbeElsewhere, 3000)) << "the confirmations switched sampling off";
  EXPECT_TRUE(PressAndExpect(ui, false)) << "second press";
  EXPECT_TRUE(PressAndExpect(ui, true)) << "third press";
  EXPECT_TRUE(PressAndExpect(ui, false)) << "fourth press";
  EXPECT_TRUE(ui.Answers(2000)) << "Hovlark does not answer";

  GuiObjectCounts last;
  ASSERT_TRUE(Count(ui, ui.process().id(), last));
  RecordProperty("objects_counted_by", first.source);
  RecordProperty("gdi_after_first_confirmation", static_cast<int>(first.gdi));
  RecordProperty("gdi_at_the_end", static_cast<int>(last.gdi));
  RecordProperty("user_after_first_confirmation", static_cast<int>(first.user));
  RecordProperty("user_at_the_end", static_cast<int>(last.user));
  EXPECT_EQ(last.gdi, first.gdi) << "GDI objects (" << first.source << ")";
  EXPECT_EQ(last.user, first.user) << "USER objects (" << first.source << ")";

  EXPECT_EQ(ui.Close(10000), 0u) << "exit code; STILL_ACTIVE is " << STILL_ACTIVE;
  EXPECT_EQ(FindWindowW(testsupport::kFormClass, nullptr), nullptr) << "a Hovlark window is left";

  // Released with the window: another process can take the combination now.
  EXPECT_TRUE(RegisterHotKey(nullptr, kFreeCheckId, kFree.modifiers, kFree.vk))
      << "the hotkey is still held after Hovlark ended (error " << GetLastError() << ")";
  UnregisterHotKey(nullptr, kFreeCheckId);
}

}  // namespace
