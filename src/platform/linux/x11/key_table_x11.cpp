#include "platform/linux/x11/key_table_x11.h"

#include <X11/keysym.h>

#include <algorithm>
#include <bitset>

namespace platform::x11 {
namespace {

struct KeyName {
  std::int32_t virtualKey;
  KeySymValue keySym;
};

// Keys whose code is the same on every layout: what they do, not a character, names them.
constexpr KeyName kFunctionKeys[] = {
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x09, XK_ISO_Left_Tab},
    {0x09, XK_KP_Tab},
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
    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},
    // Windows calls the keypad's decimal key VK_DECIMAL whether it types a point or a comma
    // (German keyboards).
    {0x6E, XK_KP_Separator},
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
};

constexpr std::int32_t kVkA = 0x41;
constexpr std::int32_t kVk0 = 0x30;
constexpr std::int32_t kVkF1 = 0x70;

// The codes Windows gives the four punctuation keys that it names by their character on
// every layout ("+", ",", "-", ".").
constexpr KeyName kNamedPunctuation[] = {
    {0xBB, XK_plus},
    {0xBC, XK_comma},
    {0xBD, XK_minus},
    {0xBE, XK_period},
};

// What each place on the keyboard gives on a US keyboard, by XKB's key names.
struct Place {
  char name[5];
  std::int32_t virtualKey;
};
constexpr Place kUsPlaces[] = {
    {"TLDE", 0xC0}, {"AE01", '1'},  {"AE02", '2'},  {"AE03", '3'},  {"AE04", '4'},  {"AE05", '5'},
    {"AE06", '6'},  {"AE07", '7'},  {"AE08", '8'},  {"AE09", '9'},  {"AE10", '0'},  {"AE11", 0xBD},
    {"AE12", 0xBB}, {"AD01", 'Q'},  {"AD02", 'W'},  {"AD03", 'E'},  {"AD04", 'R'},  {"AD05", 'T'},
    {"AD06", 'Y'},  {"AD07", 'U'},  {"AD08", 'I'},  {"AD09", 'O'},  {"AD10", 'P'},  {"AD11", 0xDB},
    {"AD12", 0xDD}, {"BKSL", 0xDC}, {"AC01", 'A'},  {"AC02", 'S'},  {"AC03", 'D'},  {"AC04", 'F'},
    {"AC05", 'G'},  {"AC06", 'H'},  {"AC07", 'J'},  {"AC08", 'K'},  {"AC09", 'L'},  {"AC10", 0xBA},
    {"AC11", 0xDE}, {"AB01", 'Z'},  {"AB02", 'X'},  {"AB03", 'C'},  {"AB04", 'V'},  {"AB05", 'B'},
    {"AB06", 'N'},  {"AB07", 'M'},  {"AB08", 0xBC}, {"AB09", 0xBE}, {"AB10", 0xBF}, {"LSGT", 0xE2},
};

// US punctuation, unshifted and shifted, for a key at a place of its own.
constexpr KeyName kUsPunctuation[] = {
    {0xBA, XK_semicolon},  {0xBA, XK_colon},      {0xBB, XK_equal},        {0xBB, XK_plus},
    {0xBC, XK_comma},      {0xBC, XK_less},       {0xBD, XK_minus},        {0xBD, XK_underscore},
    {0xBE, XK_period},     {0xBE, XK_greater},    {0xBF, XK_slash},        {0xBF, XK_question},
    {0xC0, XK_grave},      {0xC0, XK_asciitilde}, {0xDB, XK_bracketleft},  {0xDB, XK_braceleft},
    {0xDC, XK_backslash},  {0xDC, XK_bar},        {0xDD, XK_bracketright}, {0xDD, XK_braceright},
    {0xDE, XK_apostrophe}, {0xDE, XK_quotedbl},
};

// Windows' codes for punctuation keys ("OEM" keys), in the order a key without a better
// code is given the first one still free.
constexpr std::int32_t kPunctuationCodes[] = {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0,
                                              0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE2};

