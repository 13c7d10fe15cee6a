/*
 * Exercises StartFrm on the simulated desktop: twips-to-pixel rounding, the starting state,
 * closing the window, the help label, keystroke display in the key box and the confirm button. The
 * confirm cases expect one Command1_Click to release a confirmed hotkey, install the interceptor,
 * register the combination from the ticked boxes and the key box, then run one full
 * probe-and-print cycle. Because the cursor is at the origin, where no window is found, that cycle
 * matches kCycleAtOrigin. ConfirmedHotKey records only what the system accepted, and closing
 * releases only a hotkey that was confirmed.
 */
#include <string>
#include <vector>

#include "sim_test.h"

namespace {

using forms::FormEvents;

// The calls of one cycle with the cursor at (0,0): no window is found there, so GetParent and
// GetWindowTextA receive handle 0 before the panel is redrawn.
const std::vector<std::string> kCycleAtOrigin = {"GetCursorPos()", "WindowFromPoint(0,0)",
                                                 "GetParent(0)",   "GetWindowTextA(0,511)",
                                                 "imgState.Cls",   "imgState.Print"};

// Takes the first list by value and appends the second, so calls can be nested as in Then(Then(a,
// b), c).
std::vector<std::string> Then(std::vector<std::string> calls,
                              const std::vector<std::string>& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

using StartFrmTest = SimTest;

// Twips become pixels at the window's DPI, rounded half away from zero as MulDiv rounds. Where
// the real windows put their controls is checked under Wine and on X11 (tests/common/layout.py).
struct PixelCase {
  int twips, dpi, pixels;
};

// The cases follow twips times DPI over 1440. For example, 5175 at 144 DPI is 517.5, which rounds
// to 518. 2147483647 at 96 DPI exceeds 32 bits before the division, yet it must give 143165576.
TEST(TwipsToPixels, RoundsHalfAwayFromZero) {
  const PixelCase cases[] = {
      {.twips = 0, .dpi = 96, .pixels = 0},
      {.twips = 7, .dpi = 96, .pixels = 0},  // 0.47
      {.twips = 8, .dpi = 96, .pixels = 1},  // 0.53
      {.twips = 5175, .dpi = 96, .pixels = 345},
      {.twips = 5, .dpi = 144, .pixels = 1},    // 0.5 exactly
      {.twips = -5, .dpi = 144, .pixels = -1},  // -0.5: away from zero, not up
      {.twips = -8, .dpi = 96, .pixels = -1},
      {.twips = 5175, .dpi = 144, .pixels = 518},             // 517.5
      {.twips = 1815, .dpi = 144, .pixels = 182},             // 181.5
      {.twips = 100, .dpi = 120, .pixels = 8},                // 8.33
      {.twips = 2147483647, .dpi = 96, .pixels = 143165576},  // no overflow on the way
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.twips << " twips at " << c.dpi << " DPI");
    EXPECT_EQ(forms::TwipsToPixels(c.twips, c.dpi), c.pixels);
  }
}

TEST_F(StartFrmTest, StartsWithNothingChosenAndTheFocusOnThePanel) {
  StartFrm& frm = StartedForm();
  EXPECT_EQ(MainModule::ConfirmedHotKey, u"无");
  EXPECT_EQ(sim::FocusedControl(frm.form()), StartFrm::imgState);
  EXPECT_TRUE(CallsAre({}));
}

// confirm clicks the button with key 65; refused makes another program hold that combination
// first; releaseFails makes UnregisterHotKey fail on close.
struct UnloadCase {
  const char* name;
  bool confirm;
  bool refused;
  bool releaseFails;
  std::vector<std::string> callsOnClose;
  bool heldAfter;  // whether the combination is still taken once the window is closed
};

const std::vector<std::string> kReleaseOnClose = {"SetWindowLongA({H},-4,OwnWndProc)",
                                                  "UnregisterHotKey({H},1)"};

const UnloadCase kUnloadCases[] = {
    {.name = "never confirmed",
     .confirm = false,
     .refused = false,
     .releaseFails = false,
     .callsOnClose = {},
     .heldAfter = false},
    {.name = "confirmed",
     .confirm = true,
     .refused = false,
     .releaseFails = false,
     .callsOnClose = kReleaseOnClose,
     .heldAfter = false},
    {.name = "last confirmation refused",
     .confirm = true,
     .refused = true,
     .releaseFails = false,
     .callsOnClose = {},
     .heldAfter = true},
    // The window closes all the same: the user asked for it, and nothing else can be done.
    {.name = "release refused",
     .confirm = true,
     .refused = false,
     .releaseFails = true,
     .callsOnClose = kReleaseOnClose,
     .heldAfter = true},
};

class ClosingTest : public StartFrmTest, public ::testing::WithParamInterface<UnloadCase> {};

TEST_P(ClosingTest, ReleasesOnlyAConfirmedHotKey) {
  const UnloadCase& c = GetParam();
  StartFrm& frm = StartedForm();
  // The combination is taken before the confirmation, so the confirmation is refused and nothing
  // is held that closing would need to release.
  if (c.refused) {
    sim::HoldHotKeyElsewhere(0, 65);
  }
  if (c.confirm) {
    // Key 65 with no box ticked confirms as ",65", the text the assertion below expects.
    frm.form().SetText(StartFrm::txtMainKey, u"65");
    frm.Command1_Click();
  }
  // Set after the confirmation, so only the release made on close fails.
  sim::SetUnregisterHotKeyFails(c.releaseFails);
  const platform::WindowHandle h = frm.hWnd();
  sim::ClearCalls();

  EXPECT_TRUE(sim::Close(frm.form()));

  EXPECT_TRUE(CallsAre(WithHandle(c.callsOnClose, h)));
  EXPECT_EQ(MainModule::ConfirmedHotKey, c.confirm && !c.refused ? u",65" : u"无");
  // After a refusal the other program still holds the combination; after a failed release the
  // form's window still does. In both cases the combination stays taken.
  EXPECT_EQ(sim::HotKeyFree(0, 65), !c.heldAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosingTest, ::testing::ValuesIn(kUnloadCases), NameOfCase());

struct HelpCase {
  const char* name;
  std::u16string desktopNotice;
  std::string box;
};

// With a desktop notice, it is appended to the help text after an empty line; the other arguments
// of the box stay the same.
const HelpCase kHelpCases[] = {
    {"plain_desktop", u"",
     "MsgBox(\"本程序设置/取消置顶窗体时需要用户用鼠标指引，并按下这里填写的热键！\r\n\r\n"
     "设置好热键之后，按下设置的热键就可以开始/停止捕捉鼠标信息\",64,\"热键设置\")"},
    // The desktop's notice comes last, after an empty line.
    {"desktop_with_a_notice", u"桌面的提示。",
     "MsgBox(\"本程序设置/取消置顶窗体时需要用户用鼠标指引，并按下这里填写的热键！\r\n\r\n"
     "设置好热键之后，按下设置的热键就可以开始/停止捕捉鼠标信息\r\n\r\n桌面的提示。\",64,"
     "\"热键设置\")"},
};

class HelpTest : public SimTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTest, HelpLabelShowsTheHelpBoxAndChangesNothing) {
  sim::SetDesktopNotice(GetParam().desktopNotice);
  StartFrm& frm = StartedForm();
  // The click goes through the generic FormEvents dispatch, as a real click would, rather than
  // through a named handler.
  static_cast<FormEvents&>(frm).Click(StartFrm::Label2);
  EXPECT_TRUE(CallsAre({GetParam().box}));
  EXPECT_EQ(MainModule::ConfirmedHotKey, u"无");
  EXPECT_EQ(frm.Timer1Enabled(), platform::kFalse);
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpTest, ::testing::ValuesIn(kHelpCases), NameOfCase());

TEST_F(StartFrmTest, ClicksElsewhereHaveNoHandler) {
  StartFrm& frm = StartedForm();
  // None of these controls may log a call when clicked.
  for (int control : {StartFrm::Frame1, StartFrm::Frame2, StartFrm::Frame3, StartFrm::Label1,
                      StartFrm::Check1_0, StartFrm::imgState, StartFrm::txtMainKey}) {
    static_cast<FormEvents&>(frm).Click(control);
  }
  EXPECT_TRUE(CallsAre({}));
}

struct DisplayKeyCase {
  std::int16_t keyCode, mask;
  std::u16string text;
  int ctrl, alt, shift;
};

// The table reads mask bit 1 as Shift, 2 as Ctrl and 4 as Alt. Other bits are ignored, and -1 sets
// all three. Key codes are shown as signed numbers, down to -32768.
TEST_F(StartFrmTest, DisplayKeyShowsTheNumberAndTicksTheHeldModifiers) {
  const DisplayKeyCase cases[] = {
      {.keyCode = 116, .mask = 0, .text = u"116", .ctrl = 0, .alt = 0, .shift = 0},
      {.keyCode = 17, .mask = 2, .text = u"17", .ctrl = 1, .alt = 0, .shift = 0},
      {.keyCode = 65, .mask = 1, .text = u"65", .ctrl = 0, .alt = 0, .shift = 1},
      {.keyCode = 65, .mask = 4, .text = u"65", .ctrl = 0, .alt = 1, .shift = 0},
      {.keyCode = 65, .mask = 5, .text = u"65", .ctrl = 0, .alt = 1, .shift = 1},
      {.keyCode = 65, .mask = 7, .text = u"65", .ctrl = 1, .alt = 1, .shift = 1},
      {.keyCode = 65, .mask = 8 | 16 | 0x100, .text = u"65", .ctrl = 0, .alt = 0, .shift = 0},
      {.keyCode = 65, .mask = -1, .text = u"65", .ctrl = 1, .alt = 1, .shift = 1},
      {.keyCode = -5, .mask = 0, .text = u"-5", .ctrl = 0, .alt = 0, .shift = 0},
      {.keyCode = -32768, .mask = 0, .text = u"-32768", .ctrl = 0, .alt = 0, .shift = 0},
      {.keyCode = 0, .mask = 0, .text = u"0", .ctrl = 0, .alt = 0, .shift = 0},
  };

  StartFrm& frm = StartedForm();
  for (const DisplayKeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keyCode << "/" << c.mask);
    for (int box : {StartFrm::Check1_0, StartFrm::Check1_1, StartFrm::Check1_2}) {
      // Every box is ticked beforehand, so a case that expects 0 shows that DisplayKey unticks
      // boxes as well as ticking them.
      frm.form().SetValue(box, 1);  // ticked by hand before the keystroke
    }
    std::int16_t keyCode = c.keyCode;
    std::int16_t mask = c.mask;

    frm.DisplayKey(keyCode, mask);

    EXPECT_EQ(frm.form().Text(StartFrm::txtMainKey), c.text);
    EXPECT_EQ(frm.form().Value(StartFrm::Check1_0), c.ctrl);
    EXPECT_EQ(frm.form().Value(StartFrm::Check1_1), c.alt);
    EXPECT_EQ(frm.form().Value(StartFrm::Check1_2), c.shift);
    // Both in/out parameters are zeroed, so the keystroke goes no further.
    EXPECT_EQ(keyCode, 0);
    EXPECT_EQ(mask, 0);
  }
}

