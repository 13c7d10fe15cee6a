#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace forms {
class FormEvents;
}

// The text box's keystrokes as the form's KeyDown and KeyPress events, with Windows' numbers:
// the virtual-key code and the Shift/Ctrl/Alt mask at key-down, then the typed character's
// code, as Windows' message loop turns a key into a character.
namespace forms::gtk {

struct KeyStroke {
  std::int16_t keyCode;    // virtual-key code; 0 when Windows has none for the key
  std::int16_t shift;      // Shift 1, Ctrl 2, Alt 4
  std::int16_t character;  // 0 when the key types no character
};

KeyStroke TranslateKey(const GdkEventKey& event);

// Routes the box's keys to `events` as control `control`.
void AttachKeyBox(GtkWidget* entry, FormEvents& events, int control);

}  // namespace forms::gtk
