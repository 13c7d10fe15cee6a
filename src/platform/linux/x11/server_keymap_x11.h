#pragma once

#include <cstdint>

#include "platform/linux/x11/key_table_x11.h"

union _XEvent;  // Xlib's XEvent; its header defines names (KeyPress) that the forms use

// The server's keymap as one table (key_table_x11.h): scanned when first needed, and again after
// the keymap or the modifier map changes. The key box and the hotkey grabs both read it, so the key
// a user types is the key that is grabbed.
namespace platform::x11 {

// The table of the keymap the server uses now; empty when the server has no XKB.
const Keymap& ServerKeymap();

// The XKB group the keyboard types in now (the second layout of "us,ru" is 1).
int ActiveGroup();

// The virtual-key code of a key event: the key's keycode, the group it was typed in and the
// keysym it gave; 0 when Windows has no code for it.
std::int32_t VirtualKeyOfKey(unsigned keyCode, int group, KeySymValue keySym);

// Looks at an event of the program's connection: true when it tells of a new keymap, a new
// modifier map or another active group, after which the keys of a code may be others.
bool KeyboardChanged(const _XEvent& event);

}  // namespace platform::x11
