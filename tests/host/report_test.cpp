/*
 * Checks StartFrm::PrintState, which clears imgState and prints five lines built from
 * ConfirmedHotKey, CursorPos, TargetTitle, TargetHwnd and TargetIsTopLevel. It also checks a timer
 * cycle whose probe stops at a failed cursor read. Each case sets those globals directly, so the
 * print is tested apart from the probe.
 */
#include <string>

#include "sim_test.h"

namespace {

struct ReportCase {
  const char* name;
  std::u16string confirmed;
  platform::Point cursor;
  std::u16string title;
  platform::WindowHandle hwnd;
  platform::Bool16 topLevel;
  std::u16string report;
};

using ReportTest = SimTest;

TEST_F(ReportTest, PrintStateWritesTheFiveLinesExactly) {
  // The lines are joined by \r\n with none after the last, and the top-level flag prints as True
  // or False. The handle prints as a signed 32-bit number: 0x80001234 is 2147488308, minus 2^32
  // gives -2147478988.
  const ReportCase cases[] = {
      {.name = "none marker, negative y",
       .confirmed = u"无",
       .cursor = {812, -40},
       .title = u"记事本",
       .hwnd = 65552,
       .topLevel = platform::kTrue,
       .report = u"确认热键:无\r\n当前鼠标位置:  X:812   "
                 u"Y:-40\r\n当前鼠标指定:记事本\r\n其句柄为:65552\r\n"
                 u"是否为窗口:True"},
      {.name = "confirmed hotkey, empty title, child",
       .confirmed = u"Ctrl+Alt,65",
       .cursor = {-1920, 0},
       .title = u"",
       .hwnd = 132,
       .topLevel = platform::kFalse,
       .report = u"确认热键:Ctrl+Alt,65\r\n当前鼠标位置:  X:-1920   "
                 u"Y:0\r\n当前鼠标指定:\r\n其句柄为:132\r\n"
                 u"是否为窗口:False"},
      {.name = "handle with the top bit set",
       .confirmed = u"无",
       .cursor = {0, 0},
       .title = u"a",
       .hwnd = static_cast<platform::WindowHandle>(0x80001234),
       .topLevel = platform::kTrue,
       .report =
           u"确认热键:无\r\n当前鼠标位置:  X:0   Y:0\r\n当前鼠标指定:a\r\n其句柄为:-2147478988\r\n"
           u"是否为窗口:True"},
  };
  StartFrm& frm = StartedForm();
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    MainModule::ConfirmedHotKey = c.confirmed;
    MainModule::CursorPos = c.cursor;
    MainModule::TargetTitle = c.title;
    MainModule::TargetHwnd = c.hwnd;
    MainModule::TargetIsTopLevel = c.topLevel;
    sim::ClearCalls();

    frm.PrintState();

    EXPECT_TRUE(CallsAre({"imgState.Cls", "imgState.Print"}));
    EXPECT_EQ(frm.form().Text(StartFrm::imgState), c.report);
  }
}

// The failed cursor read stops the probe right after GetCursorPos, yet the cycle still clears and
// prints the panel, showing the seeded values and the initial confirmed hotkey.
TEST_F(ReportTest, CycleWhoseProbeStopsEarlyStillRedrawsTheEarlierValues) {
  StartFrm& frm = StartedForm();
  MainModule::TargetHwnd = 77;
  MainModule::TargetTitle = u"旧";
  MainModule::TargetIsTopLevel = platform::kTrue;
  MainModule::CursorPos = {5, 6};
  sim::SetCursorFails(true);

  frm.Timer1_Timer();

  EXPECT_TRUE(CallsAre({"GetCursorPos()", "imgState.Cls", "imgState.Print"}));
  EXPECT_EQ(frm.form().Text(StartFrm::imgState),
            u"确认热键:无\r\n当前鼠标位置:  X:5   "
            u"Y:6\r\n当前鼠标指定:旧\r\n其句柄为:77\r\n是否为窗口:True");
}

}  // namespace
