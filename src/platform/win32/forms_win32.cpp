#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms.h"
#include "platform/win32/handles_win32.h"

namespace forms {
namespace {

constexpr wchar_t kFormClass[] = L"HovlarkForm";
constexpr wchar_t kPictureClass[] = L"HovlarkPictureBox";
constexpr wchar_t kFrameClass[] = L"HovlarkFrame";
constexpr UINT_PTR kTimerId = 1;
constexpr int kFirstControlId = 100;
constexpr UINT kWmDpiChanged = 0x02E0;
constexpr UINT_PTR kSubclassId = 1;

// The layout was drawn for a 9-point face whose Chinese characters are 12 pixels wide and
// Latin ones 6 at 96 DPI; SimSun is that face on Simplified Chinese Windows.
constexpr Font kDefaultFont = {u"宋体", 9, GB2312_CHARSET, FW_NORMAL};

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;

const wchar_t* W(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

std::wstring Wide(std::u16string_view text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

// Per-monitor DPI functions exist from Windows 10 1607 on; older systems have one DPI.
template <typename F>
F User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)))
                : nullptr;
}

UINT DpiOf(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow) {
    if (const UINT dpi = getDpiForWindow(window)) {
      return dpi;
    }
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) {
    ReleaseDC(nullptr, screen);
  }
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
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

// --- GDI resources

