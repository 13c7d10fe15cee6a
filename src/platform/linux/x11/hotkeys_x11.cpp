// RegisterHotKey on X11: passive grabs of the key on the root window. The presses arrive on
// the toolkit's connection, where the forms backend turns them into WM_HOTKEY.
//
// Windows registers a virtual-key code and finds its key at each press; X grabs a keycode. So
// each hotkey keeps its code and the grabs that stand for it now, and when the keymap, the
// modifier map or the active group changes, the grabs move to the keys that give the code.

#include "platform/linux/x11/hotkeys_x11.h"

#include <algorithm>
#include <vector>

#include "platform/linux/window_procs_linux.h"
#include "platform/linux/x11/server_keymap_x11.h"
#include "platform/linux/x11/user32_x11.h"
#include "platform/linux/x11/x11.h"
#include "platform/user32.h"
#include "platform/window_proc_slots.h"

namespace platform {
namespace {

constexpr std::int32_t kModWin = 8;
constexpr unsigned int kHotKeyModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// One passive grab: a key with one exact set of modifiers.
struct KeyGrab {
  unsigned int keyCode;
  unsigned int modifiers;  // as grabbed, lock modifiers included
  unsigned int held;       // the hotkey's own modifiers that a press of the key comes with
  bool modifierKey;        // the key is itself a modifier (Shift alone as the hotkey)

