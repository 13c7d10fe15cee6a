// UTF-8 as the Linux backend and the simulated desktop's records convert it: every character
// both ways, malformed bytes and lone surrogates as U+FFFD, and the storage kept for the next
// text.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// bytes goes to DecodeUtf8 with its size as an int; text is the UTF-16 result expected.
struct DecodeCase {
  const char* what;
  std::string bytes;
  std::u16string text;
};

// The table expects "\xC0\xAF" to give two replacements but "\xE0\x80\xAF" only one. A sequence
// cut at the end of the input still counts as one malformed sequence.
const DecodeCase kDecodeCases[] = {
    {.what = "ASCII", .bytes = "Hovlark", .text = u"Hovlark"},
    {.what = "two bytes", .bytes = "é ÿ", .text = u"é ÿ"},
    {.what = "three bytes", .bytes = "悬停测试窗口", .text = u"悬停测试窗口"},
    {.what = "four bytes", .bytes = "\xF0\x9F\x98\x80", .text = u"\U0001F600"},
    {.what = "empty", .bytes = "", .text = u""},
    // Each malformed sequence is one replacement character.
    {.what = "a byte no UTF-8 has",
     .bytes = "a\xFF"
              "b",
     .text = u"a\uFFFDb"},
    {.what = "a sequence broken off early",
     .bytes = "a\xE7\xAA"
              "b",
     .text = u"a\uFFFDb"},
    {.what = "a sequence cut at the end", .bytes = "ab\xE7\xAA", .text = u"ab\uFFFD"},
    {.what = "a lone continuation byte", .bytes = "a\x80", .text = u"a\uFFFD"},
    {.what = "an overlong slash", .bytes = "\xC0\xAF", .text = u"\uFFFD\uFFFD"},
    {.what = "an overlong three-byte form", .bytes = "\xE0\x80\xAF", .text = u"\uFFFD"},
    {.what = "a surrogate", .bytes = "\xED\xA0\x80", .text = u"\uFFFD"},
    {.what = "past U+10FFFF", .bytes = "\xF4\x90\x80\x80", .text = u"\uFFFD"},
};

TEST(DecodeUtf8, EveryCharacterAndOneReplacementPerMalformedSequence) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.what);
    // out starts non-empty, so each case, the empty one included, checks that DecodeUtf8 replaces
    // the old contents rather than appending to them.
    std::u16string out = u"earlier text";
    platform::DecodeUtf8(c.bytes.data(), static_cast<int>(c.bytes.size()), out);
    EXPECT_EQ(out, c.text);
  }
}

struct EncodeCase {
  const char* what;
  std::u16string text;
  // With crLf true, CR LF is copied unchanged. With false, only the CR LF pair becomes LF, and a
  // lone CR or LF stays as it is.
  bool crLf;
  std::string bytes;
};

// Each lone surrogate, wherever it stands, is expected as EF BF BD, the UTF-8 form of U+FFFD.
const EncodeCase kEncodeCases[] = {
    {.what = "ASCII", .text = u"Hovlark", .crLf = true, .bytes = "Hovlark"},
    {.what = "two and three bytes", .text = u"其句柄为:é", .crLf = true, .bytes = "其句柄为:é"},
    {.what = "a surrogate pair", .text = u"\U0001F600", .crLf = true, .bytes = "\xF0\x9F\x98\x80"},
    {.what = "a lone high surrogate",
     .text = u"a\xD800"
             u"b",
     .crLf = true,
     .bytes = "a\xEF\xBF\xBD"
              "b"},
    {.what = "a lone low surrogate", .text = u"a\xDC00", .crLf = true, .bytes = "a\xEF\xBF\xBD"},
    {.what = "a high surrogate at the end",
     .text = u"\xD800",
     .crLf = true,
     .bytes = "\xEF\xBF\xBD"},
    {.what = "CR LF kept", .text = u"1\r\n2", .crLf = true, .bytes = "1\r\n2"},
    {.what = "only CR LF is a break", .text = u"1\r\n2\r3\n", .crLf = false, .bytes = "1\n2\r3\n"},
    {.what = "empty", .text = u"", .crLf = false, .bytes = ""},
};

TEST(EncodeUtf8, EveryCharacterAndLoneSurrogatesReplaced) {
  for (const EncodeCase& c : kEncodeCases) {
    SCOPED_TRACE(c.what);
    // Prefilled for the same reason as in the decode test: the result must replace it.
    std::string out = "left over";
    platform::EncodeUtf8(c.text, out, c.crLf);
    EXPECT_EQ(out, c.bytes);
  }
}

// Both texts encode to the same number of bytes: the same prefix plus five ASCII digits. The
// second call is therefore expected to write into out's existing buffer without reallocating, and
// the unchanged data() pointer checks this.
TEST(EncodeUtf8, AReportOfTheSameLengthReusesTheStorage) {
  std::string out;
  platform::EncodeUtf8(u"其句柄为:12345", out);
  const char* storage = out.data();
  platform::EncodeUtf8(u"其句柄为:67890", out);
  EXPECT_EQ(out.data(), storage);
  EXPECT_EQ(out, "其句柄为:67890");
}

}  // namespace
