// The program's window as the system shows it after start-up: the place, class and caption of
// every control at 96 DPI, the frame and its position on the screen, the keyboard focus and the
// tab order, the help box, and closing with Alt+F4. Each test starts Hovlark.exe afresh.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "app/start_frm.h"
#include "expected_layout.h"
#include "support/input.h"
#include "support/message_box.h"
#include "support/program.h"
#include "support/window_text.h"

namespace programtest {
namespace {

using namespace testsupport;

constexpr int kAnyButton = -1;

// Where the layout puts `id` at 96 DPI, in its parent's client area (tests/common/layout.py).
Place PlaceAt96(StartFrm::Control id) {
  for (const expected_layout::Control& c : expected_layout::kControlsAt96) {
    if (c.id == id) {
      return {c.place.left, c.place.top, c.place.width, c.place.height};
    }
  }
  ADD_FAILURE() << "control " << ControlId(id) << " is not in the layout table";
  return {};
}

struct ControlCase {
  StartFrm::Control id;
  std::optional<StartFrm::Control> frame = std::nullopt;  // none: on the window itself
  const char* windowClass;
  int buttonType = kAnyButton;  // BS_... for buttons
  const char* caption;
};

const ControlCase kControls[] = {
    {.id = StartFrm::Frame2, .windowClass = "HovlarkFrame", .caption = "“确认”热键"},
    {.id = StartFrm::Check1_0,
     .frame = StartFrm::Frame2,
     .windowClass = "Button",
     .buttonType = BS_AUTOCHECKBOX,
     .caption = "Ctrl"},
    {.id = StartFrm::Check1_1,
     .frame = StartFrm::Frame2,
     .windowClass = "Button",
     .buttonType = BS_AUTOCHECKBOX,
     .caption = "Alt"},
    {.id = StartFrm::Check1_2,
     .frame = StartFrm::Frame2,
     .windowClass = "Button",
     .buttonType = BS_AUTOCHECKBOX,
     .caption = "Shift"},
    {.id = StartFrm::Label1,
     .frame = StartFrm::Frame2,
     .windowClass = "Static",
     .caption = "主键(ASCII):"},
    {.id = StartFrm::txtMainKey, .frame = StartFrm::Frame2, .windowClass = "Edit", .caption = ""},
    {.id = StartFrm::Command1,
     .frame = StartFrm::Frame2,
     .windowClass = "Button",
     .buttonType = BS_PUSHBUTTON,
     .caption = "确定"},
    {.id = StartFrm::Label2, .frame = StartFrm::Frame2, .windowClass = "Static", .caption = "帮助"},
    {.id = StartFrm::Frame1, .windowClass = "HovlarkFrame", .caption = "状态"},
    {.id = StartFrm::imgState,
     .frame = StartFrm::Frame1,
     .windowClass = "HovlarkPictureBox",
     .caption = ""},
    {.id = StartFrm::Frame3,
     .windowClass = "HovlarkFrame",
     .caption = "如果句柄已经获得，根据句柄信息，您可以使其"},
    {.id = StartFrm::cmdSetTop,
     .frame = StartFrm::Frame3,
     .windowClass = "Button",
     .buttonType = BS_PUSHBUTTON,
     .caption = "置顶"},
    {.id = StartFrm::cmdCancel,
     .frame = StartFrm::Frame3,
     .windowClass = "Button",
     .buttonType = BS_PUSHBUTTON,
     .caption = "取消"},
};

// Where Tab takes the focus, starting from the panel.
const StartFrm::Control kTabOrder[] = {
    StartFrm::imgState,   StartFrm::Check1_0, StartFrm::Check1_1,  StartFrm::Check1_2,
    StartFrm::txtMainKey, StartFrm::Command1, StartFrm::cmdSetTop, StartFrm::cmdCancel};

constexpr char kHelpText[] =
    "本程序设置/取消置顶窗体时需要用户用鼠标指引，并按下这里填写的热键！\r\n\r\n"
    "设置好热键之后，按下设置的热键就可以开始/停止捕捉鼠标信息";

class HovlarkWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(program.Start()); }

