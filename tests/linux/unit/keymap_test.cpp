// The keymap table over real layouts: Debian's keymaps compiled with libxkbcommon, scanned into
// the same table the program builds from the server's keymap.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/x11/key_table_x11.h"

namespace {

using platform::x11::BuildKeymap;
using platform::x11::KeyCodesOf;
using platform::x11::Keymap;
using platform::x11::KeySymValue;
using platform::x11::kNoKeySym;
using platform::x11::ScannedKey;
using platform::x11::VirtualKeyOf;

struct Compiled {
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> xkb{nullptr, xkb_keymap_unref};
  Keymap keymap;

  unsigned KeyCode(const char* name) const { return xkb_keymap_key_by_name(xkb.get(), name); }

  KeySymValue Sym(unsigned keyCode, int group, int level) const {
    const xkb_keysym_t* syms = nullptr;
    const int count =
        xkb_keymap_key_get_syms_by_level(xkb.get(), keyCode, static_cast<xkb_layout_index_t>(group),
                                         static_cast<xkb_level_index_t>(level), &syms);
    return count > 0 ? syms[0] : kNoKeySym;
  }
};

// Compiles `layouts` ("us,ru") as the X server does for setxkbmap, and scans it the way the
// program scans the server's keymap.
Compiled Compile(const std::string& layouts, const std::string& variants = "") {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
  const xkb_rule_names names = {.rules = "evdev",
                                .model = "pc105",
                                .layout = layouts.c_str(),
                                .variant = variants.c_str(),
                                .options = ""};
  Compiled compiled;
  compiled.xkb.reset(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!compiled.xkb) {
    ADD_FAILURE() << "cannot compile the keymap " << layouts << "(" << variants << ")";
    return compiled;
  }
  xkb_keymap* xkb = compiled.xkb.get();
  const auto groups = static_cast<int>(xkb_keymap_num_layouts(xkb));
  std::vector<ScannedKey> keys;
  for (xkb_keycode_t code = xkb_keymap_min_keycode(xkb); code <= xkb_keymap_max_keycode(xkb);
       ++code) {
    if (xkb_keymap_num_layouts_for_key(xkb, code) == 0) {
      continue;
    }
    const char* name = xkb_keymap_key_get_name(xkb, code);
    ScannedKey key{code, name ? name : "", {}};
    for (int group = 0; group < groups; ++group) {
      std::vector<KeySymValue> levels;
      const auto layout = static_cast<xkb_layout_index_t>(group);
      for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(xkb, code, layout);
           ++level) {
        levels.push_back(compiled.Sym(code, group, static_cast<int>(level)));
      }
      key.groups.push_back(std::move(levels));
    }
    keys.push_back(std::move(key));
  }
  compiled.keymap = BuildKeymap(keys, groups);
  return compiled;
}

bool Holds(const std::vector<unsigned>& keyCodes, unsigned keyCode) {
  return std::find(keyCodes.begin(), keyCodes.end(), keyCode) != keyCodes.end();
}

// --- What each key gives, and the key each code grabs

struct KeyCase {
  const char* layouts;
  int group;          // the group typed in: 1 is the second layout of "us,ru"
  const char* key;    // XKB's name of the key's place: AD01 is QWERTY's Q
  int level;          // 0 unshifted, 1 shifted
  std::int32_t code;  // what Windows gives (or, for punctuation it names differently, a code
                      // of the key's own)
};

