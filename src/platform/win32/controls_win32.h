#pragma once

// The window classes of the controls that Windows has no class for, the frame and the picture
// box, and the subclass that makes an edit control the key box.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/gdi_win32.h"

namespace forms::win32 {

inline constexpr wchar_t kFrameClass[] = L"HovlarkFrame";
inline constexpr wchar_t kPictureClass[] = L"HovlarkPictureBox";

// Registers the frame and picture box classes; false, with the system's error, when it fails.
bool RegisterControlClasses(HINSTANCE instance);

// A picture box: the text that Cls and Print draw is held back until Publish, so that a Cls
// followed by a Print costs one redraw, and a sampling cycle that prints what the panel already
// shows, 100 times a second while the cursor rests, costs none. The window keeps what it shows
// as its window text, for screen readers and UI automation, and paints it through a back
// buffer.
class PictureBox {
 public:
  PictureBox() = default;
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;

  // The creation parameter of a window of kPictureClass: binds the window to this object.
  void* CreateParam() { return this; }
  HWND window() const { return window_; }

  void Cls() {
    drawn_.clear();
    pending_ = true;
  }
  void Print(std::u16string_view text) {
    drawn_.append(reinterpret_cast<const wchar_t*>(text.data()), text.size());
    pending_ = true;
  }
  // Shows what was drawn since the last time, unless the window shows it already.
  void Publish();

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnSetFont(HFONT font, bool redraw);
  void OnNcDestroy();

  HWND window_ = nullptr;
  std::wstring drawn_;    // as Cls and Print leave it
  std::wstring shown_;    // what the window shows and gives as its text
  bool pending_ = false;  // drawn since the last Publish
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