  HWND Control(StartFrm::Control id) const { return program.Control(id); }

  // Nothing the user did has changed the key box, the modifier boxes or the blank panel.
  void ExpectUntouched() const {
    EXPECT_EQ(program.KeyBox(), KeyBoxState{});
    EXPECT_EQ(TextOf(Control(StartFrm::imgState)), "");
  }

  Program program;
};

TEST_F(HovlarkWindow, ControlsStandWhereTheLayoutPutsThemAt96Dpi) {
  const HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, 96) << "the expected pixels are those of 96 DPI";

  RECT client;
  ASSERT_TRUE(GetClientRect(program.form(), &client));
  const expected_layout::Rect want = expected_layout::kClientAt96;
  EXPECT_EQ(PlaceOf(client), (Place{want.left, want.top, want.width, want.height}));
  EXPECT_EQ(TextOf(program.form()), "Hovlark --hovlark.example");

  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(testing::Message() << "control " << ControlId(c.id) << " \"" << c.caption << "\"");
    const HWND control = Control(c.id);
    ASSERT_NE(control, nullptr);
    const HWND parent = c.frame ? Control(*c.frame) : program.form();
    EXPECT_EQ(GetParent(control), parent) << "its parent is " << Describe(GetParent(control));
    EXPECT_EQ(ClassOf(control), c.windowClass);
    if (c.buttonType != kAnyButton) {
      EXPECT_EQ(GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK, c.buttonType);
    }
    EXPECT_EQ(TextOf(control), c.caption);
    Place place = PlaceOf(RectInParent(control));
    const Place expected = PlaceAt96(c.id);
    if (expected.width == expected_layout::kOwnSize) {
      place.width = place.height = expected_layout::kOwnSize;  // only the place is checked here
    }
    EXPECT_EQ(place, expected);
    EXPECT_TRUE(IsWindowVisible(control));
  }
}

// Where two controls of a frame overlap, the later one in the layout is in front: the mouse
// finds it at every pixel the two share.
TEST_F(HovlarkWindow, WhereControlsOverlapTheLaterOneIsHit) {
  struct Overlap {
    StartFrm::Control earlier, later;
  };
  const Overlap overlaps[] = {
      {.earlier = StartFrm::Check1_1, .later = StartFrm::Check1_2},
      {.earlier = StartFrm::txtMainKey, .later = StartFrm::Command1},
  };
  for (const Overlap& o : overlaps) {
    SCOPED_TRACE(testing::Message()
                 << "controls " << ControlId(o.earlier) << " and " << ControlId(o.later));
    RECT earlier, later, shared;
    ASSERT_TRUE(GetWindowRect(Control(o.earlier), &earlier));
    ASSERT_TRUE(GetWindowRect(Control(o.later), &later));
    ASSERT_TRUE(IntersectRect(&shared, &earlier, &later)) << "the two do not overlap";
    for (int y = shared.top; y < shared.bottom; ++y) {
      for (int x = shared.left; x < shared.right; ++x) {
        const HWND hit = WindowFromPoint({x, y});
        ASSERT_EQ(hit, Control(o.later))
            << "at (" << x << ", " << y << ") the mouse finds " << Describe(hit);
      }
    }
  }
}