constexpr KeyCase kKeys[] = {
    // US: the codes Windows documents.
    {"us", 0, "AD01", 0, 'Q'},
    {"us", 0, "AD01", 1, 'Q'},
    {"us", 0, "AE01", 1, '1'},  // "!"
    {"us", 0, "AE11", 0, 0xBD},
    {"us", 0, "AE12", 1, 0xBB},
    {"us", 0, "TLDE", 0, 0xC0},
    {"us", 0, "AD11", 0, 0xDB},
    {"us", 0, "AD12", 0, 0xDD},
    {"us", 0, "BKSL", 0, 0xDC},
    {"us", 0, "AC10", 1, 0xBA},
    {"us", 0, "AC11", 0, 0xDE},
    {"us", 0, "AB08", 0, 0xBC},
    {"us", 0, "AB09", 0, 0xBE},
    {"us", 0, "AB10", 1, 0xBF},
    {"us", 0, "LSGT", 0, 0xE2},
    {"us", 0, "FK01", 0, 0x70},
    {"us", 0, "FK12", 0, 0x7B},
    {"us", 0, "SPCE", 0, 0x20},
    {"us", 0, "RTRN", 0, 0x0D},
    {"us", 0, "KPEN", 0, 0x0D},
    {"us", 0, "ESC", 0, 0x1B},
    {"us", 0, "BKSP", 0, 0x08},
    {"us", 0, "TAB", 1, 0x09},  // ISO_Left_Tab
    {"us", 0, "LEFT", 0, 0x25},
    {"us", 0, "PGUP", 0, 0x21},
    {"us", 0, "DELE", 0, 0x2E},
    {"us", 0, "LFSH", 0, 0x10},
    {"us", 0, "RTSH", 0, 0x10},
    {"us", 0, "LCTL", 0, 0x11},
    {"us", 0, "LALT", 0, 0x12},
    {"us", 0, "LWIN", 0, 0x5B},
    {"us", 0, "KP7", 0, 0x24},  // Num Lock off: Home
    {"us", 0, "KP7", 1, 0x67},  // Num Lock on: the keypad's 7
    {"us", 0, "KPAD", 0, 0x6B},
    {"us", 0, "PAUS", 1, 0x13},  // Ctrl+Pause types Break: still the Pause key
    {"us", 0, "NMLK", 0, 0x90},
    // French AZERTY: letters by their letter, digits by the digit on the key's shifted level.
    {"fr", 0, "AD01", 0, 'A'},
    {"fr", 0, "AC01", 0, 'Q'},
    {"fr", 0, "AB01", 0, 'W'},
    {"fr", 0, "AC10", 0, 'M'},
    {"fr", 0, "AE05", 0, '5'},  // "("
    {"fr", 0, "AE05", 1, '5'},
    {"fr", 0, "AE10", 0, '0'},   // "à"
    {"fr", 0, "AE11", 0, 0xBD},  // ")": the US key at its place ("-")
    {"fr", 0, "AE11", 1, 0xBD},  // "°"
    {"fr", 0, "AE12", 0, 0xBB},  // "=" with "+" above it
    {"fr", 0, "AB07", 0, 0xBC},  // ","
    {"fr", 0, "AB08", 0, 0xBE},  // ";" with "." above it
    {"fr", 0, "AB09", 0, 0xBA},  // ":" (its place's "." is taken): the US key of ":"
    {"fr", 0, "AB10", 0, 0xBF},  // "!"
    {"fr", 0, "AD11", 0, 0xDB},  // dead circumflex
    // German QWERTZ.
    {"de", 0, "AD06", 0, 'Z'},
    {"de", 0, "AB01", 0, 'Y'},
    {"de", 0, "AE11", 0, 0xBF},  // "ß" with "?" above it: the US key of "?"
    {"de", 0, "AE11", 1, 0xBF},
    {"de", 0, "AB10", 0, 0xBD},  // "-"
    {"de", 0, "AD12", 0, 0xBB},  // "+"
    {"de", 0, "AC10", 0, 0xBA},  // "ö"
    {"de", 0, "AC11", 0, 0xDE},  // "ä"
    {"de", 0, "AE12", 0, 0xDD},  // dead acute: the first punctuation code left
    {"de", 0, "KPDL", 1, 0x6E},  // the keypad's comma is Windows' decimal key
    // Russian: every key by its QWERTY place, digits by the digit.
    {"ru", 0, "AD01", 0, 'Q'},  // "й"
    {"ru", 0, "AD01", 1, 'Q'},
    {"ru", 0, "AC01", 0, 'A'},  // "ф"
    {"ru", 0, "AE01", 0, '1'},
    {"ru", 0, "AE03", 1, '3'},   // "№"
    {"ru", 0, "TLDE", 0, 0xC0},  // "ё"
    {"ru", 0, "AD11", 0, 0xDB},  // "х"
    {"ru", 0, "AB09", 0, 0xBE},  // "ю"
    {"ru", 0, "AB10", 0, 0xBF},  // "." with "," above it, at the US "/" key's place
    // Two layouts: the second one is typed in.
    {"us,ru", 0, "AD01", 0, 'Q'},
    {"us,ru", 1, "AD01", 0, 'Q'},
    {"us,ru", 1, "AB10", 0, 0xBF},
    {"us,ru", 1, "FK09", 0, 0x78},  // a key of one group is the same in the second
    {"us,de", 0, "AD06", 0, 'Y'},
    {"us,de", 1, "AD06", 0, 'Z'},
    {"us,de", 1, "AB01", 0, 'Y'},
    {"us,de", 1, "AE11", 0, 0xBF},
    {"us,fr", 1, "AE05", 0, '5'},
};

