// The cursor probe and the sampling cycle against real windows: windows of this process and of
// another one, Chinese titles read back through the ANSI code page 936, child windows, long and
// empty titles, and the report that one cycle leaves in the status panel.
#include <string>
#include <vector>

#include "app/start_frm.h"
#include "module_fixture.h"
#include "probe/main_module.h"
#include "support/cursor.h"
#include "support/helper.h"
#include "support/text.h"
#include "support/wait.h"

namespace moduletest {
namespace {

using testsupport::CursorOnto;
using testsupport::CursorOntoTitleBar;
using testsupport::Helper;
using testsupport::TestWindow;
using testsupport::U16;
using testsupport::Utf8;

// The probe state as the program starts, taken before any test (or fixture) touches it: the
// variables are constant-initialised, so they hold these values before this runs.
struct ProbeStateAtStart {
  std::u16string confirmedHotKey = MainModule::ConfirmedHotKey;
  platform::WindowHandle targetHwnd = MainModule::TargetHwnd;
  std::u16string targetTitle = MainModule::TargetTitle;
  platform::Bool16 targetIsTopLevel = MainModule::TargetIsTopLevel;
  platform::Point cursorPos = MainModule::CursorPos;
};
const ProbeStateAtStart kAtStart;

TEST(ProbeStateAtStart, IsEmptyUntilTheWindowLoads) {
  EXPECT_EQ(Utf8(kAtStart.confirmedHotKey), "") << "ConfirmedHotKey";
  EXPECT_EQ(kAtStart.targetHwnd, 0) << "TargetHwnd";
  EXPECT_EQ(Utf8(kAtStart.targetTitle), "") << "TargetTitle";
  EXPECT_EQ(kAtStart.targetIsTopLevel, platform::kFalse) << "TargetIsTopLevel";
  EXPECT_EQ(kAtStart.cursorPos.x, 0) << "CursorPos.x";
  EXPECT_EQ(kAtStart.cursorPos.y, 0) << "CursorPos.y";
}

constexpr wchar_t kTitle[] = L"悬停测试窗口";
// Full-width brackets: two more double-byte characters of code page 936.
constexpr wchar_t kOtherProcessTitle[] = L"悬停测试窗口（另一进程）";

// Places that keep clear of each other and of the program's window in the middle.
constexpr RECT kLeftTop = {20, 20, 320, 200};
constexpr RECT kRightTop = {680, 20, 980, 200};
constexpr RECT kHelperPlace = {20, 540, 320, 720};
constexpr RECT kLongTitleHelperPlace = {680, 540, 980, 720};

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// What one probe left in the state; compared field by field so that a failure names each.
struct Sample {
  platform::WindowHandle hwnd;
  platform::Bool16 topLevel;
  std::u16string title;
};

void ExpectProbeGives(const Sample& want) {
  MainModule::ProbeCursorWindow();
  EXPECT_EQ(MainModule::TargetHwnd, want.hwnd) << "TargetHwnd";
  EXPECT_EQ(MainModule::TargetIsTopLevel, want.topLevel) << "TargetIsTopLevel";
  EXPECT_EQ(Utf8(MainModule::TargetTitle), Utf8(want.title))
      << "TargetTitle (" << MainModule::TargetTitle.size() << " UTF-16 units, expected "
      << want.title.size() << ")";
}

class ProbeTest : public ModuleTest {};

TEST_F(ProbeTest, SamplesWhateverWindowIsUnderTheCursor) {
  StartFrm& frm = StartFrm::Instance();
  frm.form().Show();
  const HWND form = Hwnd(frm.hWnd());
  const HWND formButton = Hwnd(frm.form().ControlHandle(StartFrm::cmdSetTop));
  const std::wstring formCaption = WindowText(form);

  TestWindow own({kTitle, kLeftTop, true});
  TestWindow untitled({L"", kRightTop});
  ASSERT_TRUE(own.hwnd() && own.button() && untitled.hwnd());
  Helper other;
  ASSERT_TRUE(other.Start({kOtherProcessTitle, kHelperPlace, true}));
  const HWND otherWindow = other.window();
  const HWND otherButton = other.button();
  ASSERT_TRUE(otherWindow && otherButton) << "the helper's window or button is not visible here";

  struct Step {
    const char* where;
    HWND window;
    bool topLevel;
    std::u16string title;     // what TargetTitle holds afterwards
    bool onTitleBar = false;  // else the middle of the client area
  };
  // In this order: a child before any window without a parent keeps the initial empty title,
  // and every child keeps the title of the window sampled before it.
  const Step steps[] = {
      {"a button of this process, first", own.button(), false, u""},
      {"a window of this process with a Chinese title", own.hwnd(), true, U16(kTitle)},
      {"its button", own.button(), false, U16(kTitle)},
      {"a window of another process", otherWindow, true, U16(kOtherProcessTitle)},
      {"the other process's button", otherButton, false, U16(kOtherProcessTitle)},
      {"a window with an empty title", untitled.hwnd(), true, u""},
      {"the program's own title bar", form, true, U16(formCaption), true},
      {"the program's own button, inside a frame", formButton, false, U16(formCaption)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.where);
    const POINT at = step.onTitleBar ? CursorOntoTitleBar(step.window) : CursorOnto(step.window);
    ASSERT_EQ(WindowFromPoint(at), step.window) << "the window is not on top at the cursor";
    ExpectProbeGives(
        {Handle32(step.window), step.topLevel ? platform::kTrue : platform::kFalse, step.title});
    EXPECT_EQ(MainModule::CursorPos.x, at.x);
    EXPECT_EQ(MainModule::CursorPos.y, at.y);
  }
}

struct LongTitle {
  const char* name;
  std::wstring title;
  std::wstring expected;
  bool splitsACharacter;  // byte 510 falls inside a double-byte character
};

std::vector<LongTitle> LongTitles() {
  const std::wstring han300(300, L'汉');
  return {
      {"600 Latin letters", std::wstring(600, L'x'), std::wstring(510, L'x'), false},
      {"300 Chinese characters (600 bytes)", han300, std::wstring(255, L'汉'), false},
      {"exactly 510 bytes", std::wstring(255, L'汉'), std::wstring(255, L'汉'), false},
      // A character that does not fit whole is left out.
      {"a letter and 300 Chinese characters", L"a" + han300, L"a" + std::wstring(254, L'汉'), true},
      {"511 bytes", L"a" + std::wstring(255, L'汉'), L"a" + std::wstring(254, L'汉'), true},
  };
}

void ExpectLongTitleOfAnotherProcess(const LongTitle& c) {
  SCOPED_TRACE(std::string(c.name) + ", in another process");
  Helper other;
  ASSERT_TRUE(other.Start({c.title, kLongTitleHelperPlace}));
  const HWND window = other.window();
  CursorOnto(window);
  ExpectProbeGives({Handle32(window), platform::kTrue, U16(c.expected)});
}

TEST_F(ProbeTest, LongTitleIsCutToWhatFitsIn510Bytes) {
  for (const LongTitle& c : LongTitles()) {
    SCOPED_TRACE(c.name);
    TestWindow window({c.title, kRightTop});
    ASSERT_TRUE(window.hwnd());
    CursorOnto(window.hwnd());
    ExpectProbeGives({Handle32(window.hwnd()), platform::kTrue, U16(c.expected)});
  }
  // The system reads another process's title without asking that process.
  for (const LongTitle& c : LongTitles()) {
    if (!c.splitsACharacter) {
      ExpectLongTitleOfAnotherProcess(c);
    }
  }
}

// Under Wine, GetWindowTextA on another process's window keeps the first byte of a character
// cut at byte 510; the decoding must leave that byte out rather than show it as a "?".
TEST_F(ProbeTest, LongTitleOfAnotherProcessLeavesOutASplitCharacter) {
  for (const LongTitle& c : LongTitles()) {
    if (c.splitsACharacter) {
      ExpectLongTitleOfAnotherProcess(c);
    }
  }
}

TEST_F(ProbeTest, SamplingCycleWritesTheReportIntoThePanel) {
  StartFrm& frm = StartFrm::Instance();
  frm.form().Show();
  const HWND panel = Hwnd(frm.form().ControlHandle(StartFrm::imgState));
  TestWindow own({kTitle, kLeftTop, true});
  ASSERT_TRUE(own.hwnd() && own.button());

  struct Case {
    const char* name;
    HWND under;
    std::wstring title;
    const wchar_t* topLevel;
  };
  const Case cases[] = {
      {"over a window", own.hwnd(), kTitle, L"True"},
      {"over its button", own.button(), kTitle, L"False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const POINT at = CursorOnto(c.under);
    frm.Timer1_Timer();
    const std::wstring expected =
        std::wstring(L"确认热键:无\r\n当前鼠标位置:  X:") + std::to_wstring(at.x) + L"   Y:" +
        std::to_wstring(at.y) + L"\r\n当前鼠标指定:" + c.title + L"\r\n其句柄为:" +
        std::to_wstring(Handle32(c.under)) + L"\r\n是否为窗口:" + c.topLevel;
    EXPECT_EQ(Utf8(WindowText(panel)), Utf8(expected));
  }
}

}  // namespace
}  // namespace moduletest