class GdiFont {
 public:
  GdiFont() = default;
  GdiFont(const Font& font, UINT dpi)
      : handle_(CreateFontW(-MulDiv(font.points, static_cast<int>(dpi), 72), 0, 0, 0, font.weight,
                            FALSE, FALSE, FALSE, static_cast<DWORD>(font.charset),
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, W(font.face))) {}
  GdiFont(GdiFont&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  GdiFont& operator=(GdiFont&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~GdiFont() {
    if (handle_) {
      DeleteObject(handle_);
    }
  }
  HFONT get() const { return handle_; }

 private:
  HFONT handle_ = nullptr;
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

// An off-screen bitmap kept between paints, so that redrawing the panel 100 times a second
// neither flickers nor churns GDI objects.
class BackBuffer {
 public:
  BackBuffer() = default;
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;
  ~BackBuffer() { Release(); }

  HDC Prepare(HDC target, int width, int height) {
    if (dc_ && width == width_ && height == height_) {
      return dc_;
    }
    Release();
    dc_ = CreateCompatibleDC(target);
    bitmap_ = dc_ ? CreateCompatibleBitmap(target, width, height) : nullptr;
    if (!bitmap_) {
      Release();
      return nullptr;
    }
    previous_ = SelectObject(dc_, bitmap_);
    width_ = width;
    height_ = height;
    return dc_;
  }

 private:
  void Release() {
    if (dc_ && previous_) {
      SelectObject(dc_, previous_);
    }
    if (bitmap_) {
      DeleteObject(bitmap_);
    }
    if (dc_) {
      DeleteDC(dc_);
    }
    dc_ = nullptr;
    bitmap_ = nullptr;
    previous_ = nullptr;
    width_ = height_ = 0;
  }

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  int width_ = 0, height_ = 0;
};

// --- The picture box: keeps what was printed as its window text, for screen readers and
// UI automation, and draws it through the back buffer.

struct PictureBox {
  HWND window = nullptr;
  std::wstring text;   // as Cls and Print leave it
  std::wstring shown;  // what the window shows and gives as its text
  HFONT font = nullptr;
  BackBuffer buffer;
};

// The window takes the text only when it differs from what it shows, and only once a handler
// has finished drawing (see HandlerScope): a Cls followed by a Print costs one redraw, and a
// sampling cycle that prints what the panel already shows, 100 times a second while the
// cursor rests, costs none.
void ShowPicture(PictureBox& picture) {
  if (picture.text == picture.shown) {
    return;
  }
  picture.shown = picture.text;
  SetWindowTextW(picture.window, picture.shown.c_str());
  InvalidateRect(picture.window, nullptr, FALSE);
}

void PaintPicture(HWND window, PictureBox& picture) {
  PaintDC paint(window);
  RECT client;
  GetClientRect(window, &client);
  const HDC dc = picture.buffer.Prepare(paint.get(), client.right, client.bottom);
  const HDC target = dc ? dc : paint.get();
  FillRect(target, &client, GetSysColorBrush(COLOR_BTNFACE));
  const HGDIOBJ previousFont = picture.font ? SelectObject(target, picture.font) : nullptr;
  SetBkMode(target, TRANSPARENT);
  SetTextColor(target, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(target, picture.shown.c_str(), static_cast<int>(picture.shown.size()), &client,
            DT_LEFT | DT_TOP | DT_NOPREFIX | DT_EXPANDTABS);
  if (previousFont) {
    SelectObject(target, previousFont);
  }
  if (dc) {
    BitBlt(paint.get(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  }
}

LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Bind at WM_NCCREATE: messages arrive before CreateWindowEx returns.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<PictureBox*>(create->lpCreateParams)->window = window;
  }
  auto* picture = reinterpret_cast<PictureBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint covers every pixel
    case WM_PAINT:
      if (picture) {
        PaintPicture(window, *picture);
        return 0;
      }
      break;
    case WM_SETFONT:
      if (picture) {
        picture->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) {
          InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
      }
      break;
    case WM_LBUTTONDOWN: SetFocus(window); return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool TakesFocus(ControlKind kind) {
  return kind != ControlKind::Frame && kind != ControlKind::Label;
}

}  // namespace

struct Form::Impl {
  FormEvents& events;
  const FormSpec& spec;
  std::span<const ControlSpec> controls;
  HWND window = nullptr;
  std::vector<HWND> handles;
  std::vector<std::unique_ptr<PictureBox>> pictures;
  HWND tooltip = nullptr;
  UINT dpi = 96;
  GdiFont defaultFont;
  std::vector<std::pair<const Font*, GdiFont>> ownFonts;
  Bool16 timerEnabled = platform::kFalse;
  bool loaded = false;
  HWND lastFocus = nullptr;
  int handlersRunning = 0;

  Impl(FormEvents& e, const FormSpec& s, std::span<const ControlSpec> c)
      : events(e), spec(s), controls(c) {}

  void ShowPictures() {
    for (const auto& picture : pictures) {
      ShowPicture(*picture);
    }
  }

  int IndexOf(HWND control) const {
    const auto it = std::find(handles.begin(), handles.end(), control);
    return it == handles.end() ? -1 : static_cast<int>(it - handles.begin());
  }

  int Px(int twips) const { return TwipsToPixels(twips, static_cast<int>(dpi)); }

  void CreateControls();
  void CreateFonts();
  void Layout();
  void ClipOverlaps();
  void OrderForTab();
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnControlColor(HDC dc, HWND control, UINT message, WPARAM wParam, LPARAM lParam);
};

namespace {

// Around the handling of a message that may raise events: what the handlers printed reaches
// the picture boxes when it is done, at every level of nesting (a modal message box runs the
// timer's events inside a click).
class HandlerScope {
 public:
  explicit HandlerScope(Form::Impl& impl) : impl_(impl) { ++impl_.handlersRunning; }
  ~HandlerScope() {
    --impl_.handlersRunning;
    impl_.ShowPictures();
  }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  Form::Impl& impl_;
};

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
  HandlerScope scope(*self);
  return self->OnMessage(message, wParam, lParam);
}

// A frame: an etched group box with its caption, containing its controls. It is a class of
// our own rather than a BS_GROUPBOX button because Wine draws the push buttons inside a
// group box in the group box's font. The controls' notifications and colour requests come
// to the frame; it hands them on to the form.
void PaintFrame(HWND frame) {
  PaintDC paint(frame);
  RECT client;
  GetClientRect(frame, &client);
  FillRect(paint.get(), &client, GetSysColorBrush(COLOR_BTNFACE));
  const auto font = reinterpret_cast<HFONT>(GetPropW(frame, L"HovlarkFont"));
  const HGDIOBJ previous = font ? SelectObject(paint.get(), font) : nullptr;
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
  if (previous) {
    SelectObject(paint.get(), previous);
  }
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
    case WM_SETFONT:
      SetPropW(frame, L"HovlarkFont", reinterpret_cast<HANDLE>(wParam));
      if (LOWORD(lParam)) {
        InvalidateRect(frame, nullptr, TRUE);
      }
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(frame, L"HovlarkFont"));
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(frame, message, wParam, lParam);
      InvalidateRect(frame, nullptr, TRUE);
      return result;
    }
    case WM_NCDESTROY: RemovePropW(frame, L"HovlarkFont"); break;
    default: break;
  }
  return DefWindowProcW(frame, message, wParam, lParam);
}

std::int16_t HeldModifiers() {
  std::int16_t mask = 0;
  if (GetKeyState(VK_SHIFT) < 0) mask |= 1;
  if (GetKeyState(VK_CONTROL) < 0) mask |= 2;
  if (GetKeyState(VK_MENU) < 0) mask |= 4;
  return mask;
}

// The text box hands every keystroke to the form's KeyDown and KeyPress handlers. A key
// or character handed back as 0 goes no further: the box only ever shows what the handlers
// wrote, and Delete, the arrows or Alt combinations do nothing of their own.
LRESULT CALLBACK TextBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR data) {
  auto* self = reinterpret_cast<Form::Impl*>(data);
  const int control = self->IndexOf(box);
  switch (message) {
    case WM_GETDLGCODE: {
      LRESULT code = DefSubclassProc(box, message, wParam, lParam);
      // Keep Enter and Escape from the dialog navigation; Tab still moves the focus.
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
          (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        code |= DLGC_WANTMESSAGE;
      }
      return code;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      auto keyCode = static_cast<std::int16_t>(wParam);
      std::int16_t shift = HeldModifiers();
      {
        HandlerScope scope(*self);
        self->events.KeyDown(control, keyCode, shift);
      }
      if (keyCode == 0) {
        return 0;
      }
      return DefSubclassProc(box, message, static_cast<WPARAM>(keyCode), lParam);
    }
    case WM_CHAR: {
      auto keyAscii = static_cast<std::int16_t>(wParam);
      {
        HandlerScope scope(*self);
        self->events.KeyPress(control, keyAscii);
      }
      if (keyAscii == 0) {
        return 0;
      }
      return DefSubclassProc(box, message, static_cast<WPARAM>(keyAscii), lParam);
    }
    case WM_SYSCHAR: return 0;  // an Alt+letter already went to KeyDown; no menu to look it up in
    case WM_NCDESTROY: RemoveWindowSubclass(box, TextBoxProc, kSubclassId); break;
    default: break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

bool RegisterClasses(HINSTANCE instance) {
  WNDCLASSEXW form = {};
  form.cbSize = sizeof form;
  form.lpfnWndProc = FormProc;
  form.hInstance = instance;
  form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = kFormClass;

  WNDCLASSEXW picture = {};
  picture.cbSize = sizeof picture;
  picture.lpfnWndProc = PictureProc;
  picture.hInstance = instance;
  picture.hCursor = form.hCursor;
  picture.lpszClassName = kPictureClass;

  WNDCLASSEXW frame = picture;
  frame.lpfnWndProc = FrameProc;
  frame.lpszClassName = kFrameClass;

  return RegisterClassExW(&form) != 0 && RegisterClassExW(&picture) != 0 &&
         RegisterClassExW(&frame) != 0;
}

}  // namespace

void Form::Impl::CreateFonts() {
  defaultFont = GdiFont(kDefaultFont, dpi);
  for (auto& [font, gdi] : ownFonts) {
    gdi = GdiFont(*font, dpi);
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    HFONT font = defaultFont.get();
    for (const auto& [own, gdi] : ownFonts) {
      if (own == controls[i].font) {
        font = gdi.get();
      }
    }
    if (font) {
      SendMessageW(handles[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
  }
}

void Form::Impl::CreateControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlSpec& c = controls[i];
    const wchar_t* windowClass = WC_BUTTONW;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    void* param = nullptr;
    switch (c.kind) {
      case ControlKind::Frame:
        windowClass = kFrameClass;
        style |= WS_CLIPCHILDREN;
        exStyle |= WS_EX_CONTROLPARENT;
        break;
      case ControlKind::CheckBox: style |= BS_AUTOCHECKBOX | WS_TABSTOP; break;
      case ControlKind::CommandButton: style |= BS_PUSHBUTTON | WS_TABSTOP; break;
      case ControlKind::Label:
        windowClass = WC_STATICW;
        style |= SS_LEFT | SS_NOTIFY;
        break;
      case ControlKind::TextBox:
        windowClass = WC_EDITW;
        style |= ES_AUTOHSCROLL | WS_TABSTOP;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case ControlKind::PictureBox:
        windowClass = kPictureClass;
        style |= WS_TABSTOP;
        exStyle |= WS_EX_CLIENTEDGE;
        pictures.push_back(std::make_unique<PictureBox>());
        param = pictures.back().get();
        break;
    }
    if (c.font && std::none_of(ownFonts.begin(), ownFonts.end(),
                               [&](const auto& f) { return f.first == c.font; })) {
      ownFonts.emplace_back(c.font, GdiFont());
    }
    const HWND parent =
        c.container == kOnForm ? window : handles[static_cast<std::size_t>(c.container)];
    const HWND control = CreateWindowExW(
        exStyle, windowClass, W(c.caption), style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))),
        instance, param);
    handles.push_back(control);
    if (!control) {
      continue;
    }
    if (c.kind == ControlKind::TextBox) {
      SetWindowSubclass(control, TextBoxProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    }
  }

  tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance, nullptr);
  for (std::size_t i = 0; i < controls.size() && tooltip; ++i) {
    if (controls[i].toolTip && handles[i]) {
      TTTOOLINFOW tool = {};
      tool.cbSize = TTTOOLINFOW_V2_SIZE;
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = window;
      tool.uId = reinterpret_cast<UINT_PTR>(handles[i]);
      tool.lpszText = const_cast<wchar_t*>(W(controls[i].toolTip));
      SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
}

void Form::Impl::Layout() {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlSpec& c = controls[i];
    int width = Px(c.width);
    int height = Px(c.height);
    if (c.autoSize) {
      WindowDC dc(handles[i]);
      const auto font = reinterpret_cast<HFONT>(SendMessageW(handles[i], WM_GETFONT, 0, 0));
      const HGDIOBJ previous = dc.get() && font ? SelectObject(dc.get(), font) : nullptr;
      SIZE size;
      const std::wstring caption = Wide(c.caption);
      if (dc.get() && GetTextExtentPoint32W(dc.get(), caption.c_str(),
                                            static_cast<int>(caption.size()), &size)) {
        width = size.cx;
        height = size.cy;
      }
      if (previous) {
        SelectObject(dc.get(), previous);
      }
    }
    SetWindowPos(handles[i], nullptr, Px(c.left), Px(c.top), width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ClipOverlaps();
}

// Where two controls of one container overlap, the later one lies in front. The tab order
// needs the z-order, so the earlier control gives up the shared part through its region.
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
    // The window owns the region once SetWindowRgn succeeds.
    if (region && !SetWindowRgn(handles[i], region, TRUE)) {
      DeleteObject(region);
    }
  }
}

