#pragma once

#include <string>
#include <string_view>

namespace platform::x11 {

// Decodes `count` bytes of UTF-8 into `out`, reusing its storage; each malformed sequence
// becomes U+FFFD. DecodeAnsi, which the probe calls, first leaves out a character that the
// title's byte limit cut.
void DecodeUtf8(const char* bytes, int count, std::u16string& out);
// Encodes UTF-16 `text` as UTF-8 into `out`, reusing its storage: a report redrawn at every
// sample converts without allocating once `out` has grown. A lone surrogate becomes U+FFFD.
// With `crLf` false, CR LF becomes LF (the toolkit's line break).
void EncodeUtf8(std::u16string_view text, std::string& out, bool crLf = true);

}  // namespace platform::x11
