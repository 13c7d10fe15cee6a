#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/forms.h"

// The program's one window.
class StartFrm final : public forms::FormEvents {
 public:
  // Controls, in the order of the layout table: each frame before what it contains, and
  // where two controls overlap, the one in front after the other.
  enum Control : int {
    Frame2,
    Check1_0,
    Check1_1,
    Check1_2,
    Label1,
    txtMainKey,
    Command1,
    Label2,
    Frame1,
    imgState,
    Frame3,
    cmdSetTop,
    cmdCancel,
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
  platform::Bool16 Timer1Enabled() const { return form_.TimerEnabled(); }
  void SetTimer1Enabled(platform::Bool16 enabled) { form_.SetTimerEnabled(enabled); }

  void PrintState();
  void DisplayKey(std::int16_t& KeyCode, std::int16_t& Shift);

  // Event handlers.
  void Form_Load() override;
  void Form_Unload(std::int16_t& Cancel) override;
  void Timer1_Timer();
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
