#pragma once

#include "app/start_frm.h"
#include "hotkey/hotkey.h"
#include "probe/main_module.h"

// Back to the state the program starts in: no window, and the module variables at zero.
inline void ResetProgramState() {
  StartFrm::DestroyInstance();
  MainModule::ConfirmedHotKey.clear();
  MainModule::TargetHwnd = 0;
  MainModule::TargetTitle.clear();
  MainModule::TargetIsTopLevel = platform::kFalse;
  MainModule::CursorPos = {0, 0};
  HotKey::PrevWndProc = 0;
  HotKey::HotKeyModifiers = 0;
  HotKey::HotKeyVirtualKey = 0;
  HotKey::HotKeyId = 0;
  HotKey::HotKeyRegistered = platform::kFalse;
  HotKey::InterceptorInstalled = false;
}
