#include <string_view>

#include "platform/ansi.h"
#include "platform/user32.h"
#include "platform/utf8.h"

namespace platform {

// Window titles reach the probe as UTF-8, the "ANSI" code page of a Linux desktop, whichever
// desktop reads them.
void DecodeAnsi(const char* bytes, int count, std::u16string& out) {
  const std::size_t whole =
      count > 0 ? WholeCharacterBytes({bytes, static_cast<std::size_t>(count)}, kCodePageUtf8) : 0;
  DecodeUtf8(bytes, static_cast<int>(whole), out);
}

}  // namespace platform