std::int32_t FunctionKey(KeySymValue keySym) {
  if (keySym >= XK_F1 && keySym <= XK_F24) {
    return kVkF1 + static_cast<std::int32_t>(keySym - XK_F1);
  }
  for (const KeyName& key : kFunctionKeys) {
    if (key.keySym == keySym) {
      return key.virtualKey;
    }
  }
  return 0;
}

// Whether the keysym types something (a character or a dead key for one) rather than acts.
bool TypesCharacter(KeySymValue keySym) {
  if (keySym == kNoKeySym || FunctionKey(keySym) != 0) {
    return false;
  }
  return (keySym >= 0x20 && keySym < 0xFE00) ||                   // Latin-1, legacy sets
         (keySym >= XK_dead_grave && keySym <= XK_dead_greek) ||  // dead keys
         (keySym >= 0x01000100 && keySym <= 0x0110FFFF);          // Unicode
}

std::int32_t LatinLetter(KeySymValue keySym) {
  if (keySym >= XK_a && keySym <= XK_z) return kVkA + static_cast<std::int32_t>(keySym - XK_a);
  if (keySym >= XK_A && keySym <= XK_Z) return kVkA + static_cast<std::int32_t>(keySym - XK_A);
  return 0;
}

std::int32_t Digit(KeySymValue keySym) {
  return keySym >= XK_0 && keySym <= XK_9 ? kVk0 + static_cast<std::int32_t>(keySym - XK_0) : 0;
}

std::int32_t Lookup(const KeyName* begin, const KeyName* end, KeySymValue keySym) {
  const KeyName* found =
      std::find_if(begin, end, [&](const KeyName& k) { return k.keySym == keySym; });
  return found == end ? 0 : found->virtualKey;
}

std::int32_t UsPlace(const std::string& name) {
  for (const Place& place : kUsPlaces) {
    if (name == place.name) {
      return place.virtualKey;
    }
  }
  return 0;
}

// A key in one group while its code is being chosen.
struct Candidate {
  const ScannedKey* key;
  const std::vector<KeySymValue>* levels;
  std::int32_t virtualKey = 0;

  // The keysym a user reads on the key: its first two levels (unshifted and shifted).
  KeySymValue Level(std::size_t level) const {
    return level < levels->size() ? (*levels)[level] : kNoKeySym;
  }
};

// Gives each character key of one group its code. Letters and digits first, as Windows does on
// any layout; then "+ , - ." by their character (on Latin layouts: a non-Latin layout names
// every key by its place, as Windows does); then the US key at the same place; then the US
// key of the same character; then the first punctuation code left. A code already given to a
// key of this group is not given again, so that every key keeps a code of its own and the
// code finds its key back.
void ChooseCodes(std::vector<Candidate>& keys) {
  std::bitset<256> taken;
  // `own`: the key carries the letter or digit itself. Such codes may repeat (a layout with two
  // keys for one letter): both keys give it, and a grab takes both.
  const auto give = [&](Candidate& key, std::int32_t code, bool own = false) {
    if (key.virtualKey != 0 || code <= 0 || code > 0xFF) {
      return;
    }
    if (!own && taken.test(static_cast<std::size_t>(code))) {
      return;
    }
    key.virtualKey = code;
    taken.set(static_cast<std::size_t>(code));
  };

  bool latin = false;
  for (Candidate& key : keys) {
    for (std::size_t level : {0u, 1u}) {
      if (LatinLetter(key.Level(level)) != 0) {
        give(key, LatinLetter(key.Level(level)), true);
        latin = true;
      }
    }
  }
  for (Candidate& key : keys) {
    give(key, Digit(key.Level(0)), true);
    give(key, Digit(key.Level(1)), true);
  }
  if (latin) {
    for (Candidate& key : keys) {
      give(key, Lookup(std::begin(kNamedPunctuation), std::end(kNamedPunctuation), key.Level(0)));
      give(key, Lookup(std::begin(kNamedPunctuation), std::end(kNamedPunctuation), key.Level(1)));
    }
  }
  for (Candidate& key : keys) {
    give(key, UsPlace(key.key->name));
  }
  for (Candidate& key : keys) {
    give(key, Lookup(std::begin(kUsPunctuation), std::end(kUsPunctuation), key.Level(0)));
    give(key, Lookup(std::begin(kUsPunctuation), std::end(kUsPunctuation), key.Level(1)));
  }
  for (Candidate& key : keys) {
    for (std::int32_t code : kPunctuationCodes) {
      give(key, code);
    }
  }
}

