#include "platform/linux/text_gtk.h"

#include <glib.h>

#include <memory>

namespace forms::gtk {
namespace {

// GLib's converters need memory of their own; they fail only on malformed input, which
// becomes the empty text rather than half a text.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};

}  // namespace

std::string Utf8(std::u16string_view text) {
  glong written = 0;
  std::unique_ptr<gchar, GFreeDeleter> utf8(
      g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.data()),
                      static_cast<glong>(text.size()), nullptr, &written, nullptr));
  return utf8 ? std::string(utf8.get(), static_cast<std::size_t>(written)) : std::string();
}

std::u16string Utf16(std::string_view text) {
  glong written = 0;
  std::unique_ptr<gunichar2, GFreeDeleter> utf16(
      g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &written, nullptr));
  return utf16 ? std::u16string(reinterpret_cast<const char16_t*>(utf16.get()),
                                static_cast<std::size_t>(written))
               : std::u16string();
}

std::string Utf8Lines(std::u16string_view text) {
  std::string lines = Utf8(text);
  std::string::size_type at = 0;
  while ((at = lines.find("\r\n", at)) != std::string::npos) {
    lines.erase(at, 1);
  }
  return lines;
}

}  // namespace forms::gtk
