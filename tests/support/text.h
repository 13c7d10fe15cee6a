// Text for the Windows test programs: the system's UTF-16 turned into UTF-8 for comparisons
// and failure messages, and back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

std::string Utf8(std::wstring_view text);
std::string Utf8(std::u16string_view text);
std::wstring Wide(std::string_view utf8);
std::u16string U16(std::wstring_view text);

// The lines of a text whose lines end with "\r\n", as the program's report writes them.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace testsupport
