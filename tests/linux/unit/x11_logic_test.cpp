// GoogleTest before X11: X11's headers define None and Bool as macros.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
// clang-format on

#include <string>
#include <vector>

#include "platform/linux/x11/ewmh_x11.h"
#include "platform/user32.h"

namespace {

using platform::x11::AtomListHolds;

// --- Titles in UTF-8

// As the probe decodes a title of `bytes`.
std::u16string Decode(const std::string& bytes) {
  std::u16string out = u"earlier text";
  platform::DecodeAnsi(bytes.data(), static_cast<int>(bytes.size()), out);
  return out;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string text;
};

// The decoding itself is tested with the UTF-8 codec; here, what the byte limit does to it.
const DecodeCase kDecodeCases[] = {
    {.name = "whole characters", .bytes = "悬停测试窗口", .text = u"悬停测试窗口"},
    {.name = "empty", .bytes = "", .text = u""},
    // A character cut at the end, as the byte limit cuts it, is left out.
    {.name = "three-byte cut after one", .bytes = "ab\xE7", .text = u"ab"},
    {.name = "three-byte cut after two", .bytes = "ab\xE7\xAA", .text = u"ab"},
    {.name = "four-byte cut after three", .bytes = "ab\xF0\x9F\x98", .text = u"ab"},
    {.name = "only a lead byte", .bytes = "\xC3", .text = u""},
    // Malformed bytes are no cut, at the end or inside: they show as replacement characters.
    {.name = "a sequence broken off early",
     .bytes = "a\xE7\xAA"
              "b",
     .text = u"a\uFFFDb"},
    {.name = "an overlong slash at the end", .bytes = "a\xC0\xAF", .text = u"a\uFFFD\uFFFD"},
};

TEST(Utf8Titles, DecodeWholeCharactersLeaveOutACutOneAndMarkMalformedBytes) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.text);
  }
}

TEST(Utf8Titles, ACharacterCutByTheByteLimitIsLeftOut) {
  // The probe gets at most 510 bytes: 170 three-byte characters fill them exactly, and one
  // more ASCII byte in front pushes the last character's third byte past the limit.
  std::string whole;
  for (int i = 0; i < 170; ++i) whole += "窗";
  const std::string cut = ("x" + whole).substr(0, 510);
  const std::u16string decoded = Decode(cut);
  ASSERT_EQ(decoded.size(), 170u);
  EXPECT_EQ(decoded.front(), u'x');
  EXPECT_EQ(decoded.back(), u'窗');
}

// --- Atom lists

struct AtomList {
  std::vector<long> atoms;  // format 32 comes as C longs
  unsigned long type = XA_ATOM;
  int format = 32;

  bool Holds(unsigned long atom) const {
    return AtomListHolds(type, format, atoms.size(),
                         reinterpret_cast<const unsigned char*>(atoms.data()), atom);
  }
};

TEST(AtomLists, FindAnAtomAnywhereInTheList) {
  const AtomList state{.atoms = {301, 302, 412}};
  EXPECT_TRUE(state.Holds(301));
  EXPECT_TRUE(state.Holds(412));
  EXPECT_FALSE(state.Holds(303));
  EXPECT_FALSE(AtomList{}.Holds(301));
}

TEST(AtomLists, APropertyThatIsNoAtomListHoldsNothing) {
  EXPECT_FALSE((AtomList{.atoms = {301}, .type = XA_CARDINAL}.Holds(301)));
  EXPECT_FALSE((AtomList{.atoms = {301}, .format = 8}.Holds(301)));
  EXPECT_FALSE(AtomListHolds(XA_ATOM, 32, 3, nullptr, 301));
}

}  // namespace
