// libFuzzer target over the hotkey text: ParseHotKeySpec, ModifierFlagsFromText and
// ComposeHotKeySpec, with the round trip between them checked on every input.
//
// Input: the first byte holds the three box values (Ctrl = b % 3, Alt = b / 3 % 3,
// Shift = b / 9 % 3, each 0, 1 or 2); the remaining bytes, read as UTF-16LE (an odd last byte
// is dropped), are a text T. T is parsed as a whole hotkey text and also used as the key text
// of a composition.
//
// The expected key numbers come from std::from_chars, not from the parser's own reading.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "hotkey/hotkey_spec.h"
#include "platform/user32.h"

namespace {

std::u16string DecodeUtf16Le(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  text.reserve(size / 2);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  return text;
}

// Printable form for failure reports: ASCII as is, everything else as \uXXXX.
std::string Show(std::u16string_view text) {
  std::string out = "\"";
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out + "\"";
}

std::string Show(const std::optional<std::int32_t>& number) {
  return number ? std::to_string(*number) : "(none)";
}

[[noreturn]] void Fail(const char* what, std::u16string_view text, const std::string& detail) {
  std::fprintf(stderr, "hotkey text check failed: %s\n  text: %s\n  %s\n", what, Show(text).c_str(),
               detail.c_str());
  std::abort();
}

bool HasDigit(std::u16string_view text) {
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      return true;
    }
  }
  return false;
}

// The text narrowed to ASCII, or nothing when it holds any other character.
std::optional<std::string> Ascii(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c >= 0x80) {
      return std::nullopt;
    }
    out += static_cast<char>(c);
  }
  return out;
}

// What a number text must read as, for the forms whose reading is fixed: a whole decimal
// number (-?digits) and a decimal fraction (-?digits.digits), rounded half to even. The outer
// optional is empty for any other text; the inner one is empty outside the 32-bit range.
std::optional<std::optional<std::int32_t>> ExpectedNumber(std::u16string_view text) {
  const std::optional<std::string> ascii = Ascii(text);
  if (!ascii || ascii->empty()) {
    return std::nullopt;
  }
  const std::string& s = *ascii;
  const std::size_t start = s[0] == '-' ? 1 : 0;
  const std::size_t dot = s.find('.');
  const std::size_t integerEnd = dot == std::string::npos ? s.size() : dot;
  if (integerEnd == start) {
    return std::nullopt;
  }
  for (std::size_t i = start; i < s.size(); ++i) {
    if (i != dot && (s[i] < '0' || s[i] > '9')) {
      return std::nullopt;
    }
  }
  if (dot != std::string::npos && dot + 1 == s.size()) {
    return std::nullopt;  // "1." is neither form
  }

  std::int64_t magnitude = 0;
  const auto [end, error] = std::from_chars(s.data() + start, s.data() + integerEnd, magnitude);
  if (error == std::errc::result_out_of_range) {
    return std::optional<std::int32_t>();
  }
  if (error != std::errc() || end != s.data() + integerEnd) {
    return std::nullopt;
  }
  if (dot != std::string::npos) {
    const char first = s[dot + 1];
    const bool restNonZero = s.find_first_not_of('0', dot + 2) != std::string::npos;
    if (first > '5' || (first == '5' && (restNonZero || magnitude % 2 != 0))) {
      ++magnitude;
    }
  }
  const std::int64_t value = start == 1 ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) {
    return std::optional<std::int32_t>();
  }
  return std::optional<std::int32_t>(static_cast<std::int32_t>(value));
}

struct Boxes {
  int ctrl, alt, shift;
};

std::int32_t FlagsOf(const Boxes& b) {
  return (b.ctrl == 1 ? platform::kModControl : 0) | (b.alt == 1 ? platform::kModAlt : 0) |
         (b.shift == 1 ? platform::kModShift : 0);
}

