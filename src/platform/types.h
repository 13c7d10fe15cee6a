#pragma once

#include <cstdint>

namespace platform {

// Window handles travel through the program as 32-bit signed values. Only the low 32 bits
// of an HWND are significant, also on 64-bit Windows, where the Win32 layer sign-extends
// them back.
using WindowHandle = std::int32_t;

// Laid out as the Windows POINT, so that GetCursorPos can fill it in place.
struct Point {
  std::int32_t x;
  std::int32_t y;
};

// The forms toolkit keeps Booleans in 16 bits: True is -1, False is 0.
using Bool16 = std::int16_t;
inline constexpr Bool16 kTrue = -1;
inline constexpr Bool16 kFalse = 0;

// Window procedures and their arguments are pointer-sized: a procedure address cut to
// 32 bits on x64 would crash at the first message.
using WndProcAddress = std::uintptr_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using PortableWndProc = LResult (*)(WindowHandle, std::uint32_t, WParam, LParam);

}  // namespace platform
