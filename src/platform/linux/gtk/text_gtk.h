#pragma once

#include <string>
#include <string_view>

// The program's texts are UTF-16; the toolkit's are UTF-8.
namespace forms::gtk {

std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view text);
// CR LF ends a line in the program's texts; the toolkit's labels take LF alone.
std::string Utf8Lines(std::u16string_view text);

}  // namespace forms::gtk
