#pragma once

#include <string>

#include "platform/types.h"

// The probe state that the whole program shares, and the routines that act on it.
namespace MainModule {

// The one-character text that stands for "no hotkey registered".
inline constexpr std::u16string_view kNoHotKey = u"无";

extern std::u16string ConfirmedHotKey;
extern platform::WindowHandle TargetHwnd;
extern std::u16string TargetTitle;
extern platform::Bool16 TargetIsTopLevel;
extern platform::Point CursorPos;

// Samples the window under the mouse cursor into the probe state.
void ProbeCursorWindow();
// Switches the 10 ms sampling on or off.
void ToggleSampling();
// The system took the confirmed hotkey back: no hotkey is confirmed, and the report says so.
void HotKeyLost();

}  // namespace MainModule
