#pragma once

#include <cstdint>
#include <string>

// Hotkeys as GNOME Shell grabs them: an accelerator in GTK's notation ("<Control><Alt>F9"),
// modifiers in angle brackets before the key's X keysym name. The Shell finds the keys that give
// that keysym in the layout of the moment.
namespace platform::gnome {

// The accelerator of a RegisterHotKey combination (MOD_* flags, a Windows virtual-key code);
// empty when the Shell has no name for the key, or it is a modifier key itself.
std::string AcceleratorFor(std::int32_t modifiers, std::int32_t virtualKey);

}  // namespace platform::gnome
