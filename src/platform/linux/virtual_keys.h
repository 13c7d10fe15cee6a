#pragma once

#include <cstdint>

// Windows virtual-key codes, the numbers the key box shows and the hotkey text carries, and
// the X keysyms of the keys they name. One table serves both ways.
namespace platform::x11 {

using KeySymValue = unsigned long;  // an X KeySym, without X's headers
inline constexpr KeySymValue kNoKeySym = 0;

// The keysym to grab for `virtualKey`, or kNoKeySym when the number names no key.
KeySymValue KeySymFromVirtualKey(std::int32_t virtualKey);

// The virtual-key code of a key event's keysym, or 0 when Windows has no code for it.
// Shifted forms (A, colon, exclam) give the code of their key, as Windows does.
std::int32_t VirtualKeyFromKeySym(KeySymValue keySym);

}  // namespace platform::x11
