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
#include "platform/utf8.h"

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

const DecodeCase kDecodeCases[] = {
    // Whole characters of every length.
    {.name = "ASCII", .bytes = "Hovlark", .text = u"Hovlark"},
    {.name = "three bytes", .bytes = "悬停测试窗口", .text = u"悬停测试窗口"},
    {.name = "two bytes", .bytes = "é ÿ", .text = u"é ÿ"},
    {.name = "four bytes", .bytes = "\xF0\x9F\x98\x80", .text = u"\U0001F600"},
    {.name = "empty", .bytes = "", .text = u""},
    // A character cut at the end, as the byte limit cuts it, is left out.
    {.name = "three-byte cut after one", .bytes = "ab\xE7", .text = u"ab"},
    {.name = "three-byte cut after two", .bytes = "ab\xE7\xAA", .text = u"ab"},
    {.name = "four-byte cut after three", .bytes = "ab\xF0\x9F\x98", .text = u"ab"},
    {.name = "only a lead byte", .bytes = "\xC3", .text = u""},
    // Malformed bytes inside the title show as replacement characters.
    {.name = "a byte no UTF-8 has",
     .bytes = "a\xFF"
              "b",
     .text = u"a\uFFFDb"},
    {.name = "a sequence broken off early",
     .bytes = "a\xE7\xAA"
              "b",
     .text = u"a\uFFFDb"},
    {.name = "an overlong slash", .bytes = "\xC0\xAF", .text = u"\uFFFD\uFFFD"},
    {.name = "a surrogate", .bytes = "\xED\xA0\x80", .text = u"\uFFFD"},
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

// --- The program's texts as the toolkit gets them

TEST(Utf8Texts, EncodeEveryCharacterAndReplaceLoneSurrogates) {
  struct {
    std::u16string text;
    bool crLf;
    std::string bytes;
  } const cases[] = {
      {.text = u"Hovlark", .crLf = true, .bytes = "Hovlark"},
      {.text = u"其句柄为:é", .crLf = true, .bytes = "其句柄为:é"},
      {.text = u"\U0001F600", .crLf = true, .bytes = "\xF0\x9F\x98\x80"},
      {.text = u"a\xD800"
               u"b",
       .crLf = true,
       .bytes = "a\xEF\xBF\xBD"
                "b"},                                                // lone high
      {.text = u"a\xDC00", .crLf = true, .bytes = "a\xEF\xBF\xBD"},  // lone low
      {.text = u"\xD800", .crLf = true, .bytes = "\xEF\xBF\xBD"},    // high at the end
      {.text = u"1\r\n2", .crLf = true, .bytes = "1\r\n2"},
      {.text = u"1\r\n2\r3\n", .crLf = false, .bytes = "1\n2\r3\n"},  // only CR LF is a break
      {.text = u"", .crLf = false, .bytes = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string out = "left over";
    platform::EncodeUtf8(c.text, out, c.crLf);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(Utf8Texts, AReportOfTheSameLengthReusesTheStorage) {
  std::string out;
  platform::EncodeUtf8(u"其句柄为:12345", out);
  const char* storage = out.data();
  platform::EncodeUtf8(u"其句柄为:67890", out);
  EXPECT_EQ(out.data(), storage);
  EXPECT_EQ(out, "其句柄为:67890");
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
