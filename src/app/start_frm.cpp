/*
 * Builds the program's one window from a constant control table and sends the toolkit's click, key
 * and timer events to named handlers by control. Each timer tick asks MainModule to probe the
 * window under the cursor, then rewrites the status report into imgState. The two topmost buttons
 * act on whatever window the last probe found. The key box records a key and its modifier boxes,
 * and Command1 turns them into a spec string and registers it through HotKey, after first dropping
 * any hotkey already confirmed. ConfirmedHotKey is shared with the report, registration and
 * unload, and Form_Load must reset it before any of them read it.
 */
#include "app/start_frm.h"

#include <array>

#include "hotkey/hotkey.h"
#include "hotkey/hotkey_spec.h"
#include "maker.h"
#include "platform/user32.h"
#include "probe/main_module.h"

using forms::ControlKind;
using forms::kNoColor;
using forms::kOnForm;
using forms::kSysColorHighlight;
using MainModule::ConfirmedHotKey;
using MainModule::kNoHotKey;

namespace {

constexpr forms::Font kLargeFont = {u"隶书", 24, forms::kCharsetGb2312, forms::kWeightNormal};

// Each row's place must match its Control enum value, because the enum is used as the row index
// and the container column names an enum value. By the focus rules, imgState (tab index 1) is the
// first control that takes the focus, because Frame1 at index 0 is a frame. Label2's index 8 is
// skipped, so Tab goes from txtMainKey straight to Command1.
constexpr std::array<forms::ControlSpec, StartFrm::kControlCount> kLayout = {{
    // name, kind, container, left, top, width, height, tab index, caption, font, colour,
    // auto size, transparent, tool tip
    {"Frame2", ControlKind::Frame, kOnForm, 0, 0, 5175, 615, 2, u"“确认”热键", nullptr, kNoColor,
     false, false, nullptr},
    {"Check1(0)", ControlKind::CheckBox, StartFrm::Frame2, 120, 240, 700, 255, 3, u"Ctrl", nullptr,
     kNoColor, false, false, nullptr},
    {"Check1(1)", ControlKind::CheckBox, StartFrm::Frame2, 840, 240, 700, 255, 4, u"Alt", nullptr,
     kNoColor, false, false, nullptr},
    {"Check1(2)", ControlKind::CheckBox, StartFrm::Frame2, 1440, 240, 750, 255, 5, u"Shift",
     nullptr, kNoColor, false, false, nullptr},
    {"Label1", ControlKind::Label, StartFrm::Frame2, 2280, 285, 1080, 180, 6, u"主键(ASCII):",
     nullptr, kNoColor, true, true, nullptr},
    {"txtMainKey", ControlKind::TextBox, StartFrm::Frame2, 3480, 220, 615, 270, 7, u"", nullptr,
     kNoColor, false, false, u"当本文本框焦点存在的时候，这个值会被按照用户按键自动填写"},
    {"Command1", ControlKind::CommandButton, StartFrm::Frame2, 4080, 240, 615, 255, 9, u"确定",
     nullptr, kNoColor, false, false, nullptr},
    {"Label2", ControlKind::Label, StartFrm::Frame2, 4800, 180, 255, 375, 8, u"帮助", nullptr,
     kSysColorHighlight, false, false, nullptr},
    {"Frame1", ControlKind::Frame, kOnForm, 0, 720, 5175, 1335, 0, u"状态", nullptr, kNoColor,
     false, false, nullptr},
    {"imgState", ControlKind::PictureBox, StartFrm::Frame1, 120, 190, 4935, 1095, 1, u"", nullptr,
     kNoColor, false, false, nullptr},
    {"Frame3", ControlKind::Frame, kOnForm, 0, 2160, 5175, 855, 10,
     u"如果句柄已经获得，根据句柄信息，您可以使其", nullptr, kNoColor, false, false, nullptr},
    {"cmdSetTop", ControlKind::CommandButton, StartFrm::Frame3, 1200, 240, 1215, 495, 11, u"置顶",
     &kLargeFont, kNoColor, false, false, nullptr},
    {"cmdCancel", ControlKind::CommandButton, StartFrm::Frame3, 2760, 240, 1215, 495, 12, u"取消",
     &kLargeFont, kNoColor, false, false, nullptr},
}};

constexpr forms::FormSpec kSettings = {kWindowCaption, 5265, 3105, 10};

// Which box each bit of the key-down mask ticks, in the order DisplayKey tests them.
struct ModifierBox {
  std::int16_t bit;
  StartFrm::Control box;
};
// Each set bit ticks only its own box, so the order of these rows does not change the result.
constexpr ModifierBox kModifierBoxes[] = {
    {forms::kCtrlMask, StartFrm::Check1_0},
    {forms::kShiftMask, StartFrm::Check1_2},
    {forms::kAltMask, StartFrm::Check1_1},
};

// Instance creates this on first use and DestroyInstance frees it. A later Instance call then
// builds a fresh form.
std::unique_ptr<StartFrm> g_instance;

// Digits are collected least significant first and then appended in reverse. For -305, the
// magnitude 305 gives '5', '0', '3', and the output is "-305". The do-while emits "0" for zero.
// Negating in unsigned arithmetic covers INT64_MIN without overflow; its 19 digits fit in the 20
// slots.
void AppendDecimal(std::u16string& out, std::int64_t value) {
  char16_t digits[20];
  int count = 0;
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    out += u'-';
  }
  while (count > 0) {
    out += digits[--count];
  }
}

}  // namespace

