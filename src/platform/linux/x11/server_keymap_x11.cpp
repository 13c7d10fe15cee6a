// Scanning the server's keymap through XKB into the table of key_table_x11.h, and keeping it
// current.
#include "platform/linux/x11/server_keymap_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/x11/x11.h"

namespace platform::x11 {
namespace {

struct ServerState {
  bool scanned = false;
  bool watching = false;
  int xkbEventBase = 0;
  Keymap keymap;
};

ServerState& State() {
  static ServerState state;
  return state;
}

// The group XKB uses for a key with `keyGroups` groups when the keyboard is in `group`.
int KeyGroup(unsigned char groupInfo, int keyGroups, int group) {
  if (group < keyGroups) {
    return group;
  }
  switch (XkbOutOfRangeGroupAction(groupInfo)) {
    case XkbClampIntoRange: return keyGroups - 1;
    case XkbRedirectIntoRange: {
      const int target = XkbOutOfRangeGroupNumber(groupInfo);
      return target < keyGroups ? target : 0;
    }
    default: return group % keyGroups;
  }
}

// Asks the server to tell of keymap changes. The toolkit asks for them too, but not
// necessarily for every part (a change of group alone, say).
void Watch(Display* display) {
  ServerState& state = State();
  int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &state.xkbEventBase, &error, &major, &minor)) {
    return;
  }
  const unsigned long changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
  // Tried again at the next scan when refused; the core MappingNotify still comes meanwhile.
  state.watching = XkbSelectEvents(display, XkbUseCoreKbd, changes, changes) &&
                   XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                                         XkbGroupStateMask);
}

Keymap Scan(Display* display) {
  XkbDescPtr xkb =
      XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
  if (xkb == nullptr) {
    return {};
  }
  // Without the names a non-Latin layout cannot be placed on QWERTY; the rest still works.
  const bool named =
      XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys;

  int groups = 0;
  for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    groups = std::max(groups, static_cast<int>(XkbKeyNumGroups(xkb, code)));
  }
  std::vector<ScannedKey> keys;
  for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    const int keyGroups = XkbKeyNumGroups(xkb, code);
    if (keyGroups == 0) {
      continue;
    }
    ScannedKey key{static_cast<unsigned>(code), "", {}};
    if (named) {
      const char* name = xkb->names->keys[code].name;
      key.name.assign(name, strnlen(name, XkbKeyNameLength));
    }
    for (int group = 0; group < groups; ++group) {
      const int g = KeyGroup(XkbKeyGroupInfo(xkb, code), keyGroups, group);
      std::vector<KeySymValue> levels;
      for (int level = 0; level < XkbKeyGroupWidth(xkb, code, g); ++level) {
        levels.push_back(XkbKeySymEntry(xkb, code, level, g));
      }
      key.groups.push_back(std::move(levels));
    }
    keys.push_back(std::move(key));
  }
  Keymap keymap = BuildKeymap(keys, groups);
  if (xkb->map && xkb->map->modmap) {
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
      keymap.modifiers[static_cast<std::size_t>(code)] = xkb->map->modmap[code];
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  return keymap;
}

}  // namespace

const Keymap& ServerKeymap() {
  ServerState& state = State();
  if (!state.scanned) {
    Display* display = Connection();
    if (!state.watching) {
      Watch(display);
    }
    state.keymap = Scan(display);
    state.scanned = true;
  }
  return state.keymap;
}

int ActiveGroup() {
  XkbStateRec keyboard{};
  if (XkbGetState(Connection(), XkbUseCoreKbd, &keyboard) != Success) {
    return 0;
  }
  return keyboard.group;
}

std::int32_t VirtualKeyOfKey(unsigned keyCode, int group, KeySymValue keySym) {
  return VirtualKeyOf(ServerKeymap(), keyCode, group, keySym);
}

bool KeyboardChanged(const XEvent& event) {
  ServerState& state = State();
  bool keymap = false;
  bool group = false;
  if (event.type == MappingNotify) {
    keymap = true;
  } else if (state.watching && event.type == state.xkbEventBase) {
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    keymap = xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify;
    group = xkb.any.xkb_type == XkbStateNotify && (xkb.state.changed & XkbGroupStateMask);
  }
  if (keymap) {
    // Scanned again when next read, not at each of the several events that one change sends.
    state.scanned = false;
  }
  return keymap || group;
}

}  // namespace platform::x11
