/*
 * Converts text between UTF-16 strings and UTF-8 bytes, and each entry point clears the caller's
 * output string and refills it. EncodeUtf8 walks UTF-16 units, joins a high and a following low
 * surrogate into one code point and writes its bytes through AppendUtf8. DecodeUtf8 takes each
 * lead byte's length from Utf8SequenceLength, gathers the continuation bytes that follow and
 * writes each well-formed code point through AppendCodePoint. Malformed input in either direction
 * becomes U+FFFD.
 */
#include "platform/utf8.h"

#include <cstdint>
#include <string_view>

#include "platform/ansi.h"

namespace platform {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

void AppendCodePoint(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // Example: U+1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
    // 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

void EncodeUtf8(std::u16string_view text, std::string& out, bool crLf) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Dropping the CR leaves the LF after it to be encoded on the next pass.
    if (!crLf && c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      continue;
    }
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(out,
                 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
}

void DecodeUtf8(const char* bytes, int count, std::u16string& out) {
  out.clear();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  int i = 0;
  while (i < count) {
    // A length of 0 turns just this byte into U+FFFD, and decoding goes on at the next byte.
    const int length = Utf8SequenceLength(in[i]);
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    int valid = 1;
    // Stops at the first byte that is not a continuation or at the end of input. A cut sequence
    // then uses up only its valid prefix, and the byte that broke it is read again as a lead.
    while (valid < length && i + valid < count && IsUtf8Continuation(in[i + valid])) {
      ++valid;
    }
    // The lead keeps 0x7F >> length of its bits. For E2 82 AC that is 0xE2 & 0x0F = 2, then 0x82,
    // then 0x20AC.
    char32_t c = length == 1 ? in[i] : in[i] & (0x7F >> length);
    for (int k = 1; k < valid; ++k) {
      c = (c << 6) | (in[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    const bool wellFormed = valid == length && !(length == 3 && c < 0x800) &&
                            !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                            !(c >= 0xD800 && c <= 0xDFFF);
    if (wellFormed) {
      AppendCodePoint(out, c);
    } else {
      out += kReplacement;
    }
    // Advancing by `valid` rather than `length` never skips a byte that was not part of the
    // sequence.
    i += valid;
  }
}

}  // namespace platform