std::span<const forms::ControlSpec> StartFrm::Layout() {
  return kLayout;
}

const forms::FormSpec& StartFrm::Settings() {
  return kSettings;
}

StartFrm& StartFrm::Instance() {
  if (!g_instance) {
    g_instance = std::make_unique<StartFrm>();
  }
  return *g_instance;
}

void StartFrm::DestroyInstance() {
  g_instance.reset();
}

// Because the reserved capacity survives each clear(), a report under 1024 units never grows the
// buffer.
StartFrm::StartFrm() : form_(*this, kSettings, kLayout) {
  report_.reserve(1024);
}

// --- Status report

void StartFrm::PrintState() {
  using namespace MainModule;
  // The report is rebuilt from empty and printed in one Print call, so the panel never shows half
  // a report.
  form_.Cls(imgState);
  report_.clear();
  report_ += u"确认热键:";
  report_ += ConfirmedHotKey;
  report_ += u"\r\n当前鼠标位置:  X:";
  AppendDecimal(report_, CursorPos.x);
  report_ += u"   Y:";
  AppendDecimal(report_, CursorPos.y);
  report_ += u"\r\n当前鼠标指定:";
  report_ += TargetTitle;
  report_ += u"\r\n其句柄为:";
  AppendDecimal(report_, TargetHwnd);
  report_ += u"\r\n是否为窗口:";
  // Any nonzero value reads as True, not just one particular true constant.
  report_ += TargetIsTopLevel != platform::kFalse ? u"True" : u"False";
  form_.Print(imgState, report_);
}

void StartFrm::Timer1_Timer() {
  MainModule::ProbeCursorWindow();
  PrintState();
}

// --- Topmost commands

void StartFrm::SetTargetTopmost(platform::WindowHandle insertAfter) {
  // The target is whatever window the last probe found, not the one under the cursor now. The
  // flags make SetWindowPos change only the z-order, and a nonzero result means success.
  const platform::WindowHandle target = MainModule::TargetHwnd;
  if (platform::SetWindowPos(target, insertAfter, 0, 0, 0, 0,
                             platform::kSwpNoMove | platform::kSwpNoSize) != 0) {
    form_.MsgBox(u"设置成功！", forms::kMbIconInformation, u"置顶");
  } else {
    form_.MsgBox(u"设置失败！", forms::kMbIconExclamation, u"置顶");
  }
  // The panel is sampled again once the message box call returns, so it reflects the new state
  // without waiting for a tick.
  Timer1_Timer();
}

void StartFrm::cmdSetTop_Click() {
  SetTargetTopmost(platform::kHwndTopmost);
}

void StartFrm::cmdCancel_Click() {
  SetTargetTopmost(platform::kHwndNoTopmost);
}

// --- Hotkey capture and confirmation

