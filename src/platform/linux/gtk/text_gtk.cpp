/*
 * Converts between the program's UTF-16 texts and the toolkit's UTF-8 with the shared encoder and
 * decoder; Utf8Lines differs only by passing crLf false, for labels.
 */
#include "platform/linux/gtk/text_gtk.h"

#include "platform/utf8.h"

namespace forms::gtk {

std::string Utf8(std::u16string_view text) {
  std::string utf8;
  platform::EncodeUtf8(text, utf8);
  return utf8;
}

std::u16string Utf16(std::string_view text) {
  std::u16string utf16;
  platform::DecodeUtf8(text.data(), static_cast<int>(text.size()), utf16);
  return utf16;
}

std::string Utf8Lines(std::u16string_view text) {
  std::string lines;
  platform::EncodeUtf8(text, lines, /*crLf=*/false);
  return lines;
}

}  // namespace forms::gtk
