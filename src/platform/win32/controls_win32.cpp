#include "platform/win32/controls_win32.h"

// commctrl.h needs the types of windows.h.
#include <commctrl.h>

namespace forms::win32 {
namespace {

constexpr wchar_t kFontProperty[] = L"HovlarkFont";
constexpr UINT_PTR kKeyBoxSubclassId = 1;

// --- Frame

// A frame: an etched group box with its caption, containing its controls. It is a class of
// our own rather than a BS_GROUPBOX button because Wine draws the push buttons inside a
// group box in the group box's font. The controls' notifications and colour requests come
// to the frame; it hands them on to the form.
void PaintFrame(HWND frame) {
  PaintDC paint(frame);
  RECT client;
  GetClientRect(frame, &client);
  FillRect(paint.get(), &client, GetSysColorBrush(COLOR_BTNFACE));
  SelectedFont font(paint.get(), static_cast<HFONT>(GetPropW(frame, kFontProperty)));
  wchar_t caption[128];
  const int length = GetWindowTextW(frame, caption, 128);
  SIZE text = {0, 0};
  GetTextExtentPoint32W(paint.get(), caption, length, &text);
  RECT edge = client;
  edge.top = text.cy / 2;
  DrawEdge(paint.get(), &edge, EDGE_ETCHED, BF_RECT);
  if (length > 0) {
    // The caption sits on the top edge with a little space on either side, as in a group box.
    RECT label = {6, 0, 6 + text.cx + 4, text.cy};
    FillRect(paint.get(), &label, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(paint.get(), TRANSPARENT);
    SetTextColor(paint.get(), GetSysColor(COLOR_BTNTEXT));
    TextOutW(paint.get(), label.left + 2, 0, caption, length);
  }
}

LRESULT OnFrameSetFont(HWND frame, HFONT font, bool redraw) {
  // A property rather than a pointer of our own: a frame has no state beside its font.
  if (font) {
    SetPropW(frame, kFontProperty, font);
  } else {
    RemovePropW(frame, kFontProperty);
  }
  if (redraw) {
    InvalidateRect(frame, nullptr, TRUE);
  }
  return 0;
}

LRESULT OnFrameSetText(HWND frame, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProcW(frame, WM_SETTEXT, wParam, lParam);
  InvalidateRect(frame, nullptr, TRUE);
  return result;
}

LRESULT CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT: return SendMessageW(GetAncestor(frame, GA_ROOT), message, wParam, lParam);
    case WM_ERASEBKGND: return 1;  // the paint covers every pixel
    case WM_PAINT: PaintFrame(frame); return 0;
    case WM_SETFONT: return OnFrameSetFont(frame, reinterpret_cast<HFONT>(wParam), LOWORD(lParam));
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(frame, kFontProperty));
    case WM_SETTEXT: return OnFrameSetText(frame, wParam, lParam);
    case WM_NCDESTROY: RemovePropW(frame, kFontProperty); break;
    default: break;
  }
  return DefWindowProcW(frame, message, wParam, lParam);
}

// --- Key box

std::int16_t HeldModifiers() {
  std::int16_t mask = 0;
  if (GetKeyState(VK_SHIFT) < 0) mask |= kShiftMask;
  if (GetKeyState(VK_CONTROL) < 0) mask |= kCtrlMask;
  if (GetKeyState(VK_MENU) < 0) mask |= kAltMask;
  return mask;
}

// Alt+F4 closes the window and Alt+Space opens its system menu: the keys every Windows user
// relies on go on to the system, from the key box as from anywhere else.
bool IsWindowKey(UINT message, WPARAM key, LPARAM lParam) {
  const bool alt = (HIWORD(lParam) & KF_ALTDOWN) != 0;
  return alt && ((message == WM_SYSKEYDOWN && (key == VK_F4 || key == VK_SPACE)) ||
                 (message == WM_SYSCHAR && key == L' '));
}

LRESULT OnKeyBoxGetDlgCode(HWND box, WPARAM wParam, LPARAM lParam) {
  LRESULT code = DefSubclassProc(box, WM_GETDLGCODE, wParam, lParam);
  // Keep Enter and Escape from the dialog navigation; Tab still moves the focus.
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
      (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    code |= DLGC_WANTMESSAGE;
  }
  return code;
}