  bool operator==(const KeyGrab& other) const {
    return keyCode == other.keyCode && modifiers == other.modifiers;
  }
};

struct HotKey {
  WindowHandle window;
  std::int32_t id;
  std::int32_t modifiers;
  std::int32_t virtualKey;
  std::vector<KeyGrab> grabs;  // what is grabbed for it now, so that exactly that is released
};

std::vector<HotKey>& HotKeys() {
  static std::vector<HotKey> hotKeys;
  return hotKeys;
}

unsigned int XModifiers(std::int32_t modifiers) {
  unsigned int mask = 0;
  if (modifiers & kModAlt) mask |= Mod1Mask;
  if (modifiers & kModControl) mask |= ControlMask;
  if (modifiers & kModShift) mask |= ShiftMask;
  if (modifiers & kModWin) mask |= Mod4Mask;
  return mask;
}

// The grabs that stand for the hotkey under the keymap now: every key that gives its code in
// the active group, with every state of Caps Lock and Num Lock, which X counts as modifiers.
// X compares a passive grab with the modifiers held before the key, and a modifier key is not
// yet held when it goes down: as the main key it is grabbed without its own bit, or Shift
// alone could never fire.
std::vector<KeyGrab> GrabsFor(std::int32_t modifiers, std::int32_t virtualKey) {
  const x11::Keymap& keymap = x11::ServerKeymap();
  const unsigned int numLock = x11::NumLockMask(keymap);
  std::vector<KeyGrab> grabs;
  for (unsigned int keyCode : x11::KeyCodesOf(keymap, virtualKey, x11::ActiveGroup())) {
    const unsigned int own = keyCode < keymap.modifiers.size() ? keymap.modifiers[keyCode] : 0;
    const unsigned int held = XModifiers(modifiers) & ~own;
    const unsigned int capsLock = LockMask;
    for (unsigned int locks : {0u, capsLock, numLock, capsLock | numLock}) {
      const KeyGrab grab{keyCode, held | locks, held, own != 0};
      if (std::find(grabs.begin(), grabs.end(), grab) == grabs.end()) {
        grabs.push_back(grab);
      }
    }
  }
  return grabs;
}

// Whether the server took the grabs away (or had none of them). Ungrabbing what another
// client holds leaves that client's grab alone.
bool Ungrab(const std::vector<KeyGrab>& grabs) {
  xcb_connection_t* c = x11::XcbConnection();
  const auto root = static_cast<xcb_window_t>(DefaultRootWindow(x11::Connection()));
  std::vector<xcb_void_cookie_t> asked;
  for (const KeyGrab& grab : grabs) {
    asked.push_back(xcb_ungrab_key_checked(c, static_cast<xcb_keycode_t>(grab.keyCode), root,
                                           static_cast<std::uint16_t>(grab.modifiers)));
  }
  bool ungrabbed = true;
  for (const xcb_void_cookie_t cookie : asked) {
    ungrabbed &= x11::Check(cookie);
  }
  return ungrabbed;
}

// All of the grabs, or none: an error (Access) means another client holds one of them.
//
// A modifier key as the hotkey is grabbed synchronously: the server holds the keyboard's
// events from the press on until the program hands the press back (FindHotKey), and then
// delivers it and every key typed meanwhile to the window that has the focus. An asynchronous
// grab would give the program every key until it ungrabs, and a program that runs late (busy,
// stopped, swapped out) would take Shift+A from the focused window.
bool Grab(const std::vector<KeyGrab>& grabs) {
  xcb_connection_t* c = x11::XcbConnection();
  const auto root = static_cast<xcb_window_t>(DefaultRootWindow(x11::Connection()));
  std::vector<xcb_void_cookie_t> asked;
  for (const KeyGrab& grab : grabs) {
    asked.push_back(
        xcb_grab_key_checked(c, 0, root, static_cast<std::uint16_t>(grab.modifiers),
                             static_cast<xcb_keycode_t>(grab.keyCode), XCB_GRAB_MODE_ASYNC,
                             grab.modifierKey ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC));
  }
  bool grabbed = true;
  for (const xcb_void_cookie_t cookie : asked) {
    grabbed &= x11::Check(cookie);
  }
  if (!grabbed) {
    Ungrab(grabs);
  }
  return grabbed;
}

}  // namespace

namespace x11 {

int RegisterHotKey(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                   std::int32_t virtualKey) {
  if (window == 0) {
    return 0;
  }
  // As on Windows: one registration per window and identifier, and one per combination.
  auto& hotKeys = HotKeys();
  if (std::any_of(hotKeys.begin(), hotKeys.end(), [&](const HotKey& h) {
        return (h.window == window && h.id == id) ||
               (h.modifiers == modifiers && h.virtualKey == virtualKey);
      })) {
    return 0;
  }
  std::vector<KeyGrab> grabs = GrabsFor(modifiers, virtualKey);
  if (grabs.empty() || !Grab(grabs)) {
    return 0;  // no key gives the code on this keyboard, or another client holds it
  }
  hotKeys.push_back({window, id, modifiers, virtualKey, std::move(grabs)});
  return 1;
}

int UnregisterHotKey(WindowHandle window, std::int32_t id) {
  auto& hotKeys = HotKeys();
  const auto it = std::find_if(hotKeys.begin(), hotKeys.end(),
                               [&](const HotKey& h) { return h.window == window && h.id == id; });
  if (it == hotKeys.end()) {
    return 0;
  }
  if (!Ungrab(it->grabs)) {
    return 0;  // the grab may still be held: keep delivering it
  }
  hotKeys.erase(it);
  return 1;
}

HotKeyPress FindHotKey(const XKeyEvent& event) {
  HotKeyPress found = {0, 0, 0};
  bool replay = false;
  for (const HotKey& hotKey : HotKeys()) {
    for (const KeyGrab& grab : hotKey.grabs) {
      if (grab.keyCode != event.keycode) {
        continue;
      }
      // Whatever the modifiers, a press that a synchronous grab holds is handed back, or the
      // keyboard would stay frozen.
      replay |= grab.modifierKey;
      if (found.window == 0 && (event.state & kHotKeyModifiers) == grab.held) {
        found = {hotKey.window, hotKey.id, HotKeyLParam(hotKey.modifiers, hotKey.virtualKey)};
      }
    }
  }
  if (event.type == KeyPress && replay) {
    // The press goes on to the focused window as if nothing had grabbed it, and the keys typed
    // after it follow: the modifier still works as a modifier.
    XAllowEvents(event.display, ReplayKeyboard, event.time);
    XFlush(event.display);
  }
  return found;
}

void FollowKeyboard(const XEvent& event) {
  if (!KeyboardChanged(event)) {
    return;
  }
  std::vector<HotKey> lost;
  for (HotKey& hotKey : HotKeys()) {
    std::vector<KeyGrab> grabs = GrabsFor(hotKey.modifiers, hotKey.virtualKey);
    if (grabs == hotKey.grabs) {
      continue;
    }
    Ungrab(hotKey.grabs);
    hotKey.grabs.clear();
    // No key gives the code on this layout: the hotkey stays registered with nothing grabbed,
    // as on Windows a hotkey whose key the layout lacks, and the next change tries again.
    if (grabs.empty()) {
      continue;
    }
    if (!Grab(grabs)) {
      // Another client holds the combination on the new keys: the hotkey is gone, and the
      // window is told, so that it no longer shows it as confirmed.
      lost.push_back(hotKey);
      continue;
    }
    hotKey.grabs = std::move(grabs);
  }
  for (const HotKey& gone : lost) {
    std::erase_if(HotKeys(),
                  [&](const HotKey& h) { return h.window == gone.window && h.id == gone.id; });
    DeliverMessage(gone.window, kWmHotKeyLost, static_cast<WParam>(gone.id), 0);
  }
}

}  // namespace x11
}  // namespace platform
