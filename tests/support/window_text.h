// What a window says about itself, read through the system as any other process would.
#pragma once

#include <windows.h>

#include <iosfwd>
#include <string>

#include "support/wait.h"

namespace testsupport {

// The window's text as the window itself gives it (WM_GETTEXT: an edit box gives its
// content), in UTF-8; "<...>" when the window does not answer.
std::string TextOf(HWND window);
std::string ClassOf(HWND window);
// "control 105 (Edit)", "the window HovlarkForm \"...\"", "no window": for failure messages.
std::string Describe(HWND window);
// The decimal text of a handle as a 32-bit signed number, as the program writes handles.
std::string HandleText(HWND window);
// Waits until TextOf(window) is `expected`; returns the text last read.
std::string WaitForText(HWND window, const std::string& expected, DWORD timeoutMs = kWaitMs);
// The rectangle of `window` in its parent's client coordinates.
RECT RectInParent(HWND window);

// WM_NCHITTEST of `window` at a screen point; HTERROR when the window does not answer.
LRESULT HitTest(HWND window, POINT screen);
// A point of the window's title bar where WM_NCHITTEST answers `hit` (HTCAPTION, HTCLOSE).
bool FindTitleBarPoint(HWND window, LRESULT hit, POINT* found);

// A rectangle as place and size, the way layouts state them, comparable and printable.
struct Place {
  int left, top, width, height;
  bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Place& p);
Place PlaceOf(const RECT& r);

}  // namespace testsupport
