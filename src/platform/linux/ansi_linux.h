#pragma once

#include <string_view>

// Window titles on Linux, whichever desktop reads them: UTF-8, the "ANSI" code page of a Linux
// desktop (DecodeAnsi, in user32.h, decodes them).
namespace platform {

// Copies `title` into `buffer` as GetWindowTextA gives it: at most capacity - 1 bytes, and a
// terminator; the number of bytes copied. A character the limit cuts is left out when the title
// is decoded.
int CopyTitle(std::string_view title, char* buffer, int capacity);

}  // namespace platform
