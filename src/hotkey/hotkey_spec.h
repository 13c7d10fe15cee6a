#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text form of a hotkey: modifier words in the order Ctrl, Alt, Shift joined by "+",
// a comma, then the key text, e.g. "Ctrl+Alt,65".

struct ParsedHotKeySpec {
  std::u16string modifierText;
  // Empty when the key text is not a whole number in the 32-bit signed range.
  std::optional<std::int32_t> keyNumber;
};

// Box values: 1 is ticked; 0 (unticked) and 2 (grayed) both leave the modifier out.
std::u16string ComposeHotKeySpec(int ctrl, int alt, int shift, std::u16string_view keyText);
ParsedHotKeySpec ParseHotKeySpec(std::u16string_view spec);
std::int32_t ModifierFlagsFromText(std::u16string_view modifierText);
