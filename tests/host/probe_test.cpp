/*
 * Checks MainModule::ProbeCursorWindow, which reads the cursor, finds the window under it and
 * records TargetHwnd, TargetIsTopLevel, TargetTitle and CursorPos, together with the sampling
 * timer that runs it. ProbeTest's SetUp places four windows on the simulated desktop: a top-level
 * window with a code-page-936 title, a child inside it, an untitled window and a window at
 * negative coordinates. Each branch case first seeds the globals with earlier values, so anything
 * a branch leaves unchanged shows up as those values. Further tests cover titles longer than the
 * read buffer, ToggleSampling, and one sample per 10 ms while sampling is on.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "sim_test.h"

namespace {

// "悬停测试窗口" in code page 936.
const std::string kChineseTitleGbk = "\xD0\xFC\xCD\xA3\xB2\xE2\xCA\xD4\xB4\xB0\xBF\xDA";

struct ProbeCase {
  const char* name;
  bool cursorFails;
  platform::Point cursor;
  std::vector<std::string> calls;  // {H} stands for the window expected under the cursor
  // Named turns this into a handle; "none" and any other unknown name give 0.
  const char* expectedWindow;      // "chinese", "child", "untitled", "left", "none", "earlier"
  platform::Bool16 topLevel;
  std::u16string title;
};

class ProbeTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // The child's rectangle lies inside the Chinese window's, so (160,160) finds the child and
    // (120,120) finds its parent; the "Left" window spans negative coordinates.
    chinese_ = sim::AddWindow({100, 100, 400, 300}, 0, kChineseTitleGbk);
    child_ = sim::AddWindow({150, 150, 250, 200}, chinese_, "OK");
    untitled_ = sim::AddWindow({500, 100, 700, 300}, 0, "");
    left_ = sim::AddWindow({-400, -200, -10, 100}, 0, "Left");
  }

  platform::WindowHandle Named(const std::string& which) const {
    if (which == "chinese") return chinese_;
    if (which == "child") return child_;
    if (which == "untitled") return untitled_;
    if (which == "left") return left_;
    if (which == "earlier") return kEarlierHwnd;
    return 0;
  }

  // The handle seeded as TargetHwnd before each case, so expecting "earlier" means the probe left
  // TargetHwnd untouched.
  static constexpr platform::WindowHandle kEarlierHwnd = 4242;
  platform::WindowHandle chinese_ = 0, child_ = 0, untitled_ = 0, left_ = 0;
};

TEST_F(ProbeTest, EachBranchMakesItsCallsAndLeavesItsState) {
  // The branches: a failed cursor read stops after GetCursorPos; no window gives handle 0 and an
  // empty title; a child stops after GetParent and keeps the old title; a top-level window has its
  // text read with a 511 buffer.
  const ProbeCase cases[] = {
      {.name = "cursor unreadable",
       .cursorFails = true,
       .cursor = {120, 120},
       .calls = {"GetCursorPos()"},
       .expectedWindow = "earlier",
       .topLevel = platform::kTrue,
       .title = u"早先的标题"},
      {.name = "nothing under the cursor",
       .cursorFails = false,
       .cursor = {900, 700},
       .calls = {"GetCursorPos()", "WindowFromPoint(900,700)", "GetParent(0)",
                 "GetWindowTextA(0,511)"},
       .expectedWindow = "none",
       .topLevel = platform::kTrue,
       .title = u""},
      {.name = "child keeps the earlier title",
       .cursorFails = false,
       .cursor = {160, 160},
       .calls = {"GetCursorPos()", "WindowFromPoint(160,160)", "GetParent({H})"},
       .expectedWindow = "child",
       .topLevel = platform::kFalse,
       .title = u"早先的标题"},
      {.name = "top-level window with a Chinese title",
       .cursorFails = false,
       .cursor = {120, 120},
       .calls = {"GetCursorPos()", "WindowFromPoint(120,120)", "GetParent({H})",
                 "GetWindowTextA({H},511)"},
       .expectedWindow = "chinese",
       .topLevel = platform::kTrue,
       .title = u"悬停测试窗口"},
      {.name = "empty title replaces the earlier one",
       .cursorFails = false,
       .cursor = {600, 200},
       .calls = {"GetCursorPos()", "WindowFromPoint(600,200)", "GetParent({H})",
                 "GetWindowTextA({H},511)"},
       .expectedWindow = "untitled",
       .topLevel = platform::kTrue,
       .title = u""},
      {.name = "negative coordinates go through unchanged",
       .cursorFails = false,
       .cursor = {-50, -20},
       .calls = {"GetCursorPos()", "WindowFromPoint(-50,-20)", "GetParent({H})",
                 "GetWindowTextA({H},511)"},
       .expectedWindow = "left",
       .topLevel = platform::kTrue,
       .title = u"Left"},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The earlier values that the stopping branches must leave in place.
    MainModule::TargetHwnd = kEarlierHwnd;
    MainModule::TargetTitle = u"早先的标题";
    MainModule::TargetIsTopLevel = platform::kTrue;
    MainModule::CursorPos = {1, 2};
    sim::SetCursorFails(c.cursorFails);
    sim::SetCursor(c.cursor);
    sim::ClearCalls();

    MainModule::ProbeCursorWindow();

    const platform::WindowHandle expected = Named(c.expectedWindow);
    EXPECT_TRUE(CallsAre(WithHandle(c.calls, expected)));
    EXPECT_EQ(MainModule::TargetHwnd, expected);
    EXPECT_EQ(MainModule::TargetIsTopLevel, c.topLevel);
    EXPECT_EQ(MainModule::TargetTitle, c.title);
    // On a failed cursor read CursorPos keeps the seeded {1, 2}; otherwise it takes the cursor
    // unchanged, negative values included.
    const platform::Point position = c.cursorFails ? platform::Point{1, 2} : c.cursor;
    EXPECT_EQ(MainModule::CursorPos.x, position.x);
    EXPECT_EQ(MainModule::CursorPos.y, position.y);
  }
}

// `count` times the two bytes of "测" in code page 936, after `lead`.
std::string Repeated(const std::string& lead, int count) {
  // Each repetition adds two bytes, so Repeated("", 300) is 600 bytes.
  std::string title = lead;
  for (int i = 0; i < count; ++i) {
    title += "\xB2\xE2";
  }
  return title;
}

struct LongTitleCase {
  const char* name;
  std::string title;
  std::u16string shown;
};

TEST_F(ProbeTest, LongTitlesKeepTheirFirst510BytesAndNoHalfCharacter) {
  // In the first case 600 bytes are cut to 510, which is 255 whole two-byte characters. In the
  // second case the 1 + 508 bytes of whole characters are followed by a lone lead byte, which is
  // dropped rather than shown.
  const LongTitleCase cases[] = {
      {.name = "600 bytes", .title = Repeated("", 300), .shown = std::u16string(255, u'测')},
      // 510 bytes: "a", 254 whole characters and the lead byte of the next.
      {.name = "a character split by the cut",
       .title = Repeated("a", 300).substr(0, 510),
       .shown = u"a" + std::u16string(254, u'测')},
  };
  for (const LongTitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The desktop is reset so the one window added here is the only one under (10,410), which lies
    // inside its rectangle {0,400,50,450}.
    sim::Reset();
    const platform::WindowHandle window = sim::AddWindow({0, 400, 50, 450}, 0, c.title);
    sim::SetCursor({10, 410});

    MainModule::ProbeCursorWindow();

    EXPECT_EQ(MainModule::TargetHwnd, window);
    EXPECT_EQ(MainModule::TargetTitle, c.shown);
  }
}

TEST_F(ProbeTest, ToggleSamplingFlipsTheTimerAndRunsNoCycle) {
  StartFrm& frm = StartedForm();

  MainModule::ToggleSampling();
  EXPECT_EQ(frm.Timer1Enabled(), platform::kTrue);
  MainModule::ToggleSampling();
  EXPECT_EQ(frm.Timer1Enabled(), platform::kFalse);
  MainModule::ToggleSampling();
  EXPECT_EQ(frm.Timer1Enabled(), platform::kTrue);

  EXPECT_TRUE(CallsAre({"Timer1.Enabled=-1", "Timer1.Enabled=0", "Timer1.Enabled=-1"}));
  // imgState stays empty because toggling runs no probe-and-print cycle.
  EXPECT_EQ(frm.form().Text(StartFrm::imgState), u"");
}

TEST_F(ProbeTest, SamplingTakesASampleEvery10MsAndNoneWhileOff) {
  StartFrm& frm = StartedForm();
  sim::SetCursor({10, 410});
  // Counts the GetCursorPos calls, since each sample starts with one.
  const auto samples = [] {
    return std::count(sim::Calls().begin(), sim::Calls().end(), "GetCursorPos()");
  };

  sim::Elapse(frm.form(), 100);
  EXPECT_EQ(samples(), 0) << "sampling is off at start";

  MainModule::ToggleSampling();
  // Nothing is sampled after 9 ms; the 10th millisecond brings the first sample, and after 1005 ms
  // in total there are 100 samples, one per full 10 ms.
  sim::Elapse(frm.form(), 9);
  EXPECT_EQ(samples(), 0) << "the first sample comes one interval after the start";
  sim::Elapse(frm.form(), 1);
  EXPECT_EQ(samples(), 1);
  sim::Elapse(frm.form(), 995);
  EXPECT_EQ(samples(), 100);

  MainModule::ToggleSampling();
  // A further second with sampling off adds no samples.
  sim::Elapse(frm.form(), 1000);
  EXPECT_EQ(samples(), 100) << "no sample once sampling is off again";
}

}  // namespace
