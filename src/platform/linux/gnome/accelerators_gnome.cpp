#include "platform/linux/gnome/accelerators_gnome.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/user32.h"

namespace platform::gnome {
namespace {

constexpr std::int32_t kModWin = 8;

struct KeyName {
  std::int32_t virtualKey;
  std::string_view keysym;
};

// Keys whose keysym is not their virtual-key code's character. The punctuation keys are named
// by what they give on a US layout, as Windows names them (VK_OEM_1 is the ;: key).
constexpr std::array kKeys = {
    KeyName{0x08, "BackSpace"}, KeyName{0x09, "Tab"},          KeyName{0x0D, "Return"},
    KeyName{0x13, "Pause"},     KeyName{0x1B, "Escape"},       KeyName{0x20, "space"},
    KeyName{0x21, "Page_Up"},   KeyName{0x22, "Page_Down"},    KeyName{0x23, "End"},
    KeyName{0x24, "Home"},      KeyName{0x25, "Left"},         KeyName{0x26, "Up"},
    KeyName{0x27, "Right"},     KeyName{0x28, "Down"},         KeyName{0x2C, "Print"},
    KeyName{0x2D, "Insert"},    KeyName{0x2E, "Delete"},       KeyName{0x6A, "KP_Multiply"},
    KeyName{0x6B, "KP_Add"},    KeyName{0x6D, "KP_Subtract"},  KeyName{0x6E, "KP_Decimal"},
    KeyName{0x6F, "KP_Divide"}, KeyName{0xBA, "semicolon"},    KeyName{0xBB, "equal"},
    KeyName{0xBC, "comma"},     KeyName{0xBD, "minus"},        KeyName{0xBE, "period"},
    KeyName{0xBF, "slash"},     KeyName{0xC0, "grave"},        KeyName{0xDB, "bracketleft"},
    KeyName{0xDC, "backslash"}, KeyName{0xDD, "bracketright"}, KeyName{0xDE, "apostrophe"},
};

std::string KeysymName(std::int32_t virtualKey) {
  // Letters by their lower-case keysym: the Shell adds Shift itself when it is asked for.
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    return std::string(1, static_cast<char>(virtualKey - 'A' + 'a'));
  }
  if (virtualKey >= '0' && virtualKey <= '9') {
    return std::string(1, static_cast<char>(virtualKey));
  }
  // The keypad's digits, VK_NUMPAD0 to VK_NUMPAD9.
  if (virtualKey >= 0x60 && virtualKey <= 0x69) {
    return std::string("KP_").append(std::to_string(virtualKey - 0x60));
  }
  // F1 to F24.
  if (virtualKey >= 0x70 && virtualKey <= 0x87) {
    return std::string("F").append(std::to_string(virtualKey - 0x70 + 1));
  }
  for (const KeyName& key : kKeys) {
    if (key.virtualKey == virtualKey) {
      return std::string(key.keysym);
    }
  }
  return {};
}

std::string ModifierNames(std::int32_t modifiers) {
  std::string names;
  if (modifiers & kModControl) names += "<Control>";
  if (modifiers & kModAlt) names += "<Alt>";
  if (modifiers & kModShift) names += "<Shift>";
  if (modifiers & kModWin) names += "<Super>";
  return names;
}

}  // namespace

std::string AcceleratorFor(std::int32_t modifiers, std::int32_t virtualKey) {
  const std::string key = KeysymName(virtualKey);
  if (key.empty()) {
    return {};
  }
  return ModifierNames(modifiers) + key;
}

std::string AcceleratorForKeyCode(std::int32_t modifiers, unsigned keyCode) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", keyCode);
  return ModifierNames(modifiers) + hex;
}

}  // namespace platform::gnome
