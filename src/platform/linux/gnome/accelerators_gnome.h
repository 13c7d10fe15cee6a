#pragma once

#include <cstdint>
#include <string>

// Hotkeys as GNOME Shell grabs them: an accelerator in GTK's notation, modifiers in angle
// brackets before the key: its X keysym name ("<Control><Alt>F9"), for which the Shell finds the
// keys that give it in the layout of the moment, or its keycode in hexadecimal ("<Control>0x4b"),
// one physical key whatever the layout.
namespace platform::gnome {

// The accelerator of a RegisterHotKey combination (MOD_* flags, a Windows virtual-key code) by
// the key's keysym name, the punctuation keys named as on a US layout; empty when the Shell has
// no name for the key, or it is a modifier key itself.
std::string AcceleratorFor(std::int32_t modifiers, std::int32_t virtualKey);

// The same combination on the key `keyCode` (an X keycode, as the Shell's keymap numbers keys).
std::string AcceleratorForKeyCode(std::int32_t modifiers, unsigned keyCode);

}  // namespace platform::gnome
