/*
 * Captures pixels by copying them, with BitBlt or WM_PRINTCLIENT, into a 32-bit top-down DIB
 * section owned by a local Canvas. The bits are then copied into a vector with the top byte
 * cleared. Each capture sizes the Pixels from its source rectangle. When any step fails, pixels_
 * stays empty and valid() reports false. At, Count, RowHasInk and SameRow read that vector as
 * 0x00RRGGBB, converting from COLORREF's 0x00BBGGRR order.
 */
#include "support/pixels.h"

#include <cstring>

namespace testsupport {
namespace {

// A 32-bit top-down bitmap selected into a memory DC, for as long as this lives.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    // A zero or negative size, as from an inverted rect, leaves every handle null, so dc() is null
    // and Read returns an empty vector.
    if (width <= 0 || height <= 0) {
      return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // With 32 bits per pixel rows need no padding, so row y starts y*width pixels into bits_.
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC screen = GetDC(nullptr);
    memory_ = CreateCompatibleDC(screen);
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (memory_ != nullptr && bitmap_ != nullptr) {
      // previous_ doubles as the success flag: dc() gives the DC only once the bitmap is selected.
      previous_ = SelectObject(memory_, bitmap_);
    }
  }
  ~Canvas() {
    if (previous_ != nullptr) SelectObject(memory_, previous_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (memory_ != nullptr) DeleteDC(memory_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return previous_ != nullptr ? memory_ : nullptr; }
  // The pixels drawn so far.
  std::vector<DWORD> Read() const {
    std::vector<DWORD> pixels;
    if (dc() != nullptr) {
      // Flushes batched GDI drawing so that it reaches the bits before they are copied.
      GdiFlush();
      pixels.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
      std::memcpy(pixels.data(), bits_, pixels.size() * sizeof(DWORD));
      for (DWORD& pixel : pixels) {
        pixel &= 0xFFFFFF;
      }
    }
    return pixels;
  }

 private:
  int width_, height_;
  HDC memory_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
};

DWORD Packed(COLORREF colour) {
  // RGB(0x12,0x34,0x56) is COLORREF 0x00563412 and packs to 0x00123456, matching Read's layout.
  return (static_cast<DWORD>(GetRValue(colour)) << 16) |
         (static_cast<DWORD>(GetGValue(colour)) << 8) | GetBValue(colour);
}

}  // namespace

Pixels Pixels::OfScreen(const RECT& rect) {
  Pixels result;
  result.width_ = rect.right - rect.left;
  result.height_ = rect.bottom - rect.top;
  Canvas canvas(result.width_, result.height_);
  const HDC screen = GetDC(nullptr);
  // Copies from the whole screen's DC at the rect's origin, so other processes' windows are
  // included.
  if (canvas.dc() != nullptr && screen != nullptr &&
      BitBlt(canvas.dc(), 0, 0, result.width_, result.height_, screen, rect.left, rect.top,
             SRCCOPY)) {
    result.pixels_ = canvas.Read();
  }
  if (screen != nullptr) {
    ReleaseDC(nullptr, screen);
  }
  return result;
}

Pixels Pixels::OfClient(HWND window) {
  Pixels result;
  RECT client{};
  GetClientRect(window, &client);
  // A client rectangle always starts at (0,0), so right and bottom give the size.
  result.width_ = client.right;
  result.height_ = client.bottom;
  Canvas canvas(result.width_, result.height_);
  const HDC dc = GetDC(window);
  if (canvas.dc() != nullptr && dc != nullptr &&
      BitBlt(canvas.dc(), 0, 0, result.width_, result.height_, dc, 0, 0, SRCCOPY)) {
    result.pixels_ = canvas.Read();
  }
  if (dc != nullptr) {
    ReleaseDC(window, dc);
  }
  return result;
}

Pixels Pixels::PrintedClient(HWND window, COLORREF background) {
  Pixels result;
  RECT client{};
  GetClientRect(window, &client);
  result.width_ = client.right;
  result.height_ = client.bottom;
  Canvas canvas(result.width_, result.height_);
  if (canvas.dc() != nullptr) {
    const HBRUSH brush = CreateSolidBrush(background);
    // The background is filled first, so pixels the window does not draw read as `background`.
    FillRect(canvas.dc(), &client, brush);
    DeleteObject(brush);
    // Returns once the window's thread has handled the message and drawn into the canvas.
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    result.pixels_ = canvas.Read();
  }
  return result;
}

COLORREF Pixels::At(int x, int y) const {
  // Needs valid() and 0 <= x < width, 0 <= y < height. The index is y*width+x, so (3,2) in a
  // width-10 image is 23.
  const DWORD pixel = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                              static_cast<std::size_t>(x)];
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

int Pixels::Count(COLORREF colour) const {
  const DWORD want = Packed(colour);
  int count = 0;
  for (const DWORD pixel : pixels_) {
    count += pixel == want ? 1 : 0;
  }
  return count;
}

bool Pixels::RowHasInk(int y, COLORREF background, int margin) const {
  // With width 10 and margin 2, x runs from 2 to 7.
  for (int x = margin; x < width_ - margin; ++x) {
    if (At(x, y) != background) {
      return true;
    }
  }
  return false;
}

bool Pixels::SameRow(const Pixels& other, int y) const {
  // Compares across this image's width, so `other` must be at least as wide and must have row y.
  for (int x = 0; x < width_; ++x) {
    if (At(x, y) != other.At(x, y)) {
      return false;
    }
  }
  return true;
}

}  // namespace testsupport
