// What a window or the screen shows, as pixels the test can read.
#pragma once

#include <windows.h>

#include <vector>

namespace testsupport {

class Pixels {
 public:
  // What the screen shows in `rect` (screen coordinates): windows of any process.
  static Pixels OfScreen(const RECT& rect);
  // What `window` of this process shows in its client area.
  static Pixels OfClient(HWND window);
  // What `window` draws of its client area when asked to print it (WM_PRINTCLIENT, which
  // raises the same colour requests to the parent as painting), over `background`.
  static Pixels PrintedClient(HWND window, COLORREF background);

  bool valid() const { return !pixels_.empty(); }
  int width() const { return width_; }
  int height() const { return height_; }
  COLORREF At(int x, int y) const;
  // How many pixels have exactly this colour.
  int Count(COLORREF colour) const;
  // Whether row `y` has a pixel other than `background`, leaving `margin` pixels at either end.
  bool RowHasInk(int y, COLORREF background, int margin = 0) const;
  bool SameRow(const Pixels& other, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<DWORD> pixels_;  // 0x00RRGGBB, top row first
};

}  // namespace testsupport
