#include "hotkey/hotkey.h"

#include "hotkey/hotkey_spec.h"
#include "platform/user32.h"
#include "probe/main_module.h"

namespace HotKey {

platform::WndProcAddress PrevWndProc = 0;
std::int32_t HotKeyModifiers = 0;
std::int32_t HotKeyVirtualKey = 0;
std::int32_t HotKeyId = 0;
platform::Bool16 HotKeyRegistered = platform::kFalse;
bool InterceptorInstalled = false;

bool ManageHotKey(std::int32_t Action, std::int32_t Id, std::u16string_view Spec,
                  platform::WindowHandle hWnd) {
  const ParsedHotKeySpec parsed = ParseHotKeySpec(Spec);
  // A key text that is no whole number (an empty or pasted key box) cannot be registered;
  // refuse before anything changes, so the caller just records "no hotkey".
  if (Action == kRegister && !parsed.keyNumber) {
    return false;
  }

  HotKeyId = 0;
  HotKeyModifiers = 0;
  HotKeyVirtualKey = 0;

  // Never stand in front of the window twice: PrevWndProc would then hold the interceptor
  // itself and every message would loop back into it.
  if (!InterceptorInstalled) {
    PrevWndProc = platform::GetWindowLongA(hWnd, platform::kGwlWndProc);
    platform::SetWindowLongA(hWnd, platform::kGwlWndProc,
                             platform::WndProcAddressOf(HotKeyWndProc));
    InterceptorInstalled = true;
  }

  HotKeyId = Id;

  if (Action == kRegister) {
    HotKeyModifiers = ModifierFlagsFromText(parsed.modifierText);
    HotKeyVirtualKey = *parsed.keyNumber;
    if (platform::RegisterHotKey(hWnd, HotKeyId, HotKeyModifiers, HotKeyVirtualKey) != 0) {
      HotKeyRegistered = platform::kTrue;
      return true;
    }
    return false;
  }

  if (Action == kUnregister) {
    // The window gets its own procedure back whatever UnregisterHotKey says.
    platform::SetWindowLongA(hWnd, platform::kGwlWndProc, PrevWndProc);
    InterceptorInstalled = false;
    if (platform::UnregisterHotKey(hWnd, HotKeyId) != 0) {
      HotKeyRegistered = platform::kFalse;
      return true;
    }
    return false;
  }

  return false;
}

platform::LResult HotKeyWndProc(platform::WindowHandle hWnd, std::uint32_t uMsg,
                                platform::WParam wParam, platform::LParam lParam) {
  if (uMsg == platform::kWmHotKey && wParam == static_cast<platform::WParam>(kHotKeyId)) {
    MainModule::ToggleSampling();
  }
  if (uMsg == platform::kWmHotKeyLost && wParam == static_cast<platform::WParam>(kHotKeyId)) {
    HotKeyRegistered = platform::kFalse;
    MainModule::HotKeyLost();
  }
  return platform::CallWindowProcA(PrevWndProc, hWnd, uMsg, wParam, lParam);
}

}  // namespace HotKey
