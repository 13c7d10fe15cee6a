#pragma once

#include <cstdint>

// Hotkeys as KDE's global shortcut service takes them: a Qt key code, the key or'ed with the
// modifier bits.
namespace platform::kwin {

inline constexpr std::int32_t kQtShift = 0x02000000;
inline constexpr std::int32_t kQtControl = 0x04000000;
inline constexpr std::int32_t kQtAlt = 0x08000000;
inline constexpr std::int32_t kQtMeta = 0x10000000;
inline constexpr std::int32_t kNoQtKey = 0;

// The Qt key code of a RegisterHotKey combination (MOD_* flags, a Windows virtual-key code), or
// kNoQtKey when the service has no word for the key. The service fires Shift with a digit or
// symbol key only when given the character Shift makes on that key, without the Shift bit:
// `shifted` is that character on the current layout (a Qt key code, from ShiftedQtKey), or 0
// when unknown, for a US layout's.
std::int32_t QtKeyFromHotKey(std::int32_t modifiers, std::int32_t virtualKey,
                             std::int32_t shifted = 0);

// The Qt key of the character an X keysym types (Qt names a letter by its capital), or 0 for a
// keysym that types no character.
std::int32_t ShiftedQtKey(unsigned long keySym);

}  // namespace platform::kwin
