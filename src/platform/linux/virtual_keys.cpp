#include "platform/linux/virtual_keys.h"

#include <X11/keysym.h>

#include <array>

namespace platform::x11 {
namespace {

struct KeyName {
  std::int32_t virtualKey;
  KeySymValue keySym;
};

// Each code's first row is the keysym grabbed for it; further rows are other keysyms the same
// key produces (shifted punctuation, the right-hand modifier, the keypad's Enter).
constexpr KeyName kKeys[] = {
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x09, XK_ISO_Left_Tab},
    {0x0C, XK_Clear},
    {0x0D, XK_Return},
    {0x0D, XK_KP_Enter},
    {0x10, XK_Shift_L},
    {0x10, XK_Shift_R},
    {0x11, XK_Control_L},
    {0x11, XK_Control_R},
    {0x12, XK_Alt_L},
    {0x12, XK_Alt_R},
    {0x12, XK_Meta_L},
    {0x12, XK_Meta_R},
    {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},
    {0x1B, XK_Escape},
    {0x20, XK_space},
    {0x21, XK_Prior},
    {0x22, XK_Next},
    {0x23, XK_End},
    {0x24, XK_Home},
    {0x25, XK_Left},
    {0x26, XK_Up},
    {0x27, XK_Right},
    {0x28, XK_Down},
    {0x29, XK_Select},
    {0x2B, XK_Execute},
    {0x2C, XK_Print},
    {0x2D, XK_Insert},
    {0x2E, XK_Delete},
    {0x2F, XK_Help},
    // Digits and the characters above them on a US keyboard.
    {0x30, XK_0},
    {0x30, XK_parenright},
    {0x31, XK_1},
    {0x31, XK_exclam},
    {0x32, XK_2},
    {0x32, XK_at},
    {0x33, XK_3},
    {0x33, XK_numbersign},
    {0x34, XK_4},
    {0x34, XK_dollar},
    {0x35, XK_5},
    {0x35, XK_percent},
    {0x36, XK_6},
    {0x36, XK_asciicircum},
    {0x37, XK_7},
    {0x37, XK_ampersand},
    {0x38, XK_8},
    {0x38, XK_asterisk},
    {0x39, XK_9},
    {0x39, XK_parenleft},
    {0x5B, XK_Super_L},
    {0x5C, XK_Super_R},
    {0x5D, XK_Menu},
    // The keypad, with Num Lock on and off.
    {0x60, XK_KP_0},
    {0x61, XK_KP_1},
    {0x62, XK_KP_2},
    {0x63, XK_KP_3},
    {0x64, XK_KP_4},
    {0x65, XK_KP_5},
    {0x66, XK_KP_6},
    {0x67, XK_KP_7},
    {0x68, XK_KP_8},
    {0x69, XK_KP_9},
    {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},
    {0x6C, XK_KP_Separator},
    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},
    {0x2D, XK_KP_Insert},
    {0x23, XK_KP_End},
    {0x28, XK_KP_Down},
    {0x22, XK_KP_Next},
    {0x25, XK_KP_Left},
    {0x0C, XK_KP_Begin},
    {0x27, XK_KP_Right},
    {0x24, XK_KP_Home},
    {0x26, XK_KP_Up},
    {0x21, XK_KP_Prior},
    {0x2E, XK_KP_Delete},
    {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock},
    // US punctuation, unshifted and shifted.
    {0xBA, XK_semicolon},
    {0xBA, XK_colon},
    {0xBB, XK_equal},
    {0xBB, XK_plus},
    {0xBC, XK_comma},
    {0xBC, XK_less},
    {0xBD, XK_minus},
    {0xBD, XK_underscore},
    {0xBE, XK_period},
    {0xBE, XK_greater},
    {0xBF, XK_slash},
    {0xBF, XK_question},
    {0xC0, XK_grave},
    {0xC0, XK_asciitilde},
    {0xDB, XK_bracketleft},
    {0xDB, XK_braceleft},
    {0xDC, XK_backslash},
    {0xDC, XK_bar},
    {0xDD, XK_bracketright},
    {0xDD, XK_braceright},
    {0xDE, XK_apostrophe},
    {0xDE, XK_quotedbl},
};

// Letters and function keys run in parallel in both numberings, so they are ranges.
constexpr std::int32_t kVkA = 0x41, kVkZ = 0x5A;
constexpr std::int32_t kVkF1 = 0x70, kVkF24 = 0x87;

}  // namespace

KeySymValue KeySymFromVirtualKey(std::int32_t virtualKey) {
  if (virtualKey >= kVkA && virtualKey <= kVkZ) {
    // The lower-case keysym is the one the key's first level carries.
    return XK_a + static_cast<KeySymValue>(virtualKey - kVkA);
  }
  if (virtualKey >= kVkF1 && virtualKey <= kVkF24) {
    return XK_F1 + static_cast<KeySymValue>(virtualKey - kVkF1);
  }
  for (const KeyName& key : kKeys) {
    if (key.virtualKey == virtualKey) {
      return key.keySym;
    }
  }
  return kNoKeySym;
}

std::int32_t VirtualKeyFromKeySym(KeySymValue keySym) {
  if (keySym >= XK_a && keySym <= XK_z) {
    return kVkA + static_cast<std::int32_t>(keySym - XK_a);
  }
  if (keySym >= XK_A && keySym <= XK_Z) {
    return kVkA + static_cast<std::int32_t>(keySym - XK_A);
  }
  if (keySym >= XK_F1 && keySym <= XK_F24) {
    return kVkF1 + static_cast<std::int32_t>(keySym - XK_F1);
  }
  for (const KeyName& key : kKeys) {
    if (key.keySym == keySym) {
      return key.virtualKey;
    }
  }
  return 0;
}

}  // namespace platform::x11