LRESULT OnKeyBoxKeyDown(HWND box, KeyBoxEvents& events, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  auto keyCode = static_cast<std::int16_t>(wParam);
  std::int16_t shift = HeldModifiers();
  events.KeyBoxKeyDown(box, keyCode, shift);
  if (keyCode == 0) {
    return 0;
  }
  return DefSubclassProc(box, message, static_cast<WPARAM>(static_cast<std::uint16_t>(keyCode)),
                         lParam);
}

LRESULT OnKeyBoxChar(HWND box, KeyBoxEvents& events, WPARAM wParam, LPARAM lParam) {
  auto keyAscii = static_cast<std::int16_t>(wParam);
  events.KeyBoxKeyPress(box, keyAscii);
  if (keyAscii == 0) {
    return 0;
  }
  return DefSubclassProc(box, WM_CHAR, static_cast<WPARAM>(static_cast<std::uint16_t>(keyAscii)),
                         lParam);
}

// The text box hands every keystroke to the form's KeyDown and KeyPress handlers. A key
// or character handed back as 0 goes no further: the box only ever shows what the handlers
// wrote, and Delete, the arrows or Alt combinations do nothing of their own.
LRESULT CALLBACK KeyBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR data) {
  auto& events = *reinterpret_cast<KeyBoxEvents*>(data);
  if (IsWindowKey(message, wParam, lParam)) {
    return DefSubclassProc(box, message, wParam, lParam);
  }
  switch (message) {
    case WM_GETDLGCODE: return OnKeyBoxGetDlgCode(box, wParam, lParam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return OnKeyBoxKeyDown(box, events, message, wParam, lParam);
    case WM_CHAR: return OnKeyBoxChar(box, events, wParam, lParam);
    case WM_SYSCHAR: return 0;  // an Alt+letter already went to KeyDown; no menu to look it up in
    case WM_NCDESTROY: RemoveWindowSubclass(box, KeyBoxProc, kKeyBoxSubclassId); break;
    default: break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace

// --- Picture box

void PictureBox::Publish() {
  if (!text_.Publish()) {
    return;
  }
  SetWindowTextW(window_, Shown());
  InvalidateRect(window_, nullptr, FALSE);
}

void PictureBox::OnPaint() {
  PaintDC paint(window_);
  RECT client;
  GetClientRect(window_, &client);
  const HDC buffer = buffer_.Prepare(paint.get(), client.right, client.bottom);
  const HDC target = buffer ? buffer : paint.get();
  FillRect(target, &client, GetSysColorBrush(COLOR_BTNFACE));
  {
    SelectedFont font(target, font_);
    SetBkMode(target, TRANSPARENT);
    SetTextColor(target, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(target, Shown(), static_cast<int>(text_.Shown().size()), &client,
              DT_LEFT | DT_TOP | DT_NOPREFIX | DT_EXPANDTABS);
  }
  if (buffer) {
    BitBlt(paint.get(), 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
  }
}

// The last message: nothing may reach this object through the window any more.
void PictureBox::OnNcDestroy() {
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  window_ = nullptr;
}

void PictureBox::OnSetFont(HFONT font, bool redraw) {
  font_ = font;
  if (redraw) {
    InvalidateRect(window_, nullptr, FALSE);
  }
}

LRESULT CALLBACK PictureBox::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Bind at WM_NCCREATE: messages arrive before CreateWindowEx returns.
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<PictureBox*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<PictureBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint covers every pixel
    case WM_PAINT: self->OnPaint(); return 0;
    case WM_SETFONT: self->OnSetFont(reinterpret_cast<HFONT>(wParam), LOWORD(lParam)); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(self->font_);
    case WM_LBUTTONDOWN: SetFocus(window); return 0;
    case WM_NCDESTROY: self->OnNcDestroy(); break;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// --- Registration

bool RegisterControlClasses(HINSTANCE instance) {
  WNDCLASSEXW picture = {};
  picture.cbSize = sizeof picture;
  picture.lpfnWndProc = PictureBox::Proc;
  picture.hInstance = instance;
  picture.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  picture.lpszClassName = kPictureClass;

  WNDCLASSEXW frame = picture;
  frame.lpfnWndProc = FrameProc;
  frame.lpszClassName = kFrameClass;

  return RegisterClassExW(&picture) != 0 && RegisterClassExW(&frame) != 0;
}

bool SubclassKeyBox(HWND box, KeyBoxEvents& events) {
  return SetWindowSubclass(box, KeyBoxProc, kKeyBoxSubclassId,
                           reinterpret_cast<DWORD_PTR>(&events)) != FALSE;
}

}  // namespace forms::win32