void StartFrm::DisplayKey(std::int16_t& KeyCode, std::int16_t& Shift) {
  std::u16string text;
  AppendDecimal(text, KeyCode);
  form_.SetText(txtMainKey, text);
  // All three boxes are cleared first, so a key pressed without modifiers unticks boxes that an
  // earlier key left ticked.
  form_.SetValue(Check1_0, 0);
  form_.SetValue(Check1_1, 0);
  form_.SetValue(Check1_2, 0);
  for (const ModifierBox& m : kModifierBoxes) {
    if ((Shift & m.bit) != 0) {
      form_.SetValue(m.box, 1);
    }
  }
  // Zeroing through the references tells the caller the key was consumed.
  KeyCode = 0;
  Shift = 0;
}

void StartFrm::txtMainKey_KeyDown(std::int16_t& KeyCode, std::int16_t& Shift) {
  DisplayKey(KeyCode, Shift);
}

void StartFrm::txtMainKey_KeyPress(std::int16_t& KeyAscii) {
  // A typed character carries no modifier mask, so it shows its character code and leaves all
  // three boxes unticked.
  std::int16_t noModifiers = 0;
  DisplayKey(KeyAscii, noModifiers);
}

void StartFrm::Command1_Click() {
  // Unregistering also gives the window its own procedure back, and the register call below
  // installs the interceptor again.
  if (ConfirmedHotKey != kNoHotKey) {
    HotKey::ManageHotKey(HotKey::kUnregister, HotKey::kHotKeyId, u"", form_.hWnd());
  }
  const int ctrl = form_.Value(Check1_0);
  const int alt = form_.Value(Check1_1);
  const int shift = form_.Value(Check1_2);
  const std::u16string keyText = form_.Text(txtMainKey);
  // With Ctrl and Alt ticked and key text "65", the spec is "Ctrl+Alt,65". If the text is not a
  // whole number, registration is refused and the hotkey is recorded as kNoHotKey.
  if (HotKey::ManageHotKey(HotKey::kRegister, HotKey::kHotKeyId,
                           ComposeHotKeySpec(ctrl, alt, shift, keyText), form_.hWnd())) {
    ConfirmedHotKey = ComposeHotKeySpec(ctrl, alt, shift, form_.Text(txtMainKey));
  } else {
    ConfirmedHotKey = kNoHotKey;
  }
  Timer1_Timer();
}

// --- Start-up, shut-down and help

void StartFrm::Form_Load() {
  // Starting with kNoHotKey keeps Command1 and Form_Unload from unregistering a hotkey that was
  // never registered.
  ConfirmedHotKey = kNoHotKey;
}

void StartFrm::Form_Unload(std::int16_t& /*Cancel*/) {
  // Cancel is never set, so unloading always goes ahead.
  if (ConfirmedHotKey != kNoHotKey) {
    HotKey::ManageHotKey(HotKey::kUnregister, HotKey::kHotKeyId, u"", form_.hWnd());
  }
}

void StartFrm::Label2_Click() {
  std::u16string help =
      u"本程序设置/取消置顶窗体时需要用户用鼠标指引，并按下这里填写的热键！\r\n\r\n"
      u"设置好热键之后，按下设置的热键就可以开始/停止捕捉鼠标信息";
  // A desktop that limits what the program can reach says so here, where a user who started
  // the program from a menu reads it.
  const std::u16string_view notice = forms::DesktopNotice();
  // The notice is added after a blank line, and only when the desktop supplies one.
  if (!notice.empty()) {
    help += u"\r\n\r\n";
    help += notice;
  }
  form_.MsgBox(help, forms::kMbIconInformation, u"热键设置");
}

// --- Event routing

void StartFrm::Click(int control) {
  // Controls without a case here, such as the check boxes, frames and imgState, get no handling.
  switch (control) {
    case cmdSetTop: cmdSetTop_Click(); break;
    case cmdCancel: cmdCancel_Click(); break;
    case Command1: Command1_Click(); break;
    case Label2: Label2_Click(); break;
    default: break;
  }
}

void StartFrm::KeyDown(int control, std::int16_t& keyCode, std::int16_t& shift) {
  // Keys in any other control reach no handler and are not consumed.
  if (control == txtMainKey) {
    txtMainKey_KeyDown(keyCode, shift);
  }
}

void StartFrm::KeyPress(int control, std::int16_t& keyAscii) {
  if (control == txtMainKey) {
    txtMainKey_KeyPress(keyAscii);
  }
}

void StartFrm::Timer() {
  Timer1_Timer();
}
