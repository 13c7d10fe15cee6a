/*
 * Checks the set-topmost and release commands against the simulated desktop, and the sampling
 * cycle that follows each click. The fixture places a target window and a second window, and puts
 * the cursor inside the second one. Each parameterised case prepares the target: it is made
 * topmost first, or it is removed. The case then clicks and compares the recorded calls with the
 * expected list: SetWindowPos, the result box, then a cycle that reads the cursor, the window at
 * that point, its parent and title, and redraws imgState.
 */
#include <string>
#include <vector>

#include "sim_test.h"

namespace {

struct TopmostCase {
  const char* name;
  bool setTop;  // cmdSetTop, otherwise cmdCancel
  bool targetAlive;
  const char* insertAfter;
  const char* box;
  bool topmostAfter;
};

class TopmostTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    target_ = sim::AddWindow({0, 0, 100, 100}, 0, "Target");
    underCursor_ = sim::AddWindow({0, 700, 100, 768}, 0, "Other");
    // (10,710) lies inside underCursor_'s rectangle and outside target_'s, so every cycle after a
    // click samples underCursor_.
    sim::SetCursor({10, 710});
  }
  platform::WindowHandle target_ = 0, underCursor_ = 0;
};

const TopmostCase kTopmostCases[] = {
    {.name = "set topmost",
     .setTop = true,
     .targetAlive = true,
     .insertAfter = "-1",
     .box = R"(MsgBox("设置成功！",64,"置顶"))",
     .topmostAfter = true},
    {.name = "set topmost on a closed window",
     .setTop = true,
     .targetAlive = false,
     .insertAfter = "-1",
     .box = R"(MsgBox("设置失败！",48,"置顶"))",
     .topmostAfter = false},
    {.name = "release topmost",
     .setTop = false,
     .targetAlive = true,
     .insertAfter = "-2",
     .box = R"(MsgBox("设置成功！",64,"置顶"))",
     .topmostAfter = false},
    {.name = "release a closed window",
     .setTop = false,
     .targetAlive = false,
     .insertAfter = "-2",
     .box = R"(MsgBox("设置失败！",48,"置顶"))",
     .topmostAfter = false},
};

class TopmostCommandTest : public TopmostTest, public ::testing::WithParamInterface<TopmostCase> {};

TEST_P(TopmostCommandTest, CallsSetWindowPosShowsTheResultThenRunsACycle) {
  const TopmostCase& c = GetParam();
  StartFrm& frm = StartedForm();
  // A release on a live window needs a topmost window to undo; ClearCalls drops this preparatory
  // call so CallsAre sees only the click's calls.
  if (c.setTop == false && c.targetAlive) {
    platform::SetWindowPos(target_, platform::kHwndTopmost, 0, 0, 0, 0, 3);
    sim::ClearCalls();
  }
  if (!c.targetAlive) {
    sim::RemoveWindow(target_);
  }
  // Closed-window cases still hand the removed handle to the command, which is expected to produce
  // the failure box.
  MainModule::TargetHwnd = target_;

  if (c.setTop) {
    frm.cmdSetTop_Click();
  } else {
    frm.cmdCancel_Click();
  }

  const std::string other = std::to_string(underCursor_);
  EXPECT_TRUE(CallsAre({
      "SetWindowPos(" + std::to_string(target_) + "," + c.insertAfter + ",0,0,0,0,3)",
      c.box,
      "GetCursorPos()",
      "WindowFromPoint(10,710)",
      "GetParent(" + other + ")",
      "GetWindowTextA(" + other + ",511)",
      "imgState.Cls",
      "imgState.Print",
  }));
  EXPECT_EQ(MainModule::TargetHwnd, underCursor_);
  // A removed window is not looked up.
  if (c.targetAlive) {
    EXPECT_EQ(sim::Find(target_)->topmost, c.topmostAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, TopmostCommandTest, ::testing::ValuesIn(kTopmostCases),
                         NameOfCase());

// TargetHwnd is still 0 before any cycle has sampled a window, so the first click targets handle
// 0.
TEST_F(TopmostTest, HandleZeroBeforeAnySampleFails) {
  StartFrm& frm = StartedForm();

  frm.cmdSetTop_Click();

  // Guards the two indexed reads below.
  ASSERT_GE(sim::Calls().size(), 2u);
  EXPECT_EQ(sim::Calls()[0], "SetWindowPos(0,-1,0,0,0,0,3)");
  EXPECT_EQ(sim::Calls()[1], R"(MsgBox("设置失败！",48,"置顶"))");
  EXPECT_EQ(MainModule::TargetHwnd, underCursor_);
  // Only the first six characters of the state text are compared, the confirmed-hotkey part.
  EXPECT_EQ(frm.form().Text(StartFrm::imgState).substr(0, 6), u"确认热键:无");
}

}  // namespace
