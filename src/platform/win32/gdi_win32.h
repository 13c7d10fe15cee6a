#pragma once

// The GDI resources of the window: its fonts, and the device contexts it draws through.
#include <windows.h>

#include <span>
#include <utility>
#include <vector>

#include "platform/forms.h"

namespace forms::win32 {

class GdiFont {
 public:
  GdiFont() = default;
  // Can fail under low memory: the control then keeps the font it has.
  GdiFont(const Font& font, UINT dpi);
  GdiFont(GdiFont&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  GdiFont& operator=(GdiFont&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~GdiFont();
  HFONT get() const { return handle_; }

 private:
  HFONT handle_ = nullptr;
};

// The fonts of one form at one DPI: the form's default font and each font of its own that a
// control asks for, created once however many controls share it.
class FormFonts {
 public:
  FormFonts() = default;
  FormFonts(std::span<const ControlSpec> controls, UINT dpi);
  // The font control `c` is to show, or null when it could not be created.
  HFONT For(const ControlSpec& c) const;

 private:
  GdiFont default_;
  std::vector<std::pair<const Font*, GdiFont>> own_;
};

class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDC() {
    if (dc_) {
      ReleaseDC(window_, dc_);
    }
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

class PaintDC {
 public:
  explicit PaintDC(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ~PaintDC() { EndPaint(window_, &paint_); }
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// A font selected into a DC for the lifetime of this object.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font)
      : dc_(dc), previous_(dc && font ? SelectObject(dc, font) : nullptr) {}
  ~SelectedFont() {
    if (previous_) {
      SelectObject(dc_, previous_);
    }
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// An off-screen bitmap kept between paints, so that redrawing the panel 100 times a second
// neither flickers nor churns GDI objects.
class BackBuffer {
 public:
  BackBuffer() = default;
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;
  ~BackBuffer() { Release(); }

  // A memory DC of this size compatible with `target`, or null when GDI cannot give one.
  HDC Prepare(HDC target, int width, int height);

 private:
  void Release();

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace forms::win32
