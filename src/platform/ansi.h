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

}  // namespace platform
