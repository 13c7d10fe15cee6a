// RegisterHotKey on X11: passive grabs of the key on the root window. The presses arrive on
// the toolkit's connection, where the forms backend turns them into WM_HOTKEY.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/linux/hotkeys.h"
#include "platform/linux/user32_x11.h"
#include "platform/linux/virtual_keys.h"
#include "platform/linux/x11.h"
#include "platform/user32.h"

namespace platform {
namespace {

constexpr std::int32_t kModAlt = 1;
constexpr std::int32_t kModControl = 2;
constexpr std::int32_t kModShift = 4;
constexpr std::int32_t kModWin = 8;
constexpr unsigned int kHotKeyModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

struct Grab {
  WindowHandle window;
  std::int32_t id;
  KeyCode keyCode;
  unsigned int modifiers;
  std::int32_t hotKeyModifiers;
  std::int32_t virtualKey;
};

std::vector<Grab>& Grabs() {
  static std::vector<Grab> grabs;
  return grabs;
}

unsigned int XModifiers(std::int32_t modifiers) {
  unsigned int mask = 0;
  if (modifiers & kModAlt) mask |= Mod1Mask;
  if (modifiers & kModControl) mask |= ControlMask;
  if (modifiers & kModShift) mask |= ShiftMask;
  if (modifiers & kModWin) mask |= Mod4Mask;
  return mask;
}

// The modifier bit that Num Lock sets on this server (usually Mod2).
unsigned int NumLockMask(Display* display) {
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned int mask = 0;
  if (map && numLock != 0) {
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) {
          mask = 1u << modifier;
        }
      }
    }
  }
  if (map) {
    XFreeModifiermap(map);
  }
  return mask;
}

// The same combination with every state of Caps Lock and Num Lock, which X counts as
// modifiers: a hotkey must work whatever the locks are.
std::array<unsigned int, 4> LockVariants(Display* display, unsigned int modifiers) {
  const unsigned int numLock = NumLockMask(display);
  return {modifiers, modifiers | LockMask, modifiers | numLock, modifiers | LockMask | numLock};
}

void Ungrab(Display* display, const Grab& grab) {
  for (unsigned int variant : LockVariants(display, grab.modifiers)) {
    XUngrabKey(display, grab.keyCode, variant, DefaultRootWindow(display));
  }
}

}  // namespace

namespace x11 {

int RegisterHotKey(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                   std::int32_t virtualKey) {
  Display* display = x11::Connection();
  const x11::KeySymValue keySym = x11::KeySymFromVirtualKey(virtualKey);
  const KeyCode keyCode = keySym == x11::kNoKeySym ? 0 : XKeysymToKeycode(display, keySym);
  if (window == 0 || keyCode == 0) {
    return 0;
  }
  const Grab grab = {window, id, keyCode, XModifiers(modifiers), modifiers, virtualKey};
  // As on Windows: one registration per window and identifier, and one per combination.
  if (std::any_of(Grabs().begin(), Grabs().end(), [&](const Grab& g) {
        return (g.window == window && g.id == id) ||
               (g.keyCode == grab.keyCode && g.modifiers == grab.modifiers);
      })) {
    return 0;
  }

  x11::ErrorTrap trap(display);
  for (unsigned int variant : LockVariants(display, grab.modifiers)) {
    XGrabKey(display, keyCode, variant, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
  }
  // BadAccess: another client holds the combination (in one of its lock variants).
  if (trap.Sync() != Success) {
    Ungrab(display, grab);
    trap.Sync();
    return 0;
  }
  Grabs().push_back(grab);
  return 1;
}

int UnregisterHotKey(WindowHandle window, std::int32_t id) {
  auto& grabs = Grabs();
  const auto it = std::find_if(grabs.begin(), grabs.end(),
                               [&](const Grab& g) { return g.window == window && g.id == id; });
  if (it == grabs.end()) {
    return 0;
  }
  Display* display = x11::Connection();
  x11::ErrorTrap trap(display);
  Ungrab(display, *it);
  if (trap.Sync() != Success) {
    return 0;  // the grab may still be held: keep delivering it
  }
  grabs.erase(it);
  return 1;
}

HotKeyPress FindHotKey(unsigned int keyCode, unsigned int state) {
  for (const Grab& grab : Grabs()) {
    if (grab.keyCode == keyCode && (state & kHotKeyModifiers) == grab.modifiers) {
      return {grab.window, grab.id,
              static_cast<LParam>((grab.virtualKey << 16) | (grab.hotKeyModifiers & 0xFFFF))};
    }
  }
  return {0, 0, 0};
}

}  // namespace x11
}  // namespace platform
