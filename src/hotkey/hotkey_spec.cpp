#include "hotkey/hotkey_spec.h"

#include <array>
#include <limits>

#include "platform/user32.h"

namespace {

using platform::kModAlt;
using platform::kModControl;
using platform::kModShift;

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Reads the longest prefix of `text` of the form  -?digits(.digits)?  and rounds it to a
// whole number, half to even. `consumed` is 0 when no number starts the text; the result
// is empty when the number lies outside the 32-bit signed range.
std::optional<std::int32_t> ReadNumber(std::u16string_view text, std::size_t& consumed) {
  consumed = 0;
  std::size_t pos = 0;
  const bool negative = pos < text.size() && text[pos] == u'-';
  if (negative) {
    ++pos;
  }
  const std::size_t integerStart = pos;
  while (pos < text.size() && IsDigit(text[pos])) {
    ++pos;
  }
  if (pos == integerStart) {
    return std::nullopt;
  }
  const std::size_t integerEnd = pos;

  std::size_t fractionStart = pos;
  std::size_t fractionEnd = pos;
  if (pos + 1 < text.size() && text[pos] == u'.' && IsDigit(text[pos + 1])) {
    fractionStart = pos + 1;
    fractionEnd = fractionStart;
    while (fractionEnd < text.size() && IsDigit(text[fractionEnd])) {
      ++fractionEnd;
    }
  }
  consumed = fractionEnd;

  // Magnitudes beyond 2^31 are out of range whatever the fraction, so stop counting there
  // and never overflow on long digit strings.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (std::size_t i = integerStart; i < integerEnd; ++i) {
    magnitude = magnitude * 10 + (text[i] - u'0');
    if (magnitude > kLimit) {
      return std::nullopt;
    }
  }
  if (fractionStart < fractionEnd) {
    const int first = text[fractionStart] - u'0';
    bool restNonZero = false;
    for (std::size_t i = fractionStart + 1; i < fractionEnd; ++i) {
      restNonZero = restNonZero || text[i] != u'0';
    }
    const bool tie = first == 5 && !restNonZero;
    if (first > 5 || (first == 5 && restNonZero) || (tie && magnitude % 2 != 0)) {
      ++magnitude;
    }
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

struct ModifierRow {
  std::u16string_view text;
  std::int32_t flags;
};

constexpr std::array<ModifierRow, 7> kModifierTable = {{
    {u"Ctrl", kModControl},
    {u"Alt", kModAlt},
    {u"Shift", kModShift},
    {u"Ctrl+Alt", kModControl | kModAlt},
    {u"Ctrl+Shift", kModControl | kModShift},
    {u"Ctrl+Alt+Shift", kModControl | kModAlt | kModShift},
    {u"Alt+Shift", kModAlt | kModShift},
}};

}  // namespace

std::u16string ComposeHotKeySpec(int ctrl, int alt, int shift, std::u16string_view keyText) {
  std::u16string spec;
  if (ctrl == 1) {
    spec += u"Ctrl+";
  }
  if (alt == 1) {
    spec += u"Alt+";
  }
  if (shift == 1) {
    spec += u"Shift+";
  }
  if (!spec.empty() && spec.back() == u'+') {
    spec.pop_back();
  }
  spec += u',';
  spec += keyText;
  return spec;
}

ParsedHotKeySpec ParseHotKeySpec(std::u16string_view spec) {
  ParsedHotKeySpec parsed;
  std::size_t consumed = 0;
  const std::size_t comma = spec.find(u',');
  if (comma != std::u16string_view::npos) {
    parsed.modifierText = spec.substr(0, comma);
    const std::u16string_view keyText = spec.substr(comma + 1);
    const std::optional<std::int32_t> number = ReadNumber(keyText, consumed);
    if (consumed == keyText.size()) {
      parsed.keyNumber = number;
    }
    return parsed;
  }
  // Without a comma only a leading number counts, and no number at all reads as 0.
  const std::optional<std::int32_t> number = ReadNumber(spec, consumed);
  parsed.keyNumber = consumed == 0 ? std::optional<std::int32_t>(0) : number;
  return parsed;
}

std::int32_t ModifierFlagsFromText(std::u16string_view modifierText) {
  for (const ModifierRow& row : kModifierTable) {
    if (row.text == modifierText) {
      return row.flags;
    }
  }
  return 0;
}
