#pragma once

#include <cstdint>
#include <string_view>

#include "platform/types.h"

// The one system-wide hotkey, registered for the main window, and the interceptor that
// catches its message in front of the window's own procedure.
namespace HotKey {

// ManageHotKey's actions.
inline constexpr std::int32_t kRegister = 0;
inline constexpr std::int32_t kUnregister = 1;
// The identifier the program registers its one hotkey under.
inline constexpr std::int32_t kHotKeyId = 1;

extern platform::WndProcAddress PrevWndProc;
extern std::int32_t HotKeyModifiers;
extern std::int32_t HotKeyVirtualKey;
extern std::int32_t HotKeyId;
extern platform::Bool16 HotKeyRegistered;
// Whether the interceptor stands in front of the window. Kept apart from HotKeyRegistered:
// a refused registration leaves the interceptor in place with nothing registered, and a
// refused unregistration takes it off while the hotkey may still be held.
extern bool InterceptorInstalled;

// kRegister registers `Spec` for `hWnd` under `Id`, kUnregister unregisters; true when the
// system call of the action succeeded.
bool ManageHotKey(std::int32_t Action, std::int32_t Id, std::u16string_view Spec,
                  platform::WindowHandle hWnd);

platform::LResult HotKeyWndProc(platform::WindowHandle hWnd, std::uint32_t uMsg,
                                platform::WParam wParam, platform::LParam lParam);

}  // namespace HotKey
