/*
 * Checks the hotkey spec text. ComposeHotKeySpec joins the ticked modifier words with '+' in the
 * order Ctrl, Alt, Shift, then adds a comma and the key text. ParseHotKeySpec splits the text at
 * its first comma and reads the key as a whole number. ModifierFlagsFromText accepts only modifier
 * text in exactly that composed form and gives RegisterHotKey's flags for it. The key number
 * rounds halves to even and must fit in 32 bits. Without a comma, the leading number is used.
 */
#include "hotkey/hotkey_spec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/sim/sim.h"
#include "platform/user32.h"

namespace {

// ctrl, alt and shift are check box values: 0 unticked, 1 ticked, 2 grayed. flags is what the
// composed modifier text must map to.
struct ComposeCase {
  int ctrl, alt, shift;
  std::u16string key;
  std::u16string spec;
  std::int32_t flags;
};

TEST(HotKeySpec, ComposeGivesTheModifierWordsInOrderAndTheTableGivesTheirFlags) {
  const ComposeCase cases[] = {
      {0, 0, 0, u"65", u",65", 0},
      {1, 0, 0, u"65", u"Ctrl,65", 2},
      {0, 1, 0, u"65", u"Alt,65", 1},
      {0, 0, 1, u"65", u"Shift,65", 4},
      {1, 1, 0, u"65", u"Ctrl+Alt,65", 3},
      {1, 0, 1, u"9", u"Ctrl+Shift,9", 6},
      {1, 1, 1, u"112", u"Ctrl+Alt+Shift,112", 7},
      {0, 1, 1, u"65", u"Alt+Shift,65", 5},
      {2, 2, 2, u"65", u",65", 0},  // grayed boxes are not chosen
      {1, 2, 0, u"65", u"Ctrl,65", 2},
      {0, 0, 1, u"", u"Shift,", 4},
      {0, 0, 0, u"a,b", u",a,b", 0},  // the key text goes in unchanged
  };
  for (const ComposeCase& c : cases) {
    SCOPED_TRACE(sim::Utf8(c.spec));
    const std::u16string spec = ComposeHotKeySpec(c.ctrl, c.alt, c.shift, c.key);
    EXPECT_EQ(spec, c.spec);
    // The spec is composed and then parsed again, so the flags come from what ParseHotKeySpec took
    // before the comma.
    EXPECT_EQ(ModifierFlagsFromText(ParseHotKeySpec(spec).modifierText), c.flags);
  }
}

TEST(HotKeySpec, ModifierTextMustMatchExactly) {
  // Words out of order, another case, stray spaces or a dangling '+' all give 0, the same as empty
  // text.
  for (const std::u16string text : {u"", u"Alt+Ctrl", u"ctrl", u"CTRL", u"Ctrl ", u" Ctrl",
                                    u"Ctrl+", u"+Ctrl", u"Shift+Alt", u"Ctrl+Alt+Shift+"}) {
    SCOPED_TRACE(sim::Utf8(text));
    EXPECT_EQ(ModifierFlagsFromText(text), 0);
  }
}

struct ParseCase {
  std::u16string text;
  std::u16string modifiers;
  // An empty key means the text after the comma is no number or does not fit in a 32-bit int.
  std::optional<std::int32_t> key;
};

TEST(HotKeySpec, ParseSplitsAtTheFirstCommaAndReadsAWholeNumber) {
  const std::optional<std::int32_t> none;
  // Halves go to the even neighbour: 2.5→2, 3.5→4, 6.5→6, 7.5→8, -1.5→-2. So 2147483647.5 would
  // become 2147483648 and is out of range, while 2147483646.5 stays at 2147483646. A fraction
  // needs digits on both sides of the point after a comma, yet "7.x" without a comma still reads
  // as 7.
  const ParseCase cases[] = {
      {u",65", u"", 65},
      {u"Ctrl,65", u"Ctrl", 65},
      {u"Ctrl+Alt,112", u"Ctrl+Alt", 112},
      {u"Ctrl,6,5", u"Ctrl", none},  // the key text runs on past further commas
      {u"Shift,", u"Shift", none},
      {u",", u"", none},
      {u",abc", u"", none},
      {u",12abc", u"", none},
      {u",7.5", u"", 8},
      {u",6.5", u"", 6},
      {u",2.5", u"", 2},
      {u",3.5", u"", 4},
      {u",2.51", u"", 3},
      {u",2.49", u"", 2},
      {u",-0.5", u"", 0},
      {u",-1.5", u"", -2},
      {u",-65", u"", -65},
      {u",0065", u"", 65},
      {u",2147483647", u"", 2147483647},
      {u",2147483648", u"", none},
      {u",-2147483648", u"", -2147483647 - 1},
      {u",-2147483649", u"", none},
      {u",2147483647.5", u"", none},
      {u",2147483646.5", u"", 2147483646},
      {u",99999999999999999999999", u"", none},
      // Only an optional minus, digits and an optional fraction make a number.
      {u", 65", u"", none},
      {u",65 ", u"", none},
      {u",+65", u"", none},
      {u",6e1", u"", none},
      {u",0x41", u"", none},
      {u",1,000", u"", none},
      {u",7.", u"", none},
      {u",.5", u"", none},
      {u",-", u"", none},
      {u",６５", u"", none},  // full-width digits
      // Without a comma: the leading number, or 0 when there is none.
      {u"65", u"", 65},
      {u"", u"", 0},
      {u"12abc", u"", 12},
      {u"7.5", u"", 8},
      {u"6.5", u"", 6},
      {u"7.x", u"", 7},
      {u"abc", u"", 0},
      {u"2147483648", u"", none},
      {u"-2147483649abc", u"", none},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(sim::Utf8(c.text));
    const ParsedHotKeySpec parsed = ParseHotKeySpec(c.text);
    EXPECT_EQ(parsed.modifierText, c.modifiers);
    EXPECT_EQ(parsed.keyNumber, c.key);
  }
}

// RegisterHotKey's flags for the ticked boxes, [Ctrl][Alt][Shift]: MOD_ALT 1, MOD_CONTROL 2,
// MOD_SHIFT 4.
constexpr std::int32_t kFlagsOfTicked[2][2][2] = {{{0, 4}, {1, 5}}, {{2, 6}, {3, 7}}};

TEST(HotKeySpec, EveryBoxCombinationRoundTrips) {
  const std::pair<std::u16string, std::int32_t> keys[] = {
      {u"0", 0}, {u"65", 65}, {u"112", 112}, {u"-1", -1}, {u"32767", 32767}};
  // There are 27 box combinations, each with 5 keys, for 135 specs. Gray (2) is included for every
  // box.
  for (int ctrl = 0; ctrl <= 2; ++ctrl) {
    for (int alt = 0; alt <= 2; ++alt) {
      for (int shift = 0; shift <= 2; ++shift) {
        for (const auto& [text, number] : keys) {
          const std::u16string spec = ComposeHotKeySpec(ctrl, alt, shift, text);
          SCOPED_TRACE(sim::Utf8(spec));
          const ParsedHotKeySpec parsed = ParseHotKeySpec(spec);
          // Only a ticked box (1) counts; unticked (0) and grayed (2) leave the modifier out.
          EXPECT_EQ(ModifierFlagsFromText(parsed.modifierText),
                    kFlagsOfTicked[ctrl == 1][alt == 1][shift == 1]);
          // Negative and zero key texts come back as the same numbers.
          EXPECT_EQ(parsed.keyNumber, number);
        }
      }
    }
  }
}

}  // namespace
