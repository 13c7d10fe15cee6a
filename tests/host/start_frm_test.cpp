#include <string>
#include <vector>

#include "sim_test.h"

namespace {

using forms::FormEvents;

const std::vector<std::string> kCycleAtOrigin = {"GetCursorPos()", "WindowFromPoint(0,0)",
                                                 "GetParent(0)",   "GetWindowTextA(0,511)",
                                                 "imgState.Cls",   "imgState.Print"};

std::vector<std::string> Then(std::vector<std::string> calls,
                              const std::vector<std::string>& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

using StartFrmTest = SimTest;

struct LayoutRow {
  const char* name;
  const char* container;
  int left, top, width, height;  // pixels at 96 DPI, from the container's corner
  int tabIndex;
  std::u16string caption;
  const char16_t* font;
};

TEST_F(StartFrmTest, BuildsEveryControlAtItsPlace) {
  const LayoutRow rows[] = {
      {"Frame2", "form", 0, 0, 345, 41, 2, u"“确认”热键", nullptr},
      {"Check1(0)", "Frame2", 8, 16, 47, 17, 3, u"Ctrl", nullptr},
      {"Check1(1)", "Frame2", 56, 16, 47, 17, 4, u"Alt", nullptr},
      {"Check1(2)", "Frame2", 96, 16, 50, 17, 5, u"Shift", nullptr},
      {"Label1", "Frame2", 152, 19, 72, 12, 6, u"主键(ASCII):", nullptr},
      {"txtMainKey", "Frame2", 232, 15, 41, 18, 7, u"", nullptr},
      {"Command1", "Frame2", 272, 16, 41, 17, 9, u"确定", nullptr},
      {"Label2", "Frame2", 320, 12, 17, 25, 8, u"帮助", nullptr},
      {"Frame1", "form", 0, 48, 345, 89, 0, u"状态", nullptr},
      {"imgState", "Frame1", 8, 13, 329, 73, 1, u"", nullptr},
      {"Frame3", "form", 0, 144, 345, 57, 10, u"如果句柄已经获得，根据句柄信息，您可以使其",
       nullptr},
      {"cmdSetTop", "Frame3", 80, 16, 81, 33, 11, u"置顶", u"隶书"},
      {"cmdCancel", "Frame3", 184, 16, 81, 33, 12, u"取消", u"隶书"},
  };
  StartFrm& frm = StartedForm();
  const sim::Rect client = sim::Find(frm.hWnd())->rect;
  EXPECT_EQ(client.right - client.left, 351);
  EXPECT_EQ(client.bottom - client.top, 207);
  EXPECT_EQ(client.left, (sim::kScreenWidth - 351) / 2);
  EXPECT_EQ(client.top, (sim::kScreenHeight - 207) / 2);

  const auto layout = StartFrm::Layout();
  ASSERT_EQ(layout.size(), std::size(rows));
  for (int i = 0; i < StartFrm::kControlCount; ++i) {
    const LayoutRow& row = rows[i];
    const forms::ControlSpec& spec = layout[static_cast<std::size_t>(i)];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(spec.name, row.name);
    const sim::Window* control = sim::Find(frm.form().ControlHandle(i));
    const sim::Window* parent = sim::Find(control->parent);
    const std::string container =
        parent->handle == frm.hWnd()
            ? "form"
            : layout[static_cast<std::size_t>(std::find_if(layout.begin(), layout.end(),
                                                           [&](const forms::ControlSpec& s) {
                                                             return frm.form().ControlHandle(
                                                                        static_cast<int>(
                                                                            &s - layout.data())) ==
                                                                    parent->handle;
                                                           }) -
                                              layout.begin())]
                  .name;
    EXPECT_EQ(container, row.container);
    EXPECT_EQ(control->rect.left - parent->rect.left, row.left);
    EXPECT_EQ(control->rect.top - parent->rect.top, row.top);
    EXPECT_EQ(control->rect.right - control->rect.left, row.width);
    EXPECT_EQ(control->rect.bottom - control->rect.top, row.height);
    EXPECT_EQ(spec.tabIndex, row.tabIndex);
    EXPECT_EQ(frm.form().Text(i), row.caption);
    EXPECT_EQ(spec.font ? std::u16string(spec.font->face) : u"", row.font ? row.font : u"");
  }
  std::vector<std::string> tabOrder;
  for (int control : sim::TabOrder(frm.form())) {
    tabOrder.push_back(layout[static_cast<std::size_t>(control)].name);
  }
  EXPECT_EQ(tabOrder,
            (std::vector<std::string>{"imgState", "Check1(0)", "Check1(1)", "Check1(2)",
                                      "txtMainKey", "Command1", "cmdSetTop", "cmdCancel"}));
}

TEST_F(StartFrmTest, StartsWithNothingChosenAndTheFocusOnThePanel) {
  StartFrm& frm = StartedForm();
  EXPECT_EQ(MainModule::ConfirmedHotKey, u"无");
  EXPECT_EQ(frm.Timer1Enabled(), platform::kFalse);
  EXPECT_EQ(frm.form().Text(StartFrm::imgState), u"");
  EXPECT_EQ(frm.form().Text(StartFrm::txtMainKey), u"");
  for (int box : {StartFrm::Check1_0, StartFrm::Check1_1, StartFrm::Check1_2}) {
    EXPECT_EQ(frm.form().Value(box), 0);
  }
  EXPECT_EQ(sim::FocusedControl(frm.form()), StartFrm::imgState);
  EXPECT_TRUE(CallsAre({}));
}

struct UnloadCase {
  const char* name;
  bool confirm;
  bool refused;
  std::vector<std::string> callsOnClose;
};

TEST_F(StartFrmTest, ClosingReleasesOnlyAConfirmedHotKey) {
  const UnloadCase cases[] = {
      {"never confirmed", false, false, {}},
      {"confirmed", true, false, {"SetWindowLongA({H},-4,OwnWndProc)", "UnregisterHotKey({H},1)"}},
      {"last confirmation refused", true, true, {}},
  };
  for (const UnloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    StartFrm& frm = StartedForm();
    if (c.refused) {
      sim::HoldHotKeyElsewhere(0, 65);
    }
    if (c.confirm) {
      frm.form().SetText(StartFrm::txtMainKey, u"65");
      frm.Command1_Click();
    }
    const platform::WindowHandle h = frm.hWnd();
    sim::ClearCalls();

    EXPECT_TRUE(sim::Close(frm.form()));

    EXPECT_TRUE(CallsAre(WithHandle(c.callsOnClose, h)));
    EXPECT_EQ(MainModule::ConfirmedHotKey, c.confirm && !c.refused ? u",65" : u"无");
    EXPECT_EQ(sim::HotKeyFree(0, 65), !c.refused);
    StartFrm::DestroyInstance();
  }
}

TEST_F(StartFrmTest, ClosesEvenWhenTheReleaseFails) {
  StartFrm& frm = StartedForm();
  frm.form().SetText(StartFrm::txtMainKey, u"65");
  frm.Command1_Click();
  sim::SetUnregisterHotKeyFails(true);
  EXPECT_TRUE(sim::Close(frm.form()));
}

TEST_F(StartFrmTest, HelpLabelShowsTheHelpBoxAndChangesNothing) {
  StartFrm& frm = StartedForm();
  static_cast<FormEvents&>(frm).Click(StartFrm::Label2);
  EXPECT_TRUE(CallsAre(
      {"MsgBox(\"本程序设置/取消置顶窗体时需要用户用鼠标指引，并按下这里填写的热键！\r\n\r\n"
       "设置好热键之后，按下设置的热键就可以开始/停止捕捉鼠标信息\",64,\"热键设置\")"}));
  EXPECT_EQ(MainModule::ConfirmedHotKey, u"无");
  EXPECT_EQ(frm.Timer1Enabled(), platform::kFalse);
}

TEST_F(StartFrmTest, ClicksElsewhereHaveNoHandler) {
  StartFrm& frm = StartedForm();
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

TEST_F(StartFrmTest, DisplayKeyShowsTheNumberAndTicksTheHeldModifiers) {
  const DisplayKeyCase cases[] = {
      {116, 0, u"116", 0, 0, 0},
      {17, 2, u"17", 1, 0, 0},
      {65, 1, u"65", 0, 0, 1},
      {65, 4, u"65", 0, 1, 0},
      {65, 5, u"65", 0, 1, 1},
      {65, 7, u"65", 1, 1, 1},
      {65, 8 | 16 | 0x100, u"65", 0, 0, 0},
      {65, -1, u"65", 1, 1, 1},
      {-5, 0, u"-5", 0, 0, 0},
      {-32768, 0, u"-32768", 0, 0, 0},
      {0, 0, u"0", 0, 0, 0},
  };
  StartFrm& frm = StartedForm();
  for (const DisplayKeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keyCode << "/" << c.mask);
    for (int box : {StartFrm::Check1_0, StartFrm::Check1_1, StartFrm::Check1_2}) {
      frm.form().SetValue(box, 1);  // ticked by hand before the keystroke
    }
    std::int16_t keyCode = c.keyCode;
    std::int16_t mask = c.mask;

    frm.DisplayKey(keyCode, mask);

    EXPECT_EQ(frm.form().Text(StartFrm::txtMainKey), c.text);
    EXPECT_EQ(frm.form().Value(StartFrm::Check1_0), c.ctrl);
    EXPECT_EQ(frm.form().Value(StartFrm::Check1_1), c.alt);
    EXPECT_EQ(frm.form().Value(StartFrm::Check1_2), c.shift);
    EXPECT_EQ(keyCode, 0);
    EXPECT_EQ(mask, 0);
  }
}

TEST_F(StartFrmTest, KeyPressAfterKeyDownShowsTheCharacterAndClearsTheBoxes) {
  StartFrm& frm = StartedForm();
  FormEvents& events = frm;
  std::int16_t keyCode = 65;
  std::int16_t shift = 1;
  events.KeyDown(StartFrm::txtMainKey, keyCode, shift);
  EXPECT_EQ(frm.form().Value(StartFrm::Check1_2), 1);
  EXPECT_EQ(keyCode, 0);
  EXPECT_EQ(shift, 0);

  std::int16_t keyAscii = 65;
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

TEST_F(StartFrmTest, ConfirmationRecordsWhatTheSystemAccepted) {
  const std::vector<std::string> release = {"SetWindowLongA({H},-4,OwnWndProc)",
                                            "UnregisterHotKey({H},1)"};
  const std::vector<std::string> install = {"GetWindowLongA({H},-4)",
                                            "SetWindowLongA({H},-4,HotKeyWndProc)"};
  const ConfirmCase cases[] = {
      {"first success", false, false, u"65",
       Then(Then(install, {"RegisterHotKey({H},1,3,65)"}), kCycleAtOrigin), u"Ctrl+Alt,65"},
      {"first refusal", false, true, u"65",
       Then(Then(install, {"RegisterHotKey({H},1,3,65)"}), kCycleAtOrigin), u"无"},
      {"same settings again", true, false, u"65",
       Then(Then(Then(release, install), {"RegisterHotKey({H},1,3,65)"}), kCycleAtOrigin),
       u"Ctrl+Alt,65"},
      {"refusal while a hotkey is held", true, true, u"65",
       Then(Then(Then(release, install), {"RegisterHotKey({H},1,3,65)"}), kCycleAtOrigin), u"无"},
      {"empty key box", false, false, u"", kCycleAtOrigin, u"无"},
      {"pasted letters while a hotkey is held", true, false, u"abc", Then(release, kCycleAtOrigin),
       u"无"},
  };
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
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
    EXPECT_EQ(frm.form().Text(StartFrm::imgState).substr(0, 5 + c.confirmed.size()),
              u"确认热键:" + c.confirmed);
    EXPECT_EQ(frm.form().Text(StartFrm::txtMainKey), c.keyText);
    EXPECT_EQ(frm.Timer1Enabled(), platform::kFalse);
    StartFrm::DestroyInstance();
  }
}

TEST_F(StartFrmTest, ConfirmationClickedWithTheMouseLeavesTheButtonAsTarget) {
  StartFrm& frm = StartedForm();
  const sim::Rect button = sim::Find(frm.form().ControlHandle(StartFrm::Command1))->rect;
  sim::SetCursor({(button.left + button.right) / 2, (button.top + button.bottom) / 2});
  frm.form().SetText(StartFrm::txtMainKey, u"65");

  static_cast<FormEvents&>(frm).Click(StartFrm::Command1);

  EXPECT_EQ(MainModule::TargetHwnd, frm.form().ControlHandle(StartFrm::Command1));
  EXPECT_EQ(MainModule::TargetIsTopLevel, platform::kFalse);
  EXPECT_EQ(MainModule::ConfirmedHotKey, u",65");
}

}  // namespace
