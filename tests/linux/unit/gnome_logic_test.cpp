// The GNOME desktop's logic that needs no session: hotkeys as the Shell's accelerators, and the
// handles of Wayland windows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/linux/gnome/accelerators_gnome.h"
#include "platform/linux/gnome/handles_gnome.h"
#include "platform/user32.h"

namespace {

using platform::kModAlt;
using platform::kModControl;
using platform::kModShift;
using platform::gnome::AcceleratorFor;
using platform::gnome::HandleTable;

struct AcceleratorCase {
  const char* what;
  std::int32_t modifiers;
  std::int32_t virtualKey;
  // A refused key is expected as the empty string.
  const char* accelerator;  // "": refused
};

// In every case, modifiers come out as Control, Alt, Shift, Super, whatever order the mask was
// built in. The 8 in the mask is expected as <Super>. Letters become lower-case keysyms. 'a' is
// read as the virtual-key number 0x61, not as a letter.
const AcceleratorCase kAcceleratorCases[] = {
    {"Ctrl+Shift+F9, grabbed in the tests", kModControl | kModShift, 0x78, "<Control><Shift>F9"},
    {"Alt+F2, the Shell's own", kModAlt, 0x71, "<Alt>F2"},
    {"a letter is its lower-case keysym", kModControl | kModAlt, 'A', "<Control><Alt>a"},
    {"Shift with a digit stays the digit", kModControl | kModShift, '1', "<Control><Shift>1"},
    {"every modifier, in one order", kModAlt | kModShift | kModControl | 8, 'Z',
     "<Control><Alt><Shift><Super>z"},
    {"a key alone", 0, 0x7B, "F12"},
    {"F24, the last function key", 0, 0x87, "F24"},
    {"the keypad's digits", kModControl, 0x65, "<Control>KP_5"},
    {"the keypad's operators", kModControl, 0x6B, "<Control>KP_Add"},
    {"the ;: key by its US name", kModControl, 0xBA, "<Control>semicolon"},
    {"the '\" key", kModControl, 0xDE, "<Control>apostrophe"},
    {"Page Down", kModShift, 0x22, "<Shift>Page_Down"},
    {"the space bar", kModControl, ' ', "<Control>space"},
    {"Shift itself is no key to grab", kModControl, 0x10, ""},
    {"no key", kModControl, 0, ""},
    {"a number that names no key", kModControl, 0xFF, ""},
    {"a negative number", kModControl, -65, ""},
    {"0x61, a lower-case a, is the keypad's 1", kModControl, 'a', "<Control>KP_1"},
};

TEST(GnomeAccelerators, AcceleratorOfEveryKindOfHotKey) {
  for (const AcceleratorCase& c : kAcceleratorCases) {
    SCOPED_TRACE(c.what);
    // On failure, the modifiers and the key are printed in hex.
    EXPECT_EQ(AcceleratorFor(c.modifiers, c.virtualKey), c.accelerator)
        << std::hex << "modifiers " << c.modifiers << ", key 0x" << c.virtualKey;
  }
}

// The key is written as a lower-case hex keycode after the same modifier tags: 0x4b gives "0x4b",
// and 255 gives "0xff".
TEST(GnomeAccelerators, AKeyByItsKeyCode) {
  EXPECT_EQ(platform::gnome::AcceleratorForKeyCode(kModControl | kModShift, 0x4b),
            "<Control><Shift>0x4b");
  EXPECT_EQ(platform::gnome::AcceleratorForKeyCode(0, 255), "0xff");
}

TEST(GnomeHandles, X11WindowsKeepTheirXId) {
  HandleTable handles;
  // A non-zero second argument, the X id, comes back as the handle unchanged, and ShellIdOf still
  // recovers the shell id from it.
  EXPECT_EQ(handles.HandleOf(17, 0x400007), 0x400007);
  std::uint64_t shellId = 0;
  ASSERT_TRUE(handles.ShellIdOf(0x400007, &shellId));
  EXPECT_EQ(shellId, 17u);
}

TEST(GnomeHandles, WaylandWindowsGetStableNumbersOfTheirOwnAboveEveryXId) {
  // With an X id of 0, each shell id gets a handle of its own at or above kFirstOwn. Asking again
  // for the same id must give the same handle.
  HandleTable handles;
  // Shell ids are 64-bit and count from anywhere; two that differ only above 32 bits are two
  // windows.
  const std::uint64_t first = 0x1'0000'0005, second = 0x2'0000'0005;
  const auto a = handles.HandleOf(first, 0);
  const auto b = handles.HandleOf(second, 0);
  EXPECT_GE(a, HandleTable::kFirstOwn);
  EXPECT_GE(b, HandleTable::kFirstOwn);
  EXPECT_NE(a, b);
  EXPECT_EQ(handles.HandleOf(first, 0), a) << "a window's handle changed";
  std::uint64_t shellId = 0;
  ASSERT_TRUE(handles.ShellIdOf(b, &shellId));
  EXPECT_EQ(shellId, second);
}

TEST(GnomeHandles, NoWindowAndUnknownNumbersHaveNoShellId) {
  HandleTable handles;
  // Shell id 0 maps to handle 0. ShellIdOf fails for handle 0, for a kFirstOwn that was never
  // handed out, and for -1, and leaves *shellId at 99 each time.
  EXPECT_EQ(handles.HandleOf(0, 0), 0);
  std::uint64_t shellId = 99;
  EXPECT_FALSE(handles.ShellIdOf(0, &shellId));
  EXPECT_FALSE(handles.ShellIdOf(HandleTable::kFirstOwn, &shellId));
  EXPECT_FALSE(handles.ShellIdOf(-1, &shellId));
  EXPECT_EQ(shellId, 99u);
}

TEST(GnomeHandles, ManyWindowsNeverShareAHandle) {
  HandleTable handles;
  std::set<platform::WindowHandle> seen;
  for (std::uint64_t id = 1; id <= 1000; ++id) {
    // Ids step by 1 << 20, so only their high bits differ. insert().second is false if any handle
    // repeats.
    EXPECT_TRUE(seen.insert(handles.HandleOf(id << 20, 0)).second) << "id " << id;
  }
}

}  // namespace
