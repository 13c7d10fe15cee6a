// The program's window as the system shows it after start-up: the place, class and caption of
// every control at 96 DPI, the frame and its position on the screen, the keyboard focus and the
// tab order, the help box, and closing with Alt+F4. Each test starts Hovlark.exe afresh.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <set>
#include <string>

#include "program_driver.h"

namespace programtest {
namespace {

struct Place {
  int left, top, width, height;
  bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "(" << p.left << ", " << p.top << ") " << p.width << "x" << p.height;
}

Place PlaceOf(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

constexpr int kOnWindow = 0;
constexpr int kAnyButton = -1;
constexpr int kOwnSize = -1;  // sized to its caption: only the place is checked

struct ControlCase {
  int id;
  int parent;  // kOnWindow or the frame's id
  const char* windowClass;
  int buttonType;  // BS_... for buttons, kAnyButton otherwise
  const char* caption;
  Place place;  // pixels at 96 DPI in the parent's client area
};

// Twips from the layout at 15 twips a pixel, rounded half away from zero.
const ControlCase kControls[] = {
    {kFrame2, kOnWindow, "HovlarkFrame", kAnyButton, "“确认”热键", {0, 0, 345, 41}},
    {kCtrlBox, kFrame2, "Button", BS_AUTOCHECKBOX, "Ctrl", {8, 16, 47, 17}},
    {kAltBox, kFrame2, "Button", BS_AUTOCHECKBOX, "Alt", {56, 16, 47, 17}},
    {kShiftBox, kFrame2, "Button", BS_AUTOCHECKBOX, "Shift", {96, 16, 50, 17}},
    {kLabel1, kFrame2, "Static", kAnyButton, "主键(ASCII):", {152, 19, kOwnSize, kOwnSize}},
    {kKeyBox, kFrame2, "Edit", kAnyButton, "", {232, 15, 41, 18}},
    {kConfirm, kFrame2, "Button", BS_PUSHBUTTON, "确定", {272, 16, 41, 17}},
    {kHelpLabel, kFrame2, "Static", kAnyButton, "帮助", {320, 12, 17, 25}},
    {kFrame1, kOnWindow, "HovlarkFrame", kAnyButton, "状态", {0, 48, 345, 89}},
    {kPanel, kFrame1, "HovlarkPictureBox", kAnyButton, "", {8, 13, 329, 73}},
    {kFrame3,
     kOnWindow,
     "HovlarkFrame",
     kAnyButton,
     "如果句柄已经获得，根据句柄信息，您可以使其",
     {0, 144, 345, 57}},
    {kSetTop, kFrame3, "Button", BS_PUSHBUTTON, "置顶", {80, 16, 81, 33}},
    {kCancel, kFrame3, "Button", BS_PUSHBUTTON, "取消", {184, 16, 81, 33}},
};

// Where Tab takes the focus, starting from the panel.
const int kTabOrder[] = {kPanel, kCtrlBox, kAltBox, kShiftBox, kKeyBox, kConfirm, kSetTop, kCancel};

constexpr char kHelpText[] =
    "本程序设置/取消置顶窗体时需要用户用鼠标指引，并按下这里填写的热键！\r\n\r\n"
    "设置好热键之后，按下设置的热键就可以开始/停止捕捉鼠标信息";

// Releases a key held down with KeyDown even when the test stops half-way.
class HeldKey {
 public:
  explicit HeldKey(WORD key) : key_(key), held_(KeyDown(key)) {}
  ~HeldKey() {
    if (held_) {
      KeyUp(key_);
    }
  }
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;
  explicit operator bool() const { return held_; }

 private:
  WORD key_;
  bool held_;
};

class HovlarkWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(program.Start()); }

  HWND Control(int id) const { return program.Control(id); }