TEST(Keymap, EachKeyGivesTheCodeWindowsGivesAndTheCodeGrabsThatKey) {
  for (const KeyCase& k : kKeys) {
    SCOPED_TRACE(testing::Message()
                 << k.layouts << " group " << k.group << " key " << k.key << " level " << k.level);
    const Compiled compiled = Compile(k.layouts);
    const unsigned keyCode = compiled.KeyCode(k.key);
    ASSERT_NE(keyCode, XKB_KEYCODE_INVALID);
    const KeySymValue sym = compiled.Sym(keyCode, k.group, k.level);
    ASSERT_NE(sym, kNoKeySym);
    EXPECT_EQ(VirtualKeyOf(compiled.keymap, keyCode, k.group, sym), k.code)
        << "keysym 0x" << std::hex << sym;
    EXPECT_TRUE(Holds(KeyCodesOf(compiled.keymap, k.code, k.group), keyCode))
        << "the code grabs other keys";
  }
}

TEST(Keymap, ACodeGrabsOnlyTheKeysThatGiveIt) {
  struct GrabCase {
    const char* layouts;
    int group;
    std::int32_t code;
    std::vector<const char*> keys;
  } const cases[] = {
      {"us", 0, 0x10, {"LFSH", "RTSH"}},
      // With the keys that only stand for a modifier in XKB's modifier map.
      {"us", 0, 0x12, {"LALT", "RALT", "ALT", "META"}},
      // The right Alt is AltGr there, which Windows names otherwise.
      {"fr", 0, 0x12, {"LALT", "ALT", "META"}},
      {"fr", 0, 0x11, {"LCTL", "RCTL"}},
      {"us", 0, 0x6E, {"KPDL", "I129"}},  // the keypad's point, and the keypad comma key
      {"us", 0, 0x0D, {"RTRN", "KPEN"}},
      {"us", 0, 0x24, {"HOME", "KP7"}},
      {"us", 0, 0x67, {"KP7"}},
      {"fr", 0, '0', {"AE10"}},
      {"fr", 0, 'A', {"AD01"}},
      {"de", 0, 'Z', {"AD06"}},
      {"de", 0, 0xBF, {"AE11"}},
      {"ru", 0, 'Q', {"AD01"}},
      {"us,de", 0, 'Z', {"AB01"}},
      {"us,de", 1, 'Z', {"AD06"}},
  };
  for (const GrabCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.layouts << " group " << c.group << " code 0x" << std::hex << c.code);
    const Compiled compiled = Compile(c.layouts);
    std::vector<unsigned> expected;
    for (const char* key : c.keys) {
      expected.push_back(compiled.KeyCode(key));
    }
    std::vector<unsigned> found = KeyCodesOf(compiled.keymap, c.code, c.group);
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
  }
}

