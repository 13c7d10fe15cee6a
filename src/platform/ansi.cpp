#include "platform/ansi.h"

namespace platform {
namespace {

// The lead bytes of the double-byte code pages a Windows system can have as its ANSI code page.
bool IsLeadByte(unsigned codePage, unsigned char byte) {
  switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return false;
  }
}

std::size_t WholeDoubleByte(std::string_view bytes, unsigned codePage) {
  // Scanned from the start: a trail byte can have a lead byte's value.
  std::size_t whole = 0;
  while (whole < bytes.size()) {
    const std::size_t width =
        IsLeadByte(codePage, static_cast<unsigned char>(bytes[whole])) ? 2 : 1;
    if (whole + width > bytes.size()) {
      break;
    }
    whole += width;
  }
  return whole;
}

// Whether `second` may follow `lead`: the ranges that rule out overlong forms, surrogates and
// code points above U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return IsUtf8Continuation(second);
  }
}

std::size_t WholeUtf8(std::string_view bytes) {
  // Only the last three bytes can belong to an unfinished sequence of at most four.
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const std::size_t start = size - back;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    if (IsUtf8Continuation(lead)) {
      continue;
    }
    const auto length = static_cast<std::size_t>(Utf8SequenceLength(lead));
    if (length <= back) {
      return size;  // finished, a single byte, or no sequence at all
    }
    if (back >= 2 && !SecondByteFits(lead, static_cast<unsigned char>(bytes[start + 1]))) {
      return size;  // malformed rather than cut: the decoder marks it
    }
    return start;
  }
  return size;
}

}  // namespace

int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

std::size_t WholeCharacterBytes(std::string_view bytes, unsigned codePage) {
  if (codePage == kCodePageUtf8) {
    return WholeUtf8(bytes);
  }
  return WholeDoubleByte(bytes, codePage);
}

}  // namespace platform
