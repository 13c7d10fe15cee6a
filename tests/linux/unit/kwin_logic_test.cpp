// The KWin desktop's logic that needs no session: hotkeys as Qt key codes for KDE's shortcut
// service, and the handles of Wayland windows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/linux/kwin/handles_kwin.h"
#include "platform/linux/kwin/keys_kwin.h"
#include "platform/user32.h"

namespace {

using platform::kModAlt;
using platform::kModControl;
using platform::kModShift;
using platform::kwin::HandleTable;
using platform::kwin::QtKeyFromHotKey;
using platform::kwin::WindowKey;

struct KeyCase {
  const char* what;
  std::int32_t modifiers;
  std::int32_t virtualKey;
  std::int32_t qtKey;  // seen to fire on KWin 5.27 where noted
};

const KeyCase kKeyCases[] = {
    {"Ctrl+Shift+F9 (fires)", kModControl | kModShift, 0x78, 0x07000038},
    {"Ctrl+Alt+A (fires)", kModControl | kModAlt, 'A', 0x0C000041},
    {"Ctrl+Shift+A (fires)", kModControl | kModShift, 'A', 0x06000041},
    {"Ctrl+Shift+Home (fires)", kModControl | kModShift, 0x24, 0x07000010},
    {"Ctrl+Shift+1 is Ctrl+! (fires)", kModControl | kModShift, '1', 0x04000021},
    {"Ctrl+Shift+0 is Ctrl+)", kModControl | kModShift, '0', 0x04000029},
    {"Shift and the ;: key is :", kModShift, 0xBA, 0x3A},
    {"Ctrl and the ;: key", kModControl, 0xBA, 0x0400003B},
    {"a letter alone", 0, 'Z', 0x5A},
    {"Alt+F12", kModAlt, 0x7B, 0x0900003B},
    {"F24, the last function key", 0, 0x87, 0x01000047},
    {"Ctrl+Return", kModControl, 0x0D, 0x05000004},
    {"Ctrl+Shift+Space keeps Shift", kModControl | kModShift, ' ', 0x06000020},
    {"Meta (MOD_WIN) with Escape", 8, 0x1B, 0x11000000},
    {"a keypad digit: the service did not fire it", kModControl, 0x60, 0},
    {"no key", kModControl, 0, 0},
    {"a number that names no key", kModControl, 0xFF, 0},
    {"a negative number", kModControl, -65, 0},
    {"lowercase is no virtual-key code", kModControl, 'a', 0},
};

TEST(KWinKeys, QtKeyOfEveryKindOfHotKey) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(QtKeyFromHotKey(c.modifiers, c.virtualKey), c.qtKey)
        << std::hex << "modifiers " << c.modifiers << ", key 0x" << c.virtualKey;
  }
}

// Shift with a digit or symbol key is the character the layout gives it; other keys keep Shift.
TEST(KWinKeys, ShiftGivesTheLayoutsCharacter) {
  struct Case {
    const char* what;
    std::int32_t modifiers;
    std::int32_t virtualKey;
    unsigned long shiftedKeySym;  // what Shift gives on the layout
    std::int32_t qtKey;
  };
  const Case cases[] = {
      {"German Ctrl+Shift+3 is Ctrl+section", kModControl | kModShift, '3', 0xA7, 0x040000A7},
      {"French Shift on the & key is 1", kModShift, '1', '1', 0x31},
      {"a Unicode keysym", kModShift, 0xBA, 0x0100041F, 0x41F},
      {"a lowercase Latin-1 letter is its capital", kModShift, 0xDE, 0xE4, 0xC4},
      {"a letter keeps its Shift bit", kModControl | kModShift, 'A', 'A', 0x06000041},
      {"no keysym: the US character", kModControl | kModShift, '1', 0, 0x04000021},
      {"no Shift: the key itself", kModControl, '3', 0xA7, 0x04000033},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(
        QtKeyFromHotKey(c.modifiers, c.virtualKey, platform::kwin::ShiftedQtKey(c.shiftedKeySym)),
        c.qtKey);
  }
}

TEST(KWinHandles, XWindowsKeepTheirIds) {
  HandleTable table;
  EXPECT_EQ(table.HandleOf(0x00600003, "{3d0a6c2e-0000-4000-8000-000000000001}"), 0x00600003);
  WindowKey key;
  ASSERT_TRUE(table.KeyOf(0x00600003, &key));
  EXPECT_EQ(key.windowId, 0x00600003u);
  EXPECT_EQ(key.internalId, "");
}

TEST(KWinHandles, AWaylandWindowKeepsItsOwnNumberForLife) {
  HandleTable table;
  const std::string first = "{11111111-1111-4111-8111-111111111111}";
  const platform::WindowHandle handle = table.HandleOf(0, first);
  // Above every X id (29 bits), so the two kinds never meet, and shown as a positive number.
  EXPECT_GT(handle, 0x1FFFFFFF);
  EXPECT_EQ(table.HandleOf(0, first), handle);
  WindowKey key;
  ASSERT_TRUE(table.KeyOf(handle, &key));
  EXPECT_EQ(key.windowId, 0u);
  EXPECT_EQ(key.internalId, first);
}

TEST(KWinHandles, NumbersAreNeverGivenTwice) {
  HandleTable table;
  std::set<platform::WindowHandle> seen;
  for (int i = 0; i < 1000; ++i) {
    // Every window a new one, as windows that open and close one after another.
    const platform::WindowHandle handle = table.HandleOf(0, "{window-" + std::to_string(i) + "}");
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(seen.insert(handle).second) << "handle " << handle << " given twice";
  }
}

TEST(KWinHandles, NoWindowAndUnknownNumbersFindNothing) {
  HandleTable table;
  EXPECT_EQ(table.HandleOf(0, ""), 0);  // nothing under the pointer
  WindowKey key;
  EXPECT_FALSE(table.KeyOf(0, &key));
  EXPECT_FALSE(table.KeyOf(HandleTable::kFirstOwn, &key));  // not given yet
  EXPECT_FALSE(table.KeyOf(-1, &key));
}

}  // namespace