// The promise to a user: on any layout, the key typed into the key box is the key that the
// confirmed hotkey grabs. For every key that types something of its own, at its first two
// levels, in every group: its code grabs it, and every key the code grabs gives that code.
TEST(Keymap, OnEveryLayoutTheKeyTypedIsTheKeyGrabbed) {
  struct Layout {
    const char* layouts;
    const char* variants;
  } const layouts[] = {
      {"us", ""},       {"fr", ""},     {"de", ""},    {"ru", ""},    {"us,ru", ""},
      {"us,de", ""},    {"gb", ""},     {"es", ""},    {"it", ""},    {"ch", ""},
      {"be", ""},       {"se", ""},     {"cz", ""},    {"lt", ""},    {"tr", ""},
      {"gr", ""},       {"ua", ""},     {"il", ""},    {"ara", ""},   {"jp", ""},
      {"us", "dvorak"}, {"fr", "bepo"}, {"de", "neo"}, {"us,fr", ""}, {"ru,us", ""},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(testing::Message() << layout.layouts << "(" << layout.variants << ")");
    const Compiled compiled = Compile(layout.layouts, layout.variants);
    const Keymap& keymap = compiled.keymap;
    ASSERT_FALSE(keymap.rows.empty());
    for (const auto& row : keymap.rows) {
      if (row.level > 1 || row.virtualKey == 0 ||
          compiled.Sym(row.keyCode, row.group, 0) == kNoKeySym) {
        continue;  // AltGr levels, keys without a code, keys that are only another's alias
      }
      SCOPED_TRACE(testing::Message()
                   << "key " << xkb_keymap_key_get_name(compiled.xkb.get(), row.keyCode)
                   << " group " << row.group << " level " << row.level << " code 0x" << std::hex
                   << row.virtualKey);
      const std::int32_t code = VirtualKeyOf(keymap, row.keyCode, row.group, row.keySym);
      ASSERT_EQ(code, row.virtualKey);
      const std::vector<unsigned> grabbed = KeyCodesOf(keymap, code, row.group);
      EXPECT_TRUE(Holds(grabbed, row.keyCode));
      // A letter or digit may be on two keys; a punctuation code names one key, or a hotkey on
      // it would fire on a key that types something else.
      if (code >= 0xBA) {
        EXPECT_EQ(grabbed.size(), 1u);
      }
      for (unsigned other : grabbed) {
        const bool gives = std::any_of(keymap.rows.begin(), keymap.rows.end(), [&](const auto& r) {
          return r.keyCode == other && r.group == row.group && r.virtualKey == code;
        });
        EXPECT_TRUE(gives) << "grabs key " << other;
      }
    }
  }
}

TEST(Keymap, NumLockIsTheModifierItsKeySets) {
  Compiled compiled = Compile("us");
  const unsigned numLock = compiled.KeyCode("NMLK");
  EXPECT_EQ(NumLockMask(compiled.keymap), 0u) << "no modifier map yet";
  compiled.keymap.modifiers[numLock] = 1 << 4;  // Mod2, as usual
  EXPECT_EQ(NumLockMask(compiled.keymap), 1u << 4);
  compiled.keymap.modifiers[numLock] = 1 << 5;  // moved to Mod3 by xmodmap
  EXPECT_EQ(NumLockMask(compiled.keymap), 1u << 5);
}

TEST(Keymap, NoCodeFindsNoKey) {
  const Compiled compiled = Compile("us");
  for (const std::int32_t code : {0, -1, 0x07, 0x3A, 0x40, 0x88, 0xFF, 0x6C, 65536}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(KeyCodesOf(compiled.keymap, code, 0).empty());
  }
  // A key the keymap does not have.
  EXPECT_EQ(VirtualKeyOf(compiled.keymap, 3, 0, 'a'), 0);
}

// The server keeps the locked group when a keymap with fewer groups replaces one with more: the
// second layout of "us,ru" stays locked under "fr". XKB wraps it back into range.
TEST(Keymap, AGroupBeyondTheKeymapWrapsToOneOfIt) {
  const Compiled compiled = Compile("fr");
  const unsigned a = compiled.KeyCode("AD01");
  EXPECT_EQ(VirtualKeyOf(compiled.keymap, a, 1, compiled.Sym(a, 0, 0)), 'A');
  EXPECT_EQ(KeyCodesOf(compiled.keymap, 'A', 1), std::vector<unsigned>{a});
  const Compiled two = Compile("us,de");
  EXPECT_EQ(KeyCodesOf(two.keymap, 'Z', 3), std::vector<unsigned>{two.KeyCode("AD06")});
}

}  // namespace