TEST_F(StartFrmTest, KeyPressAfterKeyDownShowsTheCharacterAndClearsTheBoxes) {
  StartFrm& frm = StartedForm();
  FormEvents& events = frm;
  std::int16_t keyCode = 65;
  std::int16_t shift = 1;
  // KeyDown shows the number, ticks Shift for mask 1 and zeroes both parameters.
  events.KeyDown(StartFrm::txtMainKey, keyCode, shift);
  EXPECT_EQ(frm.form().Value(StartFrm::Check1_2), 1);
  EXPECT_EQ(keyCode, 0);
  EXPECT_EQ(shift, 0);

  std::int16_t keyAscii = 65;
  // The following KeyPress swallows the character and unticks every box, while the key text stays
  // "65".
  events.KeyPress(StartFrm::txtMainKey, keyAscii);

  EXPECT_EQ(keyAscii, 0);  // the box receives no character
  EXPECT_EQ(frm.form().Text(StartFrm::txtMainKey), u"65");
  for (int box : {StartFrm::Check1_0, StartFrm::Check1_1, StartFrm::Check1_2}) {
    EXPECT_EQ(frm.form().Value(box), 0);
  }
}

struct ConfirmCase {
  const char* name;
  bool confirmedBefore;
  bool heldElsewhere;
  std::u16string keyText;
  std::vector<std::string> calls;
  std::u16string confirmed;
};

