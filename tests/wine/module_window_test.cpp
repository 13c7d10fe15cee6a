// The program's window as the Windows backend builds it, read back in-process where only the
// window's own process can look: the fonts its controls were given, the colour a label is
// drawn in, the key box's tool tip, a label sized to its caption, and the status panel
// drawing a report line wider than itself.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/start_frm.h"
#include "module_fixture.h"
#include "probe/main_module.h"
#include "support/cursor.h"
#include "support/helper.h"
#include "support/pixels.h"
#include "support/text.h"
#include "support/wait.h"
#include "support/window_text.h"

namespace moduletest {
namespace {

using testsupport::Pixels;
using testsupport::Utf8;

// Where nothing of a control was drawn in a printed snapshot.
constexpr COLORREF kUnpainted = RGB(255, 0, 255);

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  const auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (handle == nullptr || GetObjectW(handle, sizeof font, &font) != sizeof font) {
    ADD_FAILURE() << "no font to read from control " << GetDlgCtrlID(control);
  }
  return font;
}

BOOL CALLBACK CollectToolTips(HWND window, LPARAM param) {
  if (testsupport::ClassOf(window) == "tooltips_class32") {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  }
  return TRUE;
}

class WindowTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    StartFrm::Instance().form().Show();
    UpdateWindow(form());
  }
  static HWND form() { return Hwnd(StartFrm::Instance().hWnd()); }
  static HWND Control(StartFrm::Control control) {
    return Hwnd(StartFrm::Instance().form().ControlHandle(control));
  }
};

// At 96 DPI, as the harness's prefix has it.
TEST_F(WindowTest, ButtonsHaveTheirOwnFontAndEveryOtherControlTheDefault) {
  struct Expected {
    const char* face;
    LONG height;  // pixels: points at 96 DPI, as a character height
    BYTE charset;
    LONG weight;
  };
  const Expected large = {.face = "隶书", .height = -32, .charset = 134, .weight = 400};
  const Expected standard = {.face = "宋体", .height = -12, .charset = 134, .weight = 400};
  const StartFrm::Control controls[] = {
      StartFrm::Frame2,   StartFrm::Check1_0,   StartFrm::Check1_1, StartFrm::Check1_2,
      StartFrm::Label1,   StartFrm::txtMainKey, StartFrm::Command1, StartFrm::Label2,
      StartFrm::Frame1,   StartFrm::imgState,   StartFrm::Frame3,   StartFrm::cmdSetTop,
      StartFrm::cmdCancel};
  for (const StartFrm::Control control : controls) {
    const bool isLarge = control == StartFrm::cmdSetTop || control == StartFrm::cmdCancel;
    const Expected& want = isLarge ? large : standard;
    SCOPED_TRACE(StartFrm::Layout()[control].name);
    const LOGFONTW font = FontOf(Control(control));
    EXPECT_EQ(Utf8(font.lfFaceName), want.face);
    EXPECT_EQ(font.lfHeight, want.height);
    EXPECT_EQ(font.lfCharSet, want.charset);
    EXPECT_EQ(font.lfWeight, want.weight);
  }
}

// The help label is drawn in the highlight colour, its neighbour in the ordinary text colour.
TEST_F(WindowTest, HelpLabelIsDrawnInTheHighlightColour) {
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  ASSERT_NE(highlight, GetSysColor(COLOR_BTNTEXT));
  const Pixels help = Pixels::PrintedClient(Control(StartFrm::Label2), kUnpainted);
  ASSERT_TRUE(help.valid());
  EXPECT_GT(help.Count(highlight), 0) << "no pixel of the help label is in the highlight colour";
  const Pixels label = Pixels::PrintedClient(Control(StartFrm::Label1), kUnpainted);
  ASSERT_TRUE(label.valid());
  EXPECT_EQ(label.Count(highlight), 0) << "Label1 is drawn in the highlight colour too";
  EXPECT_GT(label.Count(GetSysColor(COLOR_BTNTEXT)), 0) << "Label1 is not drawn in text colour";
}

