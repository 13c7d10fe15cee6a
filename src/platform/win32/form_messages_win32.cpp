// The form's window procedure: one handler per message, everything else to DefWindowProc.
#include <windows.h>

#include "platform/win32/form_win32.h"

namespace forms {
namespace win32 {

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Bind at WM_NCCREATE: messages arrive before CreateWindowEx returns.
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<Form::Impl*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Form::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->OnMessage(message, wParam, lParam);
}

}  // namespace win32

LRESULT Form::Impl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_TIMER: return OnTimer(wParam, lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return OnControlColor(message, wParam, lParam);
    case WM_ACTIVATE: return OnActivate(wParam, lParam);
    case WM_CLOSE: return OnClose();
    case WM_DESTROY: return OnDestroy();
    case win32::kWmDpiChanged:
      return OnDpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT Form::Impl::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int control = static_cast<int>(LOWORD(wParam)) - kFirstControlId;
  // BN_CLICKED and STN_CLICKED are both 0; IDOK and IDCANCEL from the dialog keys come
  // without a control and are not clicks.
  if (lParam != 0 && HIWORD(wParam) == BN_CLICKED && control >= 0 &&
      control < static_cast<int>(controls.size())) {
    Raise([&] { events.Click(control); });
    return 0;
  }
  return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
}

LRESULT Form::Impl::OnTimer(WPARAM wParam, LPARAM lParam) {
  if (wParam != win32::kTimerId) {
    return DefWindowProcW(window, WM_TIMER, wParam, lParam);
  }
  Raise([&] { events.Timer(); });
  return 0;
}

LRESULT Form::Impl::OnControlColor(UINT message, WPARAM wParam, LPARAM lParam) {
  const int index = IndexOf(reinterpret_cast<HWND>(lParam));
  if (index < 0 || controls[static_cast<std::size_t>(index)].kind != ControlKind::Label) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  const ControlSpec& c = controls[static_cast<std::size_t>(index)];
  const auto dc = reinterpret_cast<HDC>(wParam);
  SetTextColor(dc, GetSysColor(c.foreSysColor != kNoColor ? c.foreSysColor : COLOR_BTNTEXT));
  // A transparent label shows the frame behind it, which is plain button face: its brush
  // paints the same pixels without leaving stale ones behind when the label redraws.
  if (c.transparent) {
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  }
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

// Gives the focus back to the control that had it, as dialogs do.
LRESULT Form::Impl::OnActivate(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    const HWND focus = GetFocus();
    if (focus && IsChild(window, focus)) {
      lastFocus = focus;
    }
  } else if (lastFocus && IsWindow(lastFocus)) {
    SetFocus(lastFocus);
    return 0;
  }
  return DefWindowProcW(window, WM_ACTIVATE, wParam, lParam);
}

LRESULT Form::Impl::OnClose() {
  std::int16_t cancel = 0;
  Raise([&] { events.Form_Unload(cancel); });
  if (cancel == 0) {
    DestroyWindow(window);
  }
  return 0;
}

LRESULT Form::Impl::OnDestroy() {
  if (timerEnabled != platform::kFalse) {
    KillTimer(window, win32::kTimerId);
    timerEnabled = platform::kFalse;
  }
  // A half-built window that goes away ends nothing: its quit message would close the message
  // box that tells the user why the program cannot start.
  if (created) {
    PostQuitMessage(0);
  }
  return 0;
}

}  // namespace forms
