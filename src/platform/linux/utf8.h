#pragma once

#include <string>

namespace platform::x11 {

// Decodes `count` bytes of UTF-8 into `out`, reusing its storage; each malformed sequence
// becomes U+FFFD. DecodeAnsi, which the probe calls, first leaves out a character that the
// title's byte limit cut.
void DecodeUtf8(const char* bytes, int count, std::u16string& out);

}  // namespace platform::x11