// The flags must be the ones of the one box combination that composes this modifier text,
// or 0 when none does: the table and the composition agree.
void CheckModifierFlags(std::u16string_view modifierText, std::u16string_view text) {
  const std::int32_t flags = ModifierFlagsFromText(modifierText);
  if (flags < 0 || flags > (platform::kModControl | platform::kModAlt | platform::kModShift)) {
    Fail("modifier flags outside Ctrl|Alt|Shift", text, "flags " + std::to_string(flags));
  }
  std::u16string withComma(modifierText);
  withComma += u',';
  std::int32_t expected = 0;
  for (int mask = 1; mask < 8; ++mask) {
    const Boxes boxes = {(mask & 1) != 0 ? 1 : 0, (mask & 2) != 0 ? 1 : 0, (mask & 4) != 0 ? 1 : 0};
    if (ComposeHotKeySpec(boxes.ctrl, boxes.alt, boxes.shift, u"") == withComma) {
      expected = FlagsOf(boxes);
    }
  }
  if (flags != expected) {
    Fail("modifier flags differ from the boxes that compose the modifier text", text,
         "modifier text " + Show(modifierText) + ": flags " + std::to_string(flags) +
             ", expected " + std::to_string(expected));
  }
}

void CheckKeyNumber(const char* what, std::u16string_view keyText,
                    const std::optional<std::int32_t>& got, std::u16string_view text) {
  if (!HasDigit(keyText) && got) {
    Fail(what, text, "key text without a digit gave key number " + Show(got));
  }
  if (const auto expected = ExpectedNumber(keyText); expected && got != *expected) {
    Fail(what, text,
         "key text " + Show(keyText) + " gave " + Show(got) + ", expected " + Show(*expected));
  }
}

void CheckParse(std::u16string_view text) {
  const ParsedHotKeySpec parsed = ParseHotKeySpec(text);
  const std::size_t comma = text.find(u',');
  if (comma != std::u16string_view::npos) {
    if (parsed.modifierText != text.substr(0, comma)) {
      Fail("modifier text is not everything before the first comma", text,
           "got " + Show(parsed.modifierText));
    }
    CheckKeyNumber("key number of the text after the first comma", text.substr(comma + 1),
                   parsed.keyNumber, text);
  } else {
    if (!parsed.modifierText.empty()) {
      Fail("a text without a comma gave a modifier text", text, "got " + Show(parsed.modifierText));
    }
    if (!HasDigit(text) && parsed.keyNumber != 0) {
      Fail("a text without a comma or a number must read as key number 0", text,
           "got " + Show(parsed.keyNumber));
    }
    // A whole number that is the whole text reads as itself when it is in range.
    if (const auto expected = ExpectedNumber(text);
        expected && *expected && parsed.keyNumber != *expected) {
      Fail("a number without a comma", text,
           "got " + Show(parsed.keyNumber) + ", expected " + Show(*expected));
    }
  }
  CheckModifierFlags(parsed.modifierText, text);
}

void CheckCompose(const Boxes& boxes, std::u16string_view keyText) {
  const std::u16string spec = ComposeHotKeySpec(boxes.ctrl, boxes.alt, boxes.shift, keyText);
  std::u16string tail = u",";
  tail += keyText;
  if (spec.size() < tail.size() ||
      std::u16string_view(spec).substr(spec.size() - tail.size()) != tail) {
    Fail("composed text does not end with a comma and the key text", spec, "");
  }
  const ParsedHotKeySpec parsed = ParseHotKeySpec(spec);
  const std::int32_t flags = ModifierFlagsFromText(parsed.modifierText);
  if (flags != FlagsOf(boxes)) {
    Fail("round trip: flags differ from the ticked boxes", spec,
         "boxes " + std::to_string(boxes.ctrl) + "," + std::to_string(boxes.alt) + "," +
             std::to_string(boxes.shift) + ": flags " + std::to_string(flags) + ", expected " +
             std::to_string(FlagsOf(boxes)));
  }
  CheckKeyNumber("round trip: key number of the composed text", keyText, parsed.keyNumber, spec);
  // The key number depends on the key text alone, whatever the modifiers.
  const std::optional<std::int32_t> bare =
      ParseHotKeySpec(u"," + std::u16string(keyText)).keyNumber;
  if (parsed.keyNumber != bare) {
    Fail("round trip: key number depends on the modifiers", spec,
         "got " + Show(parsed.keyNumber) + ", without modifiers " + Show(bare));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const Boxes boxes = {data[0] % 3, data[0] / 3 % 3, data[0] / 9 % 3};
  const std::u16string text = DecodeUtf16Le(data + 1, size - 1);
  CheckParse(text);
  CheckCompose(boxes, text);
  return 0;
}
