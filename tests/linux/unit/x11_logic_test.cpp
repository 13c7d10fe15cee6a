// GoogleTest before X11: X11's headers define None and Bool as macros.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/x11/ewmh_x11.h"
#include "platform/user32.h"

namespace {

using platform::x11::AtomListHolds;
using platform::x11::ValuesOf;
using platform::x11::WindowIn;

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

// --- The window manager's hints

// A property as the server sends it: the reply, then the values.
struct Property {
  std::vector<std::uint32_t> storage;

  Property(xcb_atom_t type, std::uint8_t format, std::vector<std::uint32_t> values)
      : storage(sizeof(xcb_get_property_reply_t) / 4 + values.size()) {
    xcb_get_property_reply_t reply = {};
    reply.type = type;
    reply.format = format;
    reply.value_len = static_cast<std::uint32_t>(values.size() * 4 / (format ? format / 8 : 1));
    std::memcpy(storage.data(), &reply, sizeof reply);
    std::memcpy(storage.data() + sizeof reply / 4, values.data(), values.size() * 4);
  }
  const xcb_get_property_reply_t* get() const {
    return reinterpret_cast<const xcb_get_property_reply_t*>(storage.data());
  }
};

TEST(Hints, AnAtomListHoldsTheAtomsAnywhereInIt) {
  const Property state(XCB_ATOM_ATOM, 32, {301, 302, 412});
  EXPECT_TRUE(AtomListHolds(state.get(), 301));
  EXPECT_TRUE(AtomListHolds(state.get(), 412));
  EXPECT_FALSE(AtomListHolds(state.get(), 303));
  EXPECT_FALSE(AtomListHolds(Property(XCB_ATOM_ATOM, 32, {}).get(), 301));
}

TEST(Hints, APropertyOfAnotherTypeOrFormatOrNoneHoldsNothing) {
  EXPECT_FALSE(AtomListHolds(Property(XCB_ATOM_CARDINAL, 32, {301}).get(), 301));
  EXPECT_FALSE(AtomListHolds(Property(XCB_ATOM_ATOM, 8, {301}).get(), 301));
  EXPECT_FALSE(AtomListHolds(Property(XCB_NONE, 0, {}).get(), 301));
  EXPECT_FALSE(AtomListHolds(nullptr, 301));
}

TEST(Hints, AWindowIsNamedOnlyByAListOfOne) {
  EXPECT_EQ(WindowIn(Property(XCB_ATOM_WINDOW, 32, {0x400007}).get()), 0x400007u);
  EXPECT_EQ(WindowIn(Property(XCB_ATOM_WINDOW, 32, {}).get()), XCB_NONE);
  EXPECT_EQ(WindowIn(Property(XCB_ATOM_WINDOW, 32, {7, 8}).get()), XCB_NONE);
  EXPECT_EQ(WindowIn(Property(XCB_ATOM_CARDINAL, 32, {7}).get()), XCB_NONE);
}

TEST(Hints, ValuesOfTheirTypeComeInFull) {
  const Property extents(XCB_ATOM_CARDINAL, 32, {1, 2, 30, 4});
  const auto sides = ValuesOf(extents.get(), XCB_ATOM_CARDINAL);
  EXPECT_EQ(std::vector<std::uint32_t>(sides.begin(), sides.end()),
            (std::vector<std::uint32_t>{1, 2, 30, 4}));
  EXPECT_TRUE(ValuesOf(extents.get(), XCB_ATOM_ATOM).empty());
}

}  // namespace
