// RegisterHotKey on GNOME: a key combination the extension grabs in the Shell, which hears it
// whichever window has the focus, Wayland windows' too. Its presses come as a signal to the
// program alone and become WM_HOTKEY through the window's procedure slot, as the X11 desktop's
// key grabs do. The Shell takes the grab back while the screen is locked (it disables the
// extension); the program grabs again once the extension is back.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/gnome/accelerators_gnome.h"
#include "platform/linux/gnome/gnome.h"
#include "platform/linux/window_procs_linux.h"
#include "platform/linux/x11/server_keymap_x11.h"
#include "platform/user32.h"
#include "platform/window_proc_slots.h"

namespace platform::gnome {
namespace {

struct Registration {
  WindowHandle window;
  std::int32_t id;
  std::string accelerator;
  LParam lParam;  // as WM_HOTKEY carries it: the modifiers, and the virtual key above them
};

// The extension holds one combination for the program, and the program needs one.
std::optional<Registration> g_hotKey;

// The combination on the very key the user typed into the key box: the key box reads keys
// through Xwayland, whose keymap is the Shell's, so its table finds the key that gives the code
// on the current layout (the ü key of a German layout for the code of the ;: key). A code no key
// gives is asked for by its keysym's name.
std::string AcceleratorOf(std::int32_t modifiers, std::int32_t virtualKey) {
  const std::string named = AcceleratorFor(modifiers, virtualKey);
  if (named.empty()) {
    return {};
  }
  const std::vector<unsigned> keys =
      x11::KeyCodesOf(x11::ServerKeymap(), virtualKey, x11::ActiveGroup());
  return keys.empty() ? named : AcceleratorForKeyCode(modifiers, keys.front());
}

bool Grab(const std::string& accelerator) {
  GVariant* reply = Call("GrabHotKey", g_variant_new("(s)", accelerator.c_str()));
  if (!reply) {
    return false;
  }
  gboolean grabbed = FALSE;
  g_variant_get(reply, "(b)", &grabbed);
  g_variant_unref(reply);
  return grabbed;
}

bool Ungrab() {
  GVariant* reply = Call("UngrabHotKey", nullptr);
  if (!reply) {
    return false;
  }
  gboolean released = FALSE;
  g_variant_get(reply, "(b)", &released);
  g_variant_unref(reply);
  return released;
}

}  // namespace

int RegisterHotKey(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                   std::int32_t virtualKey) {
  const std::string accelerator = AcceleratorOf(modifiers, virtualKey);
  if (window == 0 || accelerator.empty() || g_hotKey || !Serving()) {
    return 0;
  }
  // Refused when the Shell or another program holds the combination (Alt+F2, say).
  if (!Grab(accelerator)) {
    return 0;
  }
  g_hotKey = Registration{window, id, accelerator, HotKeyLParam(modifiers, virtualKey)};
  return 1;
}

int UnregisterHotKey(WindowHandle window, std::int32_t id) {
  if (!g_hotKey || g_hotKey->window != window || g_hotKey->id != id) {
    return 0;
  }
  // Without the extension there is no grab to give back: it took it when it went.
  if (Serving() && !Ungrab()) {
    return 0;  // the key may still be held: keep delivering it
  }
  g_hotKey.reset();
  return 1;
}

void HotKeyPressed() {
  if (!g_hotKey) {
    return;
  }
  // A copy: the window procedure may unregister.
  const Registration press = *g_hotKey;
  DeliverMessage(press.window, kWmHotKey, static_cast<WParam>(press.id), press.lParam);
}

void ResumeHotKeys() {
  // Another program may have taken the combination meanwhile: the hotkey is then silent, as
  // after any refused grab, until the user confirms another.
  if (g_hotKey && !Grab(g_hotKey->accelerator)) {
    std::fprintf(stderr, "Hovlark: the hotkey %s is held by another program now.\n",
                 g_hotKey->accelerator.c_str());
  }
}

void EndHotKeys() {
  if (g_hotKey && Serving()) {
    Ungrab();
  }
  g_hotKey.reset();
}

}  // namespace platform::gnome
