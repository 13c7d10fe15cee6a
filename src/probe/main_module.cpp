/*
 * Holds the probe state that the whole program shares. ProbeCursorWindow samples the cursor
 * position, the window under it and whether that window is top-level, and reads the title only for
 * a top-level window. ToggleSampling flips the start form's timer, and HotKeyLost clears the
 * confirmed hotkey and has the form reprint.
 */
#include "probe/main_module.h"

#include "app/start_frm.h"
#include "platform/user32.h"

namespace MainModule {

std::u16string ConfirmedHotKey;
platform::WindowHandle TargetHwnd = 0;
std::u16string TargetTitle;
platform::Bool16 TargetIsTopLevel = platform::kFalse;
platform::Point CursorPos = {0, 0};

void ProbeCursorWindow() {
  // If the cursor cannot be read, all state keeps its previous values.
  if (platform::GetCursorPos(&CursorPos) == 0) {
    return;
  }
  TargetHwnd = platform::WindowFromPoint(CursorPos);
  if (platform::GetParent(TargetHwnd) != 0) {
    // A child window leaves TargetTitle as it was from the last top-level window.
    TargetIsTopLevel = platform::kFalse;
    return;
  }
  TargetIsTopLevel = platform::kTrue;

  // The capacity counts the terminator, so at most 510 bytes of title come back.
  char title[512];
  const int length = platform::GetWindowTextA(TargetHwnd, title, 511);
  platform::DecodeAnsi(title, length, TargetTitle);
}

void ToggleSampling() {
  StartFrm& frm = StartFrm::Instance();
  if (frm.Timer1Enabled() == platform::kTrue) {
    frm.SetTimer1Enabled(platform::kFalse);
  } else {
    frm.SetTimer1Enabled(platform::kTrue);
  }
}

void HotKeyLost() {
  ConfirmedHotKey = kNoHotKey;
  StartFrm::Instance().PrintState();
}

}  // namespace MainModule
