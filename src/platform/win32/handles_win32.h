#pragma once

#include <windows.h>

#include "platform/types.h"

namespace platform {

// Only the low 32 bits of an HWND are significant; widening sign-extends, as Windows itself
// does when a 32-bit process hands a handle to a 64-bit one.
inline HWND ToHwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(window));
}

inline WindowHandle FromHwnd(HWND window) {
  return static_cast<WindowHandle>(reinterpret_cast<INT_PTR>(window));
}

}  // namespace platform
