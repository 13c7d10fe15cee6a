#pragma once

#include <string>
#include <string_view>

// UTF-8 text, for the backends whose system speaks it (the X server and the toolkit on Linux,
// the simulated desktop's records), on the byte rules of ansi.h. Apart from ansi.cpp, so that
// a backend that never decodes UTF-8 itself (Win32) does not carry the code.
namespace platform {

// Decodes `count` bytes of UTF-8 into `out`, reusing its storage; each malformed sequence
// becomes U+FFFD. A title cut at its byte limit goes through WholeCharacterBytes first, so that
// the character the limit cut is left out rather than marked.
void DecodeUtf8(const char* bytes, int count, std::u16string& out);
// Encodes UTF-16 `text` as UTF-8 into `out`, reusing its storage: a report redrawn at every
// sample converts without allocating once `out` has grown. A lone surrogate becomes U+FFFD.
// With `crLf` false, CR LF becomes LF (a toolkit's line break).
void EncodeUtf8(std::u16string_view text, std::string& out, bool crLf = true);

}  // namespace platform
