#include "platform/linux/kwin/keys_kwin.h"

#include <array>

#include "platform/user32.h"

namespace platform::kwin {
namespace {

constexpr std::int32_t kModWin = 8;

// Qt::Key values of keys without a character.
constexpr std::int32_t kQtEscape = 0x01000000;
constexpr std::int32_t kQtF1 = 0x01000030;

struct KeyName {
  std::int32_t virtualKey;
  std::int32_t qtKey;
  // The character the key gives with Shift on a US layout (0: none). The shortcut service
  // only fires Shift with a digit or a symbol key when it is given that character without
  // the Shift bit: Ctrl+Shift+1 is Ctrl+!.
  std::int32_t shifted;
};

// Keys whose Qt code is not their virtual-key code. Letters, digits and the space bar share
// theirs (Qt::Key_A is 0x41, as VK 'A').
constexpr std::array kKeys = {
    KeyName{0x08, kQtEscape + 0x03, 0},  // Backspace
    KeyName{0x09, kQtEscape + 0x01, 0},  // Tab
    KeyName{0x0D, kQtEscape + 0x04, 0},  // Return
    KeyName{0x13, kQtEscape + 0x08, 0},  // Pause
    KeyName{0x1B, kQtEscape, 0},         // Escape
    KeyName{0x21, kQtEscape + 0x16, 0},  // Page Up
    KeyName{0x22, kQtEscape + 0x17, 0},  // Page Down
    KeyName{0x23, kQtEscape + 0x11, 0},  // End
    KeyName{0x24, kQtEscape + 0x10, 0},  // Home
    KeyName{0x25, kQtEscape + 0x12, 0},  // Left
    KeyName{0x26, kQtEscape + 0x13, 0},  // Up
    KeyName{0x27, kQtEscape + 0x14, 0},  // Right
    KeyName{0x28, kQtEscape + 0x15, 0},  // Down
    KeyName{0x2C, kQtEscape + 0x09, 0},  // Print Screen
    KeyName{0x2D, kQtEscape + 0x06, 0},  // Insert
    KeyName{0x2E, kQtEscape + 0x07, 0},  // Delete
    KeyName{0xBA, ';', ':'},
    KeyName{0xBB, '=', '+'},
    KeyName{0xBC, ',', '<'},
    KeyName{0xBD, '-', '_'},
    KeyName{0xBE, '.', '>'},
    KeyName{0xBF, '/', '?'},
    KeyName{0xC0, '`', '~'},
    KeyName{0xDB, '[', '{'},
    KeyName{0xDC, '\\', '|'},
    KeyName{0xDD, ']', '}'},
    KeyName{0xDE, '\'', '"'},
};

// What Shift gives on the digit keys 0 to 9 of a US layout.
constexpr std::array<std::int32_t, 10> kShiftedDigits = {')', '!', '@', '#', '$',
                                                         '%', '^', '&', '*', '('};

KeyName Find(std::int32_t virtualKey) {
  if ((virtualKey >= 'A' && virtualKey <= 'Z') || virtualKey == ' ') {
    return {virtualKey, virtualKey, 0};
  }
  if (virtualKey >= '0' && virtualKey <= '9') {
    return {virtualKey, virtualKey, kShiftedDigits[virtualKey - '0']};
  }
  // F1 to F24.
  if (virtualKey >= 0x70 && virtualKey <= 0x87) {
    return {virtualKey, kQtF1 + (virtualKey - 0x70), 0};
  }
  for (const KeyName& key : kKeys) {
    if (key.virtualKey == virtualKey) {
      return key;
    }
  }
  // Keypad keys are left out too: the service did not fire them with the keypad bit.
  return {virtualKey, kNoQtKey, 0};
}

}  // namespace

std::int32_t QtKeyFromHotKey(std::int32_t modifiers, std::int32_t virtualKey,
                             std::int32_t shifted) {
  const KeyName key = Find(virtualKey);
  if (key.qtKey == kNoQtKey) {
    return kNoQtKey;
  }
  std::int32_t code = key.qtKey;
  if (modifiers & kModShift) {
    // Only digit and symbol keys change their character with Shift as the service sees it;
    // letters, function and editing keys keep the Shift bit.
    if (key.shifted != 0) {
      code = shifted != 0 ? shifted : key.shifted;
    } else {
      code |= kQtShift;
    }
  }
  if (modifiers & kModControl) code |= kQtControl;
  if (modifiers & kModAlt) code |= kQtAlt;
  if (modifiers & kModWin) code |= kQtMeta;
  return code;
}

std::int32_t ShiftedQtKey(unsigned long keySym) {
  constexpr unsigned long kUnicodeKeySyms = 0x01000000;
  std::int32_t character = 0;
  if ((keySym >= 0x20 && keySym <= 0x7E) || (keySym >= 0xA0 && keySym <= 0xFF)) {
    character = static_cast<std::int32_t>(keySym);  // Latin-1 keysyms are their characters
  } else if (keySym >= kUnicodeKeySyms + 0x100 && keySym <= kUnicodeKeySyms + 0x10FFFF) {
    character = static_cast<std::int32_t>(keySym - kUnicodeKeySyms);
  }
  if ((character >= 'a' && character <= 'z') ||
      (character >= 0xE0 && character <= 0xFE && character != 0xF7)) {
    character -= 0x20;
  }
  return character;
}

}  // namespace platform::kwin