// Dialog navigation follows the z-order, so siblings are stacked by tab index.
void Form::Impl::OrderForTab() {
  std::vector<std::size_t> order(controls.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return controls[a].tabIndex > controls[b].tabIndex;
  });
  for (std::size_t i : order) {
    SetWindowPos(handles[i], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

LRESULT Form::Impl::OnControlColor(HDC dc, HWND control, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  const int index = IndexOf(control);
  if (index < 0 || controls[static_cast<std::size_t>(index)].kind != ControlKind::Label) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  const ControlSpec& c = controls[static_cast<std::size_t>(index)];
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

LRESULT Form::Impl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int control = static_cast<int>(LOWORD(wParam)) - kFirstControlId;
      // BN_CLICKED and STN_CLICKED are both 0; IDOK and IDCANCEL from the dialog keys
      // come without a control and are not clicks.
      if (lParam != 0 && HIWORD(wParam) == BN_CLICKED && control >= 0 &&
          control < static_cast<int>(controls.size())) {
        events.Click(control);
        return 0;
      }
      break;
    }
    case WM_TIMER:
      if (wParam == kTimerId) {
        events.Timer();
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return OnControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message,
                            wParam, lParam);
    case WM_ACTIVATE:
      // Give the focus back to the control that had it, as dialogs do.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) {
          lastFocus = focus;
        }
      } else if (lastFocus && IsWindow(lastFocus)) {
        SetFocus(lastFocus);
        return 0;
      }
      break;
    case WM_CLOSE: {
      std::int16_t cancel = 0;
      events.Form_Unload(cancel);
      if (cancel == 0) {
        DestroyWindow(window);
      }
      return 0;
    }
    case WM_DESTROY:
      if (timerEnabled != platform::kFalse) {
        KillTimer(window, kTimerId);
        timerEnabled = platform::kFalse;
      }
      PostQuitMessage(0);
      return 0;
    case kWmDpiChanged: {
      dpi = LOWORD(wParam);
      CreateFonts();
      Layout();
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      const RECT frame = WindowRectForClient(Px(spec.clientWidth), Px(spec.clientHeight), dpi);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

Form::Form(FormEvents& events, const FormSpec& spec, std::span<const ControlSpec> controls)
    : impl_(std::make_unique<Impl>(events, spec, controls)) {
  static const bool registered = RegisterClasses(GetModuleHandleW(nullptr));
  if (!registered) {
    return;
  }
  if (!CreateWindowExW(kFormExStyle, kFormClass, W(spec.caption), kFormStyle, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                       GetModuleHandleW(nullptr), impl_.get())) {
    impl_->window = nullptr;
    return;
  }
  impl_->dpi = DpiOf(impl_->window);
  impl_->CreateControls();
  impl_->CreateFonts();
  impl_->Layout();
  impl_->OrderForTab();

  const RECT frame =
      WindowRectForClient(impl_->Px(spec.clientWidth), impl_->Px(spec.clientHeight), impl_->dpi);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(impl_->window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

Form::~Form() {
  if (impl_->window && IsWindow(impl_->window)) {
    DestroyWindow(impl_->window);
  }
}

void Form::Show() {
  if (!impl_->loaded) {
    impl_->loaded = true;
    impl_->events.Form_Load();
  }
  ShowWindow(impl_->window, SW_SHOW);
  // The first control in tab order that can take the focus gets it.
  int first = -1;
  for (std::size_t i = 0; i < impl_->controls.size(); ++i) {
    if (TakesFocus(impl_->controls[i].kind) &&
        (first < 0 ||
         impl_->controls[i].tabIndex < impl_->controls[static_cast<std::size_t>(first)].tabIndex)) {
      first = static_cast<int>(i);
    }
  }
  if (first >= 0) {
    SetFocus(impl_->handles[static_cast<std::size_t>(first)]);
  }
  UpdateWindow(impl_->window);
}

WindowHandle Form::hWnd() const {
  return platform::FromHwnd(impl_->window);
}

WindowHandle Form::ControlHandle(int control) const {
  return platform::FromHwnd(impl_->handles[static_cast<std::size_t>(control)]);
}

std::u16string Form::Text(int control) const {
  const HWND window = impl_->handles[static_cast<std::size_t>(control)];
  std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)), u'\0');
  const int length = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()),
                                    static_cast<int>(text.size()) + 1);
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