const std::vector<std::string> kRelease = {"SetWindowLongA({H},-4,OwnWndProc)",
                                           "UnregisterHotKey({H},1)"};
const std::vector<std::string> kInstall = {"GetWindowLongA({H},-4)",
                                           "SetWindowLongA({H},-4,HotKeyWndProc)"};
const std::vector<std::string> kRegisterCtrlAlt65 = {"RegisterHotKey({H},1,3,65)"};

// The setup ticks Ctrl and Alt, so every successful registration expects modifiers 3, logged as
// RegisterHotKey({H},1,3,65).
const ConfirmCase kConfirmCases[] = {
    {.name = "first success",
     .confirmedBefore = false,
     .heldElsewhere = false,
     .keyText = u"65",
     .calls = Then(Then(kInstall, kRegisterCtrlAlt65), kCycleAtOrigin),
     .confirmed = u"Ctrl+Alt,65"},
    {.name = "first refusal",
     .confirmedBefore = false,
     .heldElsewhere = true,
     .keyText = u"65",
     .calls = Then(Then(kInstall, kRegisterCtrlAlt65), kCycleAtOrigin),
     .confirmed = u"无"},
    {.name = "same settings again",
     .confirmedBefore = true,
     .heldElsewhere = false,
     .keyText = u"65",
     .calls = Then(Then(Then(kRelease, kInstall), kRegisterCtrlAlt65), kCycleAtOrigin),
     .confirmed = u"Ctrl+Alt,65"},
    {.name = "refusal while a hotkey is held",
     .confirmedBefore = true,
     .heldElsewhere = true,
     .keyText = u"65",
     .calls = Then(Then(Then(kRelease, kInstall), kRegisterCtrlAlt65), kCycleAtOrigin),
     .confirmed = u"无"},
    {.name = "empty key box",
     .confirmedBefore = false,
     .heldElsewhere = false,
     .keyText = u"",
     .calls = kCycleAtOrigin,
     .confirmed = u"无"},
    {.name = "pasted letters while a hotkey is held",
     .confirmedBefore = true,
     .heldElsewhere = false,
     .keyText = u"abc",
     .calls = Then(kRelease, kCycleAtOrigin),
     .confirmed = u"无"},
};

