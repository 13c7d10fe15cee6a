#pragma once

// The window classes of the controls that Windows has no class for, the frame and the picture
// box, and the subclass that makes an edit control the key box.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/form_rules.h"
#include "platform/win32/gdi_win32.h"

namespace forms::win32 {

inline constexpr wchar_t kFrameClass[] = L"HovlarkFrame";
inline constexpr wchar_t kPictureClass[] = L"HovlarkPictureBox";

// Registers the frame and picture box classes; false, with the system's error, when it fails.
bool RegisterControlClasses(HINSTANCE instance);

// A picture box: shows what Cls and Print left once it is published (see PictureText). The
// window keeps what it shows as its window text, for screen readers and UI automation, and
// paints it through a back buffer.
class PictureBox {
 public:
  PictureBox() = default;
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;

  // The creation parameter of a window of kPictureClass: binds the window to this object.
  void* CreateParam() { return this; }
  HWND window() const { return window_; }

  void Cls() { text_.Cls(); }
  void Print(std::u16string_view text) { text_.Print(text); }
  // Shows what was drawn since the last time, unless the window shows it already.
  void Publish();
  // Publishing only invalidates the window: the paint waits for the message loop anyway.
  void PublishOutsideEvent() { Publish(); }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnSetFont(HFONT font, bool redraw);
  void OnNcDestroy();

  const wchar_t* Shown() const { return reinterpret_cast<const wchar_t*>(text_.Shown().c_str()); }

  HWND window_ = nullptr;
  PictureText text_;
  HFONT font_ = nullptr;
  BackBuffer buffer_;

  friend bool RegisterControlClasses(HINSTANCE instance);
};

// What the key box raises: the form's KeyDown and KeyPress events.
class KeyBoxEvents {
 public:
  virtual void KeyBoxKeyDown(HWND box, std::int16_t& keyCode, std::int16_t& shift) = 0;
  virtual void KeyBoxKeyPress(HWND box, std::int16_t& keyAscii) = 0;

 protected:
  ~KeyBoxEvents() = default;
};

// Makes the edit control `box` hand every keystroke to `events`; false when the subclass could
// not be installed.
bool SubclassKeyBox(HWND box, KeyBoxEvents& events);

}  // namespace forms::win32
