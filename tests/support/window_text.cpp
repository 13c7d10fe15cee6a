/*
 * Reads windows of another process the way any process can: through messages sent with a time
 * limit and SMTO_ABORTIFHUNG. A hung program therefore yields a "<...>" marker or HTERROR instead
 * of blocking the test. Describe builds failure texts from the class and the text.
 * FindTitleBarPoint looks for a caption point by asking WM_NCHITTEST along the band above the
 * client area.
 */
#include "support/window_text.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>

#include "support/text.h"
#include "support/wait.h"

namespace testsupport {
namespace {

// The longest a single message may go unanswered before the read gives up.
constexpr UINT kAnswerMs = 2000;

}  // namespace

std::string TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &length)) {
    return "<no answer to WM_GETTEXTLENGTH>";
  }
  // The buffer is one longer than the length because WM_GETTEXT's size counts the terminating
  // null.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kAnswerMs, &copied)) {
    return "<no answer to WM_GETTEXT>";
  }
  // The text may change between the two messages; keeping at most min(copied, length) characters
  // drops the null and anything beyond the first answer.
  text.resize(std::min<std::size_t>(copied, length));
  return Utf8(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[128] = {};
  // Class names longer than 127 characters are cut.
  GetClassNameW(window, name, 128);
  return Utf8(name);
}

std::string Describe(HWND window) {
  if (window == nullptr) {
    return "no window";
  }
  std::ostringstream out;
  // A child is named by id and class, since its text may be content such as an edit box's; a
  // top-level window is named by class and caption.
  if (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) {
    out << "control " << GetDlgCtrlID(window) << " (" << ClassOf(window) << ")";
  } else {
    out << "the window " << ClassOf(window) << " \"" << TextOf(window) << "\"";
  }
  return out.str();
}

std::string HandleText(HWND window) {
  // Only the low 32 bits are kept, read as signed, so 0x000A0B2C gives "658220".
  return std::to_string(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window)));
}

std::string WaitForText(HWND window, const std::string& expected, DWORD timeoutMs) {
  std::string last;
  // Each read is stored in last, so even after a timeout the caller gets the text from the final
  // check.
  WaitUntil([&] { return (last = TextOf(window)) == expected; }, timeoutMs);
  return last;
}

RECT RectInParent(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  // The RECT is treated as two POINTs, its top-left and bottom-right corners, mapped from screen
  // coordinates to the parent's client coordinates.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << "(" << p.left << ", " << p.top << ") " << p.width << "x" << p.height;
}

Place PlaceOf(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

LRESULT HitTest(HWND window, POINT screen) {
  DWORD_PTR hit = HTERROR;
  // WM_NCHITTEST takes screen coordinates packed as two 16-bit words.
  if (!SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y),
                           SMTO_ABORTIFHUNG, kAnswerMs, &hit)) {
    return HTERROR;
  }
  return static_cast<LRESULT>(hit);
}

bool FindTitleBarPoint(HWND window, LRESULT hit, POINT* found) {
  RECT frame;
  POINT client = {0, 0};
  if (!GetWindowRect(window, &frame) || !ClientToScreen(window, &client)) {
    return false;
  }
  // The middle of the band between the top of the frame and the client area, from the middle
  // outwards to the right, then to the left: the title is in the middle, the buttons right.
  const int y = (frame.top + client.y) / 2;
  // With the frame top at 100 and the client top at 131, the scan runs along y 115, starting from
  // the horizontal middle.
  const int middle = (frame.left + frame.right) / 2;
  for (int x = middle; x < frame.right; ++x) {
    if (HitTest(window, {x, y}) == hit) {
      *found = {x, y};
      return true;
    }
  }
  for (int x = middle; x >= frame.left; --x) {
    if (HitTest(window, {x, y}) == hit) {
      *found = {x, y};
      return true;
    }
  }
  // No point of the band answers `hit`.
  return false;
}

}  // namespace testsupport