TEST_F(WindowTest, KeyBoxHasItsToolTip) {
  const HWND keyBox = Control(StartFrm::txtMainKey);
  std::vector<HWND> tips;
  EnumThreadWindows(GetCurrentThreadId(), CollectToolTips, reinterpret_cast<LPARAM>(&tips));
  ASSERT_FALSE(tips.empty()) << "the window has no tool tip control";
  std::vector<std::string> found;
  for (const HWND tip : tips) {
    const auto count = static_cast<UINT>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
    for (UINT i = 0; i < count; ++i) {
      wchar_t text[256] = {};
      TTTOOLINFOW tool{};
      tool.cbSize = TTTOOLINFOW_V2_SIZE;
      tool.lpszText = text;
      if (SendMessageW(tip, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool)) &&
          reinterpret_cast<HWND>(tool.uId) == keyBox) {
        found.push_back(Utf8(text));
      }
    }
  }
  ASSERT_EQ(found.size(), 1u) << "tools for the key box";
  EXPECT_EQ(found[0], "当本文本框焦点存在的时候，这个值会被按照用户按键自动填写");
}

// Label1 is as wide and as high as its caption in its own font: nothing cut, nothing to spare.
TEST_F(WindowTest, Label1IsSizedToItsCaption) {
  const HWND label = Control(StartFrm::Label1);
  const std::wstring caption = testsupport::Wide(testsupport::TextOf(label));
  ASSERT_EQ(Utf8(caption), "主键(ASCII):");
  const HDC dc = GetDC(label);
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE text{};
  GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
  SelectObject(dc, previous);
  ReleaseDC(label, dc);
  RECT rect{};
  GetWindowRect(label, &rect);
  EXPECT_EQ(rect.right - rect.left, text.cx) << "width";
  EXPECT_EQ(rect.bottom - rect.top, text.cy) << "height";
}

// A title wider than the panel runs out of it on its own line: the lines below stay where
// they are, as for a short title, and the long line reaches the right edge.
TEST_F(WindowTest, ReportLineWiderThanThePanelIsClippedNotWrapped) {
  StartFrm& frm = StartFrm::Instance();
  const HWND panel = Control(StartFrm::imgState);
  testsupport::TestWindow target({L"短", {20, 20, 320, 200}});
  ASSERT_NE(target.hwnd(), nullptr);
  testsupport::CursorOnto(target.hwnd());

  const auto draw = [&](const std::wstring& title) {
    SetWindowTextW(target.hwnd(), title.c_str());
    frm.Timer1_Timer();
    const std::string line = "当前鼠标指定:" + Utf8(title);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return testsupport::SplitLines(testsupport::TextOf(panel)).at(2) == line; }));
    RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  };
  draw(L"短");
  const Pixels shortTitle = Pixels::OfClient(panel);
  draw(L"很长的标题" + std::wstring(200, L'长'));
  const Pixels longTitle = Pixels::OfClient(panel);
  ASSERT_TRUE(shortTitle.valid() && longTitle.valid());

  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The rows of text: five runs of rows with ink in the short report; the third is the title.
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < shortTitle.height(); ++y) {
    if (shortTitle.RowHasInk(y, face)) {
      if (runs.empty() || runs.back().second != y) {
        runs.push_back({y, y + 1});
      } else {
        runs.back().second = y + 1;
      }
    }
  }
  ASSERT_GE(runs.size(), 4u) << "the short report does not show its lines";
  // From the first row of the fourth line down, a wrapped title would push the lines down.
  for (int y = runs[3].first; y < shortTitle.height(); ++y) {
    ASSERT_TRUE(longTitle.SameRow(shortTitle, y))
        << "row " << y << " of the lines below the title differs: the long title wrapped";
  }
  bool reachesTheEdge = false;
  for (int y = runs[2].first; y < runs[2].second; ++y) {
    reachesTheEdge = reachesTheEdge || longTitle.At(longTitle.width() - 1, y) != face ||
                     longTitle.At(longTitle.width() - 2, y) != face;
  }
  EXPECT_TRUE(reachesTheEdge) << "the long title stops short of the panel's edge";
}

}  // namespace
}  // namespace moduletest
