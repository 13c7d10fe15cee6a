// The form's fonts, places and sizes at the window's DPI: the controls' rectangles, where they
// overlap, the tab order, the window centred on the screen, and all of it again when the
// window moves to a monitor with another scale.
#include <windows.h>

#include <utility>

#include "platform/win32/form_win32.h"

namespace forms {
namespace win32 {
namespace {

// Per-monitor DPI functions exist from Windows 10 1607 on; older systems have one DPI.
template <typename F>
F User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)))
                : nullptr;
}

RECT WindowRectForClient(int width, int height, UINT dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  RECT rect = {0, 0, width, height};
  if (!(adjustForDpi && adjustForDpi(&rect, kFormStyle, FALSE, kFormExStyle, dpi))) {
    AdjustWindowRectEx(&rect, kFormStyle, FALSE, kFormExStyle);
  }
  return rect;
}

}  // namespace

UINT DpiOf(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow) {
    if (const UINT dpi = getDpiForWindow(window)) {
      return dpi;
    }
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) {
    ReleaseDC(nullptr, screen);
  }
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

}  // namespace win32

// The fonts for the current DPI. The controls take the new fonts before the old ones are
// deleted: a control must never hold a deleted font, even for a moment.
void Form::Impl::ApplyFonts() {
  win32::FormFonts fresh(controls, dpi);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SendMessageW(handles[i], WM_SETFONT, reinterpret_cast<WPARAM>(fresh.For(controls[i])), TRUE);
  }
  std::swap(fonts, fresh);
}

void Form::Impl::Layout() {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlSpec& c = controls[i];
    int width = Px(c.width);
    int height = Px(c.height);
    if (c.autoSize) {
      win32::WindowDC dc(handles[i]);
      win32::SelectedFont font(dc.get(),
                               reinterpret_cast<HFONT>(SendMessageW(handles[i], WM_GETFONT, 0, 0)));
      SIZE size;
      const std::wstring caption = win32::Wide(c.caption);
      if (dc.get() && GetTextExtentPoint32W(dc.get(), caption.c_str(),
                                            static_cast<int>(caption.size()), &size)) {
        width = size.cx;
        height = size.cy;
      }
    }
    SetWindowPos(handles[i], nullptr, Px(c.left), Px(c.top), width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ClipOverlaps();
}

// Where two controls of one container overlap, the later one lies in front. The tab order
// needs the z-order, so the earlier control gives up the shared part through its region.
// Computed afresh at every layout: a region of the last size would cut the wrong pixels.
void Form::Impl::ClipOverlaps() {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    RECT mine;
    GetWindowRect(handles[i], &mine);
    HRGN region = nullptr;
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      RECT theirs, shared;
      GetWindowRect(handles[j], &theirs);
      if (controls[j].container != controls[i].container ||
          !IntersectRect(&shared, &mine, &theirs)) {
        continue;
      }
      if (!region) {
        region = CreateRectRgn(0, 0, mine.right - mine.left, mine.bottom - mine.top);
      }
      const HRGN cut = CreateRectRgn(shared.left - mine.left, shared.top - mine.top,
                                     shared.right - mine.left, shared.bottom - mine.top);
      if (region && cut) {
        CombineRgn(region, region, cut, RGN_DIFF);
      }
      if (cut) {
        DeleteObject(cut);
      }
    }
    // A null region gives the whole window back. The window owns the region once SetWindowRgn
    // succeeds.
    if (!SetWindowRgn(handles[i], region, TRUE) && region) {
      DeleteObject(region);
    }
  }
}

// Dialog navigation follows the z-order, so siblings are stacked by tab index: each goes to
// the top in turn, from the last in tab order to the first.
void Form::Impl::OrderForTab() {
  const std::vector<int> order = ByTabIndex(controls);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    SetWindowPos(Handle(*it), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void Form::Impl::Centre() {
  const RECT frame = win32::WindowRectForClient(Px(spec.clientWidth), Px(spec.clientHeight), dpi);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window moved to a monitor with another scale: fonts, places and sizes at the new DPI,
// and the rectangle the system suggests for it.
LRESULT Form::Impl::OnDpiChanged(UINT newDpi, const RECT* suggested) {
  if (newDpi == 0 || !suggested) {
    return DefWindowProcW(window, win32::kWmDpiChanged, MAKEWPARAM(newDpi, newDpi),
                          reinterpret_cast<LPARAM>(suggested));
  }
  dpi = newDpi;
  SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
               suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyFonts();
  Layout();
  return 0;
}

}  // namespace forms