// The server keeps a locked group when a new keymap has fewer groups (the second layout of
// "us,ru", then "fr"), and XKB brings it back into range by wrapping.
int GroupInRange(const Keymap& keymap, int group) {
  return keymap.groups > 0 && group >= 0 ? group % keymap.groups : 0;
}

}  // namespace

Keymap BuildKeymap(const std::vector<ScannedKey>& keys, int groups) {
  Keymap keymap;
  keymap.groups = groups;
  for (int group = 0; group < groups; ++group) {
    std::vector<Candidate> characterKeys;
    for (const ScannedKey& key : keys) {
      const auto g = static_cast<std::size_t>(group);
      if (g < key.groups.size() && !key.groups[g].empty() && TypesCharacter(key.groups[g][0])) {
        characterKeys.push_back({&key, &key.groups[g]});
      }
    }
    ChooseCodes(characterKeys);

    auto character = characterKeys.begin();
    for (const ScannedKey& key : keys) {
      const auto g = static_cast<std::size_t>(group);
      if (g >= key.groups.size()) {
        continue;
      }
      const std::vector<KeySymValue>& levels = key.groups[g];
      // A character key gives its code at every level; a function key gives each level's own
      // (the keypad) or else its first level's (Ctrl+Pause is Break, Alt+Print is Sys_Req).
      std::int32_t keyCode = 0;
      if (character != characterKeys.end() && character->key == &key) {
        keyCode = character->virtualKey;
        ++character;
      } else if (!levels.empty()) {
        keyCode = FunctionKey(levels[0]);
      }
      for (std::size_t level = 0; level < levels.size(); ++level) {
        if (levels[level] == kNoKeySym) {
          continue;
        }
        const std::int32_t own = FunctionKey(levels[level]);
        keymap.rows.push_back(
            {key.keyCode, group, static_cast<int>(level), levels[level], own != 0 ? own : keyCode});
      }
    }
  }
  return keymap;
}

std::int32_t VirtualKeyOf(const Keymap& keymap, unsigned keyCode, int group, KeySymValue keySym) {
  group = GroupInRange(keymap, group);
  const KeyRow* first = nullptr;
  for (const KeyRow& row : keymap.rows) {
    if (row.keyCode != keyCode || row.group != group) {
      continue;
    }
    if (row.keySym == keySym) {
      return row.virtualKey;
    }
    if (first == nullptr) {
      first = &row;
    }
  }
  // A keysym that no level of the key lists: the key's own code.
  return first != nullptr ? first->virtualKey : 0;
}

std::vector<unsigned> KeyCodesOf(const Keymap& keymap, std::int32_t virtualKey, int group) {
  std::vector<unsigned> shiftLevels;
  std::vector<unsigned> otherLevels;
  if (virtualKey == 0) {
    return shiftLevels;
  }
  group = GroupInRange(keymap, group);
  for (const KeyRow& row : keymap.rows) {
    if (row.group != group || row.virtualKey != virtualKey) {
      continue;
    }
    std::vector<unsigned>& found = row.level <= 1 ? shiftLevels : otherLevels;
    if (std::find(found.begin(), found.end(), row.keyCode) == found.end()) {
      found.push_back(row.keyCode);
    }
  }
  return shiftLevels.empty() ? otherLevels : shiftLevels;
}

unsigned NumLockMask(const Keymap& keymap) {
  for (const KeyRow& row : keymap.rows) {
    if (row.keySym == XK_Num_Lock && row.keyCode < keymap.modifiers.size() &&
        keymap.modifiers[row.keyCode] != 0) {
      return keymap.modifiers[row.keyCode];
    }
  }
  return 0;
}

}  // namespace platform::x11