  // Nothing the user did has changed the key box, the modifier boxes or the blank panel.
  void ExpectUntouched() const {
    EXPECT_EQ(program.KeyBox(), KeyBoxState{});
    EXPECT_EQ(TextOf(Control(kPanel)), "");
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
  EXPECT_EQ(PlaceOf(client), (Place{0, 0, 351, 207}));
  EXPECT_EQ(TextOf(program.form()), "Hovlark --hovlark.example");

  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(testing::Message() << "control " << c.id << " \"" << c.caption << "\"");
    const HWND control = Control(c.id);
    ASSERT_NE(control, nullptr);
    const HWND parent = c.parent == kOnWindow ? program.form() : Control(c.parent);
    EXPECT_EQ(GetParent(control), parent) << "its parent is " << Describe(GetParent(control));
    EXPECT_EQ(ClassOf(control), c.windowClass);
    if (c.buttonType != kAnyButton) {
      EXPECT_EQ(GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK, c.buttonType);
    }
    EXPECT_EQ(TextOf(control), c.caption);
    Place place = PlaceOf(RectInParent(control));
    if (c.place.width == kOwnSize) {
      place.width = place.height = kOwnSize;
    }
    EXPECT_EQ(place, c.place);
    EXPECT_TRUE(IsWindowVisible(control));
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
    titleBar.insert(program.HitTest({x, (window.top + client.y) / 2}));
  }
  EXPECT_TRUE(titleBar.count(HTCAPTION));
  EXPECT_TRUE(titleBar.count(HTCLOSE));
  EXPECT_FALSE(titleBar.count(HTMINBUTTON));
  EXPECT_FALSE(titleBar.count(HTMAXBUTTON));
  std::set<LRESULT> edge;
  for (int x = window.left; x < window.right; ++x) {
    edge.insert(program.HitTest({x, window.top}));
    edge.insert(program.HitTest({x, window.bottom - 1}));
  }
  for (int y = window.top; y < window.bottom; ++y) {
    edge.insert(program.HitTest({window.left, y}));
    edge.insert(program.HitTest({window.right - 1, y}));
  }
  for (LRESULT hit : edge) {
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
  ASSERT_TRUE(program.WaitForFocus(kPanel)) << "right after start-up";
  ASSERT_TRUE(program.BringToFront());
  ASSERT_TRUE(program.WaitForFocus(kPanel)) << "once the window is in front";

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
  ASSERT_TRUE(program.Sync());
  // Tab only moves the focus: passing through the key box does not capture it.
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
  ASSERT_TRUE(ClickCentreOf(Control(kKeyBox)));
  ASSERT_TRUE(program.WaitForFocus(kKeyBox));
  for (const KeyCase& c : kKeyCases) {
    ASSERT_TRUE(PressChord(c.chord)) << c.keys;
    EXPECT_EQ(program.WaitForKeyBox(c.shown), c.shown) << "after " << c.keys;
  }
  // None of the keys did anything else: the window is still there with the focus in the key
  // box, and no command has run (a command would fill the panel).
  EXPECT_TRUE(program.process().Running());
  EXPECT_TRUE(program.WaitForFocus(kKeyBox));
  EXPECT_EQ(TextOf(Control(kPanel)), "");
  EXPECT_EQ(FindTopLevel(program.process().id(), L"#32770"), nullptr) << "a message box is open";
}

TEST_F(HovlarkWindow, HelpLabelShowsTheHelpBoxAndEnterClosesIt) {
  ASSERT_TRUE(program.BringToFront());
  ASSERT_TRUE(ClickCentreOf(Control(kHelpLabel)));
  const MessageBoxView box = WaitForMessageBox(program.process().id());
  ASSERT_NE(box.window, nullptr) << "no message box after a click on the help label";
  EXPECT_EQ(ClassOf(box.window), "#32770");
  EXPECT_EQ(box.title, "热键设置");
  EXPECT_EQ(box.text, kHelpText);
  EXPECT_EQ(box.visibleButtons, 1);
  EXPECT_EQ(box.owner, program.form()) << "owned by " << Describe(box.owner);

  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box.window; }))
      << "the foreground window is " << Describe(GetForegroundWindow());
  ASSERT_TRUE(PressChord({VK_RETURN}));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box.window); })) << "Enter did not close it";
  ASSERT_TRUE(program.Sync());
  EXPECT_TRUE(program.process().Running());
  ExpectUntouched();
}

TEST_F(HovlarkWindow, AltF4EndsTheProgram) {
  ASSERT_TRUE(program.BringToFront());
  ASSERT_TRUE(program.WaitForFocus(kPanel));
  ASSERT_TRUE(PressChord({VK_MENU, VK_F4}));
  EXPECT_EQ(program.process().WaitForExit(), 0u) << "STILL_ACTIVE is " << STILL_ACTIVE;
  EXPECT_FALSE(IsWindow(program.form()));
}

}  // namespace
}  // namespace programtest
