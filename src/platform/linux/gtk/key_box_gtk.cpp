#include "platform/linux/gtk/key_box_gtk.h"

#include <gdk/gdkkeysyms.h>

#include "platform/forms.h"
#include "platform/linux/x11/server_keymap_x11.h"

namespace forms::gtk {
namespace {

constexpr std::int16_t kVkShift = 0x10;
constexpr std::int16_t kVkControl = 0x11;
constexpr std::int16_t kVkMenu = 0x12;

constexpr std::int16_t kBackspace = 8;
constexpr std::int16_t kEnter = 13;
constexpr std::int16_t kEscape = 27;

struct KeyBox {
  FormEvents* events;
  int control;
};

// The code Windows gives the key on this layout, whichever level the modifiers chose: the
// same table finds the key again when the code is grabbed.
std::int16_t VirtualKey(const GdkEventKey& event) {
  return static_cast<std::int16_t>(
      platform::x11::VirtualKeyOfKey(event.hardware_keycode, event.group, event.keyval));
}

// The character Windows would make of the key: none while Alt is held (that is a menu
// accelerator there), control codes for Ctrl with a letter or bracket.
std::int16_t Character(const GdkEventKey& event) {
  if (event.state & GDK_MOD1_MASK) {
    return 0;
  }
  switch (event.keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return kEnter;
    case GDK_KEY_Escape: return kEscape;
    case GDK_KEY_BackSpace: return kBackspace;
    default: break;
  }
  const gunichar c = gdk_keyval_to_unicode(event.keyval);
  if (event.state & GDK_CONTROL_MASK) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '[' || c == '\\' || c == ']') {
      return static_cast<std::int16_t>(c & 0x1F);
    }
    return 0;
  }
  if (c < 0x20 || c == 0x7F) {
    return 0;
  }
  return static_cast<std::int16_t>(c);
}

bool MovesFocus(const GdkEventKey& event) {
  return (event.keyval == GDK_KEY_Tab || event.keyval == GDK_KEY_ISO_Left_Tab ||
          event.keyval == GDK_KEY_KP_Tab) &&
         !(event.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK));
}

// Keys that work from anywhere in a window: Alt+F4 closes it and Alt+Space opens the window
// menu. The window and the window manager handle them.
bool BelongsToWindow(const GdkEventKey& event) {
  return (event.state & GDK_MOD1_MASK) &&
         (event.keyval == GDK_KEY_F4 || event.keyval == GDK_KEY_space);
}

gboolean OnKeyPress(GtkWidget* /*entry*/, GdkEventKey* event, gpointer data) {
  if (MovesFocus(*event) || BelongsToWindow(*event)) {
    return FALSE;
  }
  const auto* box = static_cast<const KeyBox*>(data);
  const KeyStroke stroke = TranslateKey(*event);
  bool handled = true;
  if (stroke.keyCode != 0) {
    std::int16_t keyCode = stroke.keyCode;
    std::int16_t shift = stroke.shift;
    box->events->KeyDown(box->control, keyCode, shift);
    handled = keyCode == 0;
  }
  if (stroke.character != 0) {
    std::int16_t keyAscii = stroke.character;
    box->events->KeyPress(box->control, keyAscii);
    handled = handled && keyAscii == 0;
  }
  // A key or character handed back as 0 goes no further: the box shows only what the
  // handlers wrote. One handed back unchanged reaches the box as typed.
  return handled ? TRUE : FALSE;
}

}  // namespace

KeyStroke TranslateKey(const GdkEventKey& event) {
  std::int16_t shift = 0;
  if (event.state & GDK_SHIFT_MASK) shift |= kShiftMask;
  if (event.state & GDK_CONTROL_MASK) shift |= kCtrlMask;
  if (event.state & GDK_MOD1_MASK) shift |= kAltMask;
  const std::int16_t keyCode = VirtualKey(event);
  // X gives the state before the key; Windows counts a modifier key as held at its own
  // key-down (Ctrl alone is 17 with Ctrl).
  switch (keyCode) {
    case kVkShift: shift |= kShiftMask; break;
    case kVkControl: shift |= kCtrlMask; break;
    case kVkMenu: shift |= kAltMask; break;
    default: break;
  }
  return {keyCode, shift, Character(event)};
}

void AttachKeyBox(GtkWidget* entry, FormEvents& events, int control) {
  // The box lives as long as the entry.
  auto* box = new KeyBox{&events, control};
  g_signal_connect_data(
      entry, "key-press-event", G_CALLBACK(OnKeyPress), box,
      [](gpointer data, GClosure*) { delete static_cast<KeyBox*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace forms::gtk