TEST_F(HovlarkWindow, HasAFixedFrameWithoutMinimiseOrMaximiseAndIsCentred) {
  const HWND form = program.form();
  const LONG_PTR style = GetWindowLongPtrW(form, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(style & WS_SYSMENU, WS_SYSMENU);
  EXPECT_EQ(style & WS_MINIMIZEBOX, 0);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  EXPECT_EQ(style & WS_THICKFRAME, 0);

  // What the mouse finds: a close box but no minimise or maximise button on the title bar,
  // and nowhere on the edge a handle to size the window with.
  RECT window;
  POINT client = {0, 0};
  ASSERT_TRUE(GetWindowRect(form, &window));
  ASSERT_TRUE(ClientToScreen(form, &client));
  std::set<LRESULT> titleBar;
  for (int x = window.left; x < window.right; ++x) {
    titleBar.insert(HitTest(program.form(), {x, (window.top + client.y) / 2}));
  }
  EXPECT_TRUE(titleBar.count(HTCAPTION));
  EXPECT_TRUE(titleBar.count(HTCLOSE));
  EXPECT_FALSE(titleBar.count(HTMINBUTTON));
  EXPECT_FALSE(titleBar.count(HTMAXBUTTON));
  std::set<LRESULT> edge;
  for (int x = window.left; x < window.right; ++x) {
    edge.insert(HitTest(program.form(), {x, window.top}));
    edge.insert(HitTest(program.form(), {x, window.bottom - 1}));
  }
  for (int y = window.top; y < window.bottom; ++y) {
    edge.insert(HitTest(program.form(), {window.left, y}));
    edge.insert(HitTest(program.form(), {window.right - 1, y}));
  }
  for (const LRESULT hit : edge) {
    EXPECT_TRUE(hit != HTSIZE && (hit < HTSIZEFIRST || hit > HTSIZELAST))
        << "the edge offers sizing (hit code " << hit << ")";
  }

  const int screenLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int screenTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const int leftGap = window.left - screenLeft;
  const int rightGap = screenLeft + screenWidth - window.right;
  const int topGap = window.top - screenTop;
  const int bottomGap = screenTop + screenHeight - window.bottom;
  // An odd leftover pixel may go to either side.
  EXPECT_LE(std::abs(leftGap - rightGap), 1)
      << "window " << PlaceOf(window) << " on a screen of " << screenWidth << "x" << screenHeight;
  EXPECT_LE(std::abs(topGap - bottomGap), 1)
      << "window " << PlaceOf(window) << " on a screen of " << screenWidth << "x" << screenHeight;
  EXPECT_GT(leftGap, 0);
  EXPECT_GT(topGap, 0);
}

TEST_F(HovlarkWindow, FocusStartsOnThePanelAndTabGoesRoundBothWays) {
  ASSERT_TRUE(program.WaitForFocus(StartFrm::imgState)) << "right after start-up";
  ASSERT_TRUE(program.BringToFront());
  ASSERT_TRUE(program.WaitForFocus(StartFrm::imgState)) << "once the window is in front";

  constexpr int kCount = static_cast<int>(std::size(kTabOrder));
  for (int i = 1; i <= kCount; ++i) {
    ASSERT_TRUE(PressChord({VK_TAB}));
    ASSERT_TRUE(program.WaitForFocus(kTabOrder[i % kCount])) << "after Tab number " << i;
  }
  {
    HeldKey shift(VK_SHIFT);
    ASSERT_TRUE(shift);
    for (int i = 1; i <= kCount; ++i) {
      ASSERT_TRUE(PressChord({VK_TAB}));
      ASSERT_TRUE(program.WaitForFocus(kTabOrder[(kCount - i) % kCount]))
          << "after Shift+Tab number " << i;
    }
  }
  // Tab only moves the focus: passing through the key box does not capture it. Each focus seen
  // after the key box shows that its Tab was handled before.
  ExpectUntouched();
}

struct KeyCase {
  const char* keys;
  std::initializer_list<WORD> chord;  // pressed in this order, released the other way
  KeyBoxState shown;
};

// Each row leaves the key box with a text other than the row before, so that waiting for the
// state of a row cannot stop at the one before.
const KeyCase kKeyCases[] = {
    // A key-down writes its key code and ticks the modifiers held.
    {"F5", {VK_F5}, {"116"}},
    {"Alt+X", {VK_MENU, 'X'}, {"88", BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED}},
    {"Ctrl+Shift+F5",
     {VK_CONTROL, VK_SHIFT, VK_F5},
     {"116", BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
    // Enter and Escape are keys like any other: no click of the confirm button, no closing.
    {"Enter", {VK_RETURN}, {"13"}},
    {"Escape", {VK_ESCAPE}, {"27"}},
    // A character follows its key-down: its code replaces the key code and unticks every box.
    {"A", {'A'}, {"97"}},
    {"Shift+A", {VK_SHIFT, 'A'}, {"65"}},
    {"Ctrl+Alt+Shift+Home",
     {VK_CONTROL, VK_MENU, VK_SHIFT, VK_HOME},
     {"36", BST_CHECKED, BST_CHECKED, BST_CHECKED}},
};

TEST_F(HovlarkWindow, KeysTypedIntoTheKeyBoxShowTheirNumbers) {
  ASSERT_TRUE(program.BringToFront());
  ASSERT_TRUE(ClickCentreOf(Control(StartFrm::txtMainKey)));
  ASSERT_TRUE(program.WaitForFocus(StartFrm::txtMainKey));
  for (const KeyCase& c : kKeyCases) {
    ASSERT_TRUE(PressChord(c.chord)) << c.keys;
    EXPECT_EQ(program.WaitForKeyBox(c.shown), c.shown) << "after " << c.keys;
  }
  // None of the keys did anything else: the window is still there with the focus in the key
  // box, and no command has run (a command would fill the panel).
  EXPECT_TRUE(program.process().Running());
  EXPECT_TRUE(program.WaitForFocus(StartFrm::txtMainKey));
  EXPECT_EQ(TextOf(Control(StartFrm::imgState)), "");
  EXPECT_EQ(FindTopLevel(program.process().id(), L"#32770"), nullptr) << "a message box is open";
}

TEST_F(HovlarkWindow, HelpLabelShowsTheHelpBoxAndEnterClosesIt) {
  ASSERT_TRUE(program.BringToFront());
  ASSERT_TRUE(ClickCentreOf(Control(StartFrm::Label2)));
  const MessageBoxView box = WaitForMessageBox(program.process().id());
  ASSERT_NE(box.window, nullptr) << "no message box after a click on the help label";
  EXPECT_EQ(ClassOf(box.window), "#32770");
  EXPECT_EQ(box.title, "热键设置");
  EXPECT_EQ(box.prompt, kHelpText);
  EXPECT_EQ(box.buttons.size(), 1u);
  EXPECT_EQ(box.owner, program.form()) << "owned by " << Describe(box.owner);

  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box.window; }))
      << "the foreground window is " << Describe(GetForegroundWindow());
  ASSERT_TRUE(PressChord({VK_RETURN}));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box.window); })) << "Enter did not close it";
  // Enter's key-up reaches the window after the box; a Tab moving the focus on from the panel
  // shows that it has been handled.
  ASSERT_TRUE(program.WaitForFocus(StartFrm::imgState)) << "the focus did not come back";
  ASSERT_TRUE(PressChord({VK_TAB}));
  ASSERT_TRUE(program.WaitForFocus(StartFrm::Check1_0));
  EXPECT_TRUE(program.process().Running());
  ExpectUntouched();
}

TEST_F(HovlarkWindow, AltF4EndsTheProgram) {
  ASSERT_TRUE(program.BringToFront());
  ASSERT_TRUE(program.WaitForFocus(StartFrm::imgState));
  ASSERT_TRUE(PressChord({VK_MENU, VK_F4}));
  EXPECT_EQ(program.process().WaitForExit(), 0u) << "STILL_ACTIVE is " << STILL_ACTIVE;
  EXPECT_FALSE(IsWindow(program.form()));
}

}  // namespace
}  // namespace programtest