class ConfirmationTest : public StartFrmTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmationTest, RecordsWhatTheSystemAccepted) {
  const ConfirmCase& c = GetParam();
  StartFrm& frm = StartedForm();
  frm.form().SetValue(StartFrm::Check1_0, 1);
  frm.form().SetValue(StartFrm::Check1_1, 1);
  if (c.confirmedBefore) {
    frm.form().SetText(StartFrm::txtMainKey, u"65");
    frm.Command1_Click();
    ASSERT_EQ(MainModule::ConfirmedHotKey, u"Ctrl+Alt,65");
  }
  if (c.heldElsewhere) {
    // Another program grabs the combination, as it could between two confirmations.
    HotKey::ManageHotKey(HotKey::kUnregister, 1, u"", frm.hWnd());
    sim::HoldHotKeyElsewhere(3, 65);
    if (c.confirmedBefore) {
      HotKey::ManageHotKey(HotKey::kRegister, 1, u"Alt,1", frm.hWnd());
    }
  }
  frm.form().SetText(StartFrm::txtMainKey, c.keyText);
  sim::ClearCalls();

  frm.Command1_Click();

  EXPECT_TRUE(CallsAre(WithHandle(c.calls, frm.hWnd())));
  EXPECT_EQ(MainModule::ConfirmedHotKey, c.confirmed);
  // The first line of the panel is the five-character label followed by the confirmed text.
  EXPECT_EQ(frm.form().Text(StartFrm::imgState).substr(0, 5 + c.confirmed.size()),
            u"确认热键:" + c.confirmed);
  EXPECT_EQ(frm.form().Text(StartFrm::txtMainKey), c.keyText);
  // Confirming runs one cycle directly and never starts the sampling timer.
  EXPECT_EQ(frm.Timer1Enabled(), platform::kFalse);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfirmationTest, ::testing::ValuesIn(kConfirmCases), NameOfCase());

TEST_F(StartFrmTest, ConfirmationClickedWithTheMouseLeavesTheButtonAsTarget) {
  StartFrm& frm = StartedForm();
  const sim::Rect button = sim::Find(frm.form().ControlHandle(StartFrm::Command1))->rect;
  // The cursor is put at the button's centre, so the cycle run by the click finds the button, a
  // child window, as its target.
  sim::SetCursor({(button.left + button.right) / 2, (button.top + button.bottom) / 2});
  frm.form().SetText(StartFrm::txtMainKey, u"65");

  static_cast<FormEvents&>(frm).Click(StartFrm::Command1);

  EXPECT_EQ(MainModule::TargetHwnd, frm.form().ControlHandle(StartFrm::Command1));
  EXPECT_EQ(MainModule::TargetIsTopLevel, platform::kFalse);
  // No box is ticked here, so the confirmed text is ",65".
  EXPECT_EQ(MainModule::ConfirmedHotKey, u",65");
}

}  // namespace
