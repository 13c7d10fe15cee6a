// Which bytes of a title cut at its byte limit are whole characters, for each kind of ANSI code
// page a Windows system can have: the UTF-8 code page, the double-byte ones and a single-byte
// one.
#include "platform/ansi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AnsiCase {
  const char* what;
  std::string bytes;
  unsigned codePage;
  std::size_t whole;
};

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// 中 in UTF-8 and in GBK (code page 936), and 😀 in UTF-8.
const std::string kZhong8 = "\xE4\xB8\xAD";
const std::string kZhong936 = "\xD6\xD0";
const std::string kGrin8 = "\xF0\x9F\x98\x80";

const AnsiCase kCases[] = {
    {.what = "empty", .bytes = "", .codePage = 65001, .whole = 0},
    {.what = "ASCII", .bytes = "Notepad", .codePage = 65001, .whole = 7},
    {.what = "three-byte sequence, whole", .bytes = "a" + kZhong8, .codePage = 65001, .whole = 4},
    {.what = "three-byte sequence cut after two",
     .bytes = "a\xE4\xB8",
     .codePage = 65001,
     .whole = 1},
    {.what = "three-byte sequence cut after one", .bytes = "a\xE4", .codePage = 65001, .whole = 1},
    {.what = "two-byte sequence, whole", .bytes = "a\xC3\xA9", .codePage = 65001, .whole = 3},
    {.what = "two-byte sequence cut", .bytes = "a\xC3", .codePage = 65001, .whole = 1},
    {.what = "four-byte sequence, whole", .bytes = "a" + kGrin8, .codePage = 65001, .whole = 5},
    {.what = "four-byte sequence cut after three",
     .bytes = "a\xF0\x9F\x98",
     .codePage = 65001,
     .whole = 1},
    {.what = "four-byte sequence cut after one", .bytes = "a\xF0", .codePage = 65001, .whole = 1},
    {.what = "510-byte title of whole characters",
     .bytes = Repeat(kZhong8, 170),
     .codePage = 65001,
     .whole = 510},
    {.what = "510-byte title cut inside its last character",
     .bytes = Repeat(kZhong8, 169) + "a\xE4\xB8",
     .codePage = 65001,
     .whole = 508},
    // Malformed bytes are no cut: the decoder shows them as the system does.
    {.what = "lone continuation byte", .bytes = "a\x80", .codePage = 65001, .whole = 2},
    {.what = "byte that starts no sequence", .bytes = "a\xF5", .codePage = 65001, .whole = 2},
    {.what = "overlong lead byte", .bytes = "a\xC0", .codePage = 65001, .whole = 2},
    {.what = "overlong three-byte start", .bytes = "a\xE0\x80", .codePage = 65001, .whole = 3},
    {.what = "surrogate start", .bytes = "a\xED\xA0", .codePage = 65001, .whole = 3},
    {.what = "start above U+10FFFF", .bytes = "a\xF4\x90", .codePage = 65001, .whole = 3},
    {.what = "lead byte after a malformed one", .bytes = "\xD6\xD0", .codePage = 65001, .whole = 1},
    // Double-byte code pages: a lead byte alone at the end is cut; a trail byte with a lead
    // byte's value is not.
    {.what = "GBK character, whole", .bytes = "a" + kZhong936, .codePage = 936, .whole = 3},
    {.what = "GBK character cut", .bytes = "a\xD6", .codePage = 936, .whole = 1},
    {.what = "GBK trail byte with a lead byte's value",
     .bytes = "\x81\x81",
     .codePage = 936,
     .whole = 2},
    {.what = "GBK character, then a cut one", .bytes = "\x81\x81\x81", .codePage = 936, .whole = 2},
    {.what = "Shift-JIS lead byte cut", .bytes = "a\x82", .codePage = 932, .whole = 1},
    {.what = "Shift-JIS half-width katakana", .bytes = "a\xB1", .codePage = 932, .whole = 2},
    {.what = "Big5 character cut", .bytes = "a\xA4", .codePage = 950, .whole = 1},
    {.what = "Korean character cut", .bytes = "a\xB0", .codePage = 949, .whole = 1},
    // Single-byte code pages have no cut characters.
    {.what = "Western bytes that would start UTF-8",
     .bytes = "a\xC3",
     .codePage = 1252,
     .whole = 2},
    {.what = "Western bytes that would lead in GBK",
     .bytes = "a\xD6",
     .codePage = 1252,
     .whole = 2},
};

TEST(WholeCharacterBytes, LeavesOutOnlyTheCharacterCutAtTheEnd) {
  for (const AnsiCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.what << " in code page " << c.codePage);
    EXPECT_EQ(platform::WholeCharacterBytes(c.bytes, c.codePage), c.whole);
  }
}

}  // namespace
