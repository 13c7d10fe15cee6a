#pragma once

#include <cstddef>
#include <string_view>

// ANSI text as the system hands it out, for every backend.
namespace platform {

inline constexpr unsigned kCodePageUtf8 = 65001;

// How many of `bytes`, from the start, hold whole characters of code page `codePage`. A text cut
// at a byte limit can end in the first part of a character, a lead byte of a double-byte code
// page or an unfinished UTF-8 sequence; that part is left out, so the decoder never shows it as
// a replacement character. Bytes that could never start a character are kept: they are not a
// cut, and the decoder shows them as the system does.
std::size_t WholeCharacterBytes(std::string_view bytes, unsigned codePage);

// The byte rules of UTF-8, for every reader of it.
// The length of the sequence that `lead` starts: 1 for ASCII, 0 when no well-formed sequence
// starts with it (a continuation byte, an overlong lead, or one past U+10FFFF).
int Utf8SequenceLength(unsigned char lead);
bool IsUtf8Continuation(unsigned char byte);

}  // namespace platform
