#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/forms.h"

// The program's one window. Its name and the names of its controls and handlers are the ones
// other programs, screen readers and the tests see, so they stay as they are; each says its
// role below.
class StartFrm final : public forms::FormEvents {
 public:
  // Controls, in the order of the layout table: each frame before what it contains, and
  // where two controls overlap, the one in front after the other.
  enum Control : int {
    Frame2,      // "“确认”热键": the frame around the hotkey's boxes and its confirm button
    Check1_0,    // Ctrl: a modifier of the hotkey
    Check1_1,    // Alt: a modifier of the hotkey
    Check1_2,    // Shift: a modifier of the hotkey
    Label1,      // "主键(ASCII):", the caption of the key box
    txtMainKey,  // the key box: shows the code of the last key pressed in it
    Command1,    // "确定": registers the hotkey the boxes show
    Label2,      // "帮助": a link-coloured label that explains the hotkey in a message box
    Frame1,      // "状态": the frame around the status panel
    imgState,    // the status panel: hotkey, cursor position, and the window under the cursor
    Frame3,      // the frame around the two topmost commands, with its caption as a hint
    cmdSetTop,   // "置顶": makes the target window topmost
    cmdCancel,   // "取消": releases the target window from topmost
    kControlCount
  };

  static std::span<const forms::ControlSpec> Layout();
  static const forms::FormSpec& Settings();

  // The application-wide instance, created on first use.
  static StartFrm& Instance();
  static void DestroyInstance();

  StartFrm();

  forms::Form& form() { return form_; }
  platform::WindowHandle hWnd() const { return form_.hWnd(); }
  // Timer1: the sampling timer, on while sampling runs; each tick is one Timer1_Timer.
  platform::Bool16 Timer1Enabled() const { return form_.TimerEnabled(); }
  void SetTimer1Enabled(platform::Bool16 enabled) { form_.SetTimerEnabled(enabled); }

  // Writes the status report into imgState.
  void PrintState();
  // Shows a key in the key box and its modifiers in the Ctrl, Alt and Shift boxes, then
  // swallows it.
  void DisplayKey(std::int16_t& KeyCode, std::int16_t& Shift);

  // Event handlers.
  void Form_Load() override;                        // no hotkey confirmed yet
  void Form_Unload(std::int16_t& Cancel) override;  // gives the confirmed hotkey back
  void Timer1_Timer();                              // one sample: probe, then show the report
  void cmdSetTop_Click();
  void cmdCancel_Click();
  void Command1_Click();
  void Label2_Click();
  void txtMainKey_KeyDown(std::int16_t& KeyCode, std::int16_t& Shift);
  void txtMainKey_KeyPress(std::int16_t& KeyAscii);

 private:
  // Event routing.
  void Click(int control) override;
  void KeyDown(int control, std::int16_t& keyCode, std::int16_t& shift) override;
  void KeyPress(int control, std::int16_t& keyAscii) override;
  void Timer() override;

  void SetTargetTopmost(platform::WindowHandle insertAfter);

  forms::Form form_;
  std::u16string report_;  // reused by every cycle, so sampling does not allocate
};
