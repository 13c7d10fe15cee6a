#include "platform/linux/ansi_linux.h"

#include <algorithm>
#include <cstring>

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

int CopyTitle(std::string_view title, char* buffer, int capacity) {
  const auto length = std::min(title.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(buffer, title.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace platform
