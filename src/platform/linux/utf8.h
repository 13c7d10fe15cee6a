#pragma once

#include <string>

namespace platform::x11 {

// Decodes `count` bytes of UTF-8 into `out`, reusing its storage. A sequence that the end cuts
// short is left out (a title cut at its byte limit); a malformed byte elsewhere becomes U+FFFD.
void DecodeUtf8(const char* bytes, int count, std::u16string& out);

}  // namespace platform::x11
