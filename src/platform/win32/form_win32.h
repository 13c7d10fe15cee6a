#pragma once

// The form on Win32: its state, shared by the files that create it, lay it out, handle its
// messages and show its message boxes.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form_rules.h"
#include "platform/forms.h"
#include "platform/win32/controls_win32.h"
#include "platform/win32/gdi_win32.h"

namespace forms {
namespace win32 {

inline constexpr wchar_t kFormClass[] = L"HovlarkForm";
inline constexpr UINT_PTR kTimerId = 1;
inline constexpr UINT kWmDpiChanged = 0x02E0;
inline constexpr UINT kDefaultDpi = 96;

inline constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
inline constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;

inline const wchar_t* W(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

// What could not be created, for the message that start-up failed.
struct CreationFailure {
  const wchar_t* call = nullptr;  // the system call that failed; null: nothing failed
  const char* what = "";          // the window or control it was for
  DWORD error = 0;
};

// The form's window procedure (form_messages_win32.cpp).
LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The DPI the window is shown at (form_layout_win32.cpp).
UINT DpiOf(HWND window);

// The box that says the window could not be created, with the system's reason.
void ReportCreationFailure(const Application& app, const CreationFailure& failure);

}  // namespace win32

struct Form::Impl final : FormDescription, PictureBoxes<win32::PictureBox>, win32::KeyBoxEvents {
  using FormDescription::FormDescription;

  HWND window = nullptr;
  std::vector<HWND> handles;  // by place in the control table
  HWND tooltip = nullptr;
  UINT dpi = win32::kDefaultDpi;
  win32::FormFonts fonts;
  Bool16 timerEnabled = platform::kFalse;
  bool loaded = false;
  HWND lastFocus = nullptr;
  bool created = false;  // every window and control is there
  win32::CreationFailure failure;

  int Px(int twips) const { return TwipsToPixels(twips, static_cast<int>(dpi)); }
  HWND Handle(int control) const { return handles[static_cast<std::size_t>(control)]; }

  int IndexOf(HWND control) const {
    const auto it = std::find(handles.begin(), handles.end(), control);
    return it == handles.end() ? -1 : static_cast<int>(it - handles.begin());
  }

  bool Fail(const wchar_t* call, const char* what) {
    failure = {call, what, GetLastError()};
    return false;
  }

  // Creation (form_create_win32.cpp).
  bool Create();
  bool CreateControls();
  bool AddToolTips();

  // Fonts, places and sizes at the window's DPI (form_layout_win32.cpp).
  void ApplyFonts();
  void Layout();
  void ClipOverlaps();
  void OrderForTab();
  void Centre();

  // The form's messages (form_messages_win32.cpp).
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
  LRESULT OnControlColor(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
  LRESULT OnClose();
  LRESULT OnDestroy();
  LRESULT OnDpiChanged(UINT newDpi, const RECT* suggested);

  void KeyBoxKeyDown(HWND box, std::int16_t& keyCode, std::int16_t& shift) override {
    const int control = IndexOf(box);
    Raise([&] { events.KeyDown(control, keyCode, shift); });
  }
  void KeyBoxKeyPress(HWND box, std::int16_t& keyAscii) override {
    const int control = IndexOf(box);
    Raise([&] { events.KeyPress(control, keyAscii); });
  }
};

}  // namespace forms