void Form::SetText(int control, std::u16string_view text) {
  SetWindowTextW(impl_->handles[static_cast<std::size_t>(control)], Wide(text).c_str());
}

int Form::Value(int control) const {
  return static_cast<int>(
      SendMessageW(impl_->handles[static_cast<std::size_t>(control)], BM_GETCHECK, 0, 0));
}

void Form::SetValue(int control, int value) {
  SendMessageW(impl_->handles[static_cast<std::size_t>(control)], BM_SETCHECK,
               static_cast<WPARAM>(value), 0);
}

void Form::Cls(int control) {
  const HWND window = impl_->handles[static_cast<std::size_t>(control)];
  auto* picture = reinterpret_cast<PictureBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  picture->text.clear();
  if (impl_->handlersRunning == 0) {
    ShowPicture(*picture);
  }
}

void Form::Print(int control, std::u16string_view text) {
  const HWND window = impl_->handles[static_cast<std::size_t>(control)];
  auto* picture = reinterpret_cast<PictureBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  picture->text.append(reinterpret_cast<const wchar_t*>(text.data()), text.size());
  if (impl_->handlersRunning == 0) {
    ShowPicture(*picture);
  }
}

Bool16 Form::TimerEnabled() const {
  return impl_->timerEnabled;
}

void Form::SetTimerEnabled(Bool16 enabled) {
  if (enabled != platform::kFalse) {
    // Sampling is on only if the system gave us the timer.
    impl_->timerEnabled =
        SetTimer(impl_->window, kTimerId, static_cast<UINT>(impl_->spec.timerInterval), nullptr)
            ? platform::kTrue
            : platform::kFalse;
  } else {
    KillTimer(impl_->window, kTimerId);
    impl_->timerEnabled = platform::kFalse;
  }
}

int Form::TimerInterval() const {
  return impl_->spec.timerInterval;
}

int Form::MsgBox(std::u16string_view prompt, int style, std::u16string_view title) {
  // The panel is up to date while the box waits.
  impl_->ShowPictures();
  return MessageBoxW(impl_->window, Wide(prompt).c_str(), Wide(title).c_str(),
                     static_cast<UINT>(style));
}

int Run(const Application& app) {
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&classes);
  // System texts such as the message box buttons follow the application's locale.
  SetThreadUILanguage(app.locale);

  Form& form = app.startup();
  const HWND window = form.impl()->window;
  if (!window) {
    return 1;
  }
  form.Show();

  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) {
      return 1;
    }
    if (!IsDialogMessageW(window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace forms
