#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Windows virtual-key codes for the keys of an XKB keymap, both ways, from one table.
//
// On Windows a key's code depends on the layout: a letter key gives its Latin letter wherever
// the layout puts it, a non-Latin layout gives the letter of the QWERTY key at the same place,
// a digit key gives its digit whatever level the digit is on. X names a physical key by its
// keycode and what it means by the keymap, so the table is built by scanning every keycode,
// group and level of the keymap once; the code a key gives and the keys that give a code are
// both read from it. Nothing here talks to a server: the table is built from what a scan found,
// by the server's keymap in the program and by a compiled keymap in the tests.
namespace platform::x11 {

using KeySymValue = unsigned long;  // an X KeySym, without X's headers
inline constexpr KeySymValue kNoKeySym = 0;

// One key as the scan found it.
struct ScannedKey {
  unsigned keyCode;
  std::string name;  // XKB's name of its place on the keyboard: "AD01" is QWERTY's Q
  // For each group of the keymap, the key's keysyms by level (kNoKeySym for an empty level).
  // A key with fewer groups than the keymap is listed under the group the keyboard uses for
  // it, as XKB brings an out-of-range group back into range.
  std::vector<std::vector<KeySymValue>> groups;
};

// One level of one key in one group, and the virtual key it gives.
struct KeyRow {
  unsigned keyCode;
  int group;
  int level;
  KeySymValue keySym;
  std::int32_t virtualKey;  // 0: none
};

// The keymap as the program uses it. Rebuilt whole when the keymap changes.
struct Keymap {
  int groups = 0;
  std::vector<KeyRow> rows;
  // The modifier bits each keycode sets (X's modifier map); 0 for keys that set none.
  std::array<std::uint8_t, 256> modifiers{};
};

// The table of `keys` in a keymap of `groups` groups; the modifier map is left empty.
Keymap BuildKeymap(const std::vector<ScannedKey>& keys, int groups);

// The virtual key that the key `keyCode` gives in `group` when it typed `keySym` (which picks
// the level for keys whose code depends on it, such as the keypad with and without Num Lock);
// 0 when Windows has no code for it.
std::int32_t VirtualKeyOf(const Keymap& keymap, unsigned keyCode, int group, KeySymValue keySym);

// The keys that give `virtualKey` in `group`, to grab it: those that give it unshifted or
// shifted (both Shift keys for 16; the keypad's 7 for 103, with Num Lock), else those that give
// it at a higher level only (a layout with arrows on AltGr keeps its arrow keys for 37).
std::vector<unsigned> KeyCodesOf(const Keymap& keymap, std::int32_t virtualKey, int group);

// The modifier bit that Num Lock sets (usually Mod2), 0 when no key carries Num Lock.
unsigned NumLockMask(const Keymap& keymap);

}  // namespace platform::x11
