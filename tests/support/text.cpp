/*
 * Converts between the system's UTF-16 and UTF-8, each way by asking the converter first for the
 * size and then filling a buffer of exactly that size. It also splits the program's
 * "\r\n"-separated report into lines.
 */
#include "support/text.h"

#include <windows.h>

namespace testsupport {

std::string Utf8(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  // A failed size query yields a visible marker instead of UTF-8, so a failure message still says
  // something; Wide below yields empty text instead.
  if (size <= 0) {
    return "<not convertible to UTF-8>";
  }
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string Utf8(std::u16string_view text) {
  // char16_t and wchar_t are both 16-bit UTF-16 units on Windows, so the same units are read as
  // wide text.
  return Utf8(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) {
    return {};
  }
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

std::u16string U16(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    // At npos, substr takes the rest, so "a\r\nb" gives {"a", "b"}, "a\r\n" gives {"a", ""} and
    // empty text gives one empty line.
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) {
      return lines;
    }
    start = end + 2;
  }
}

}  // namespace testsupport
