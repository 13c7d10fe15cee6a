// The form: its window and controls, their layout at the window's DPI, the form's messages
// and the message loop.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms.h"
#include "platform/win32/controls_win32.h"
#include "platform/win32/gdi_win32.h"
#include "platform/win32/handles_win32.h"

namespace forms {

using win32::FormFonts;
using win32::KeyBoxEvents;
using win32::PictureBox;

namespace {

constexpr wchar_t kFormClass[] = L"HovlarkForm";
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kWmDpiChanged = 0x02E0;
constexpr UINT kDefaultDpi = 96;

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
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) {
    ReleaseDC(nullptr, screen);
  }
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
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

bool TakesFocus(ControlKind kind) {
  return kind != ControlKind::Frame && kind != ControlKind::Label;
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool RegisterFormClass(HINSTANCE instance) {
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
  return RegisterClassExW(&form) != 0;
}

// What could not be created, for the message that start-up failed.
struct CreationFailure {
  const wchar_t* call = nullptr;  // the system call that failed; null: nothing failed
  const char* what = "";          // the window or control it was for
  DWORD error = 0;
};

}  // namespace

struct Form::Impl final : KeyBoxEvents {
  FormEvents& events;
  const FormSpec& spec;
  std::span<const ControlSpec> controls;
  HWND window = nullptr;
  std::vector<HWND> handles;                          // by place in the control table
  std::vector<std::unique_ptr<PictureBox>> pictures;  // likewise; null for other kinds
  HWND tooltip = nullptr;
  UINT dpi = kDefaultDpi;
  FormFonts fonts;
  Bool16 timerEnabled = platform::kFalse;
  bool loaded = false;
  HWND lastFocus = nullptr;
  int eventsRunning = 0;
  bool created = false;  // every window and control is there
  CreationFailure failure;

  Impl(FormEvents& e, const FormSpec& s, std::span<const ControlSpec> c)
      : events(e), spec(s), controls(c) {}

  int Px(int twips) const { return TwipsToPixels(twips, static_cast<int>(dpi)); }
  HWND Handle(int control) const { return handles[static_cast<std::size_t>(control)]; }
  PictureBox& Picture(int control) const { return *pictures[static_cast<std::size_t>(control)]; }

  int IndexOf(HWND control) const {
    const auto it = std::find(handles.begin(), handles.end(), control);
    return it == handles.end() ? -1 : static_cast<int>(it - handles.begin());
  }

  // Raises an event. What its handler drew in the picture boxes reaches the screen once the
  // handler has returned, at every level of nesting (a modal message box runs the timer's
  // events inside a click).
  template <typename Handler>
  void Raise(Handler&& handler) {
    ++eventsRunning;
    handler();
    --eventsRunning;
    PublishPictures();
  }

  void PublishPictures() {
    for (const auto& picture : pictures) {
      if (picture) {
        picture->Publish();
      }
    }
  }

  bool Fail(const wchar_t* call, const char* what) {
    failure = {call, what, GetLastError()};
    return false;
  }

  bool Create();
  bool CreateControls();
  bool AddToolTips();
  void ApplyFonts();
  void Layout();
  void ClipOverlaps();
  void OrderForTab();
  void Centre();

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

namespace {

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

}  // namespace

// --- Creation

// Every window and control, or none: the program must never run on with one missing.
bool Form::Impl::Create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  static const DWORD registration = [instance] {
    if (!RegisterFormClass(instance) || !win32::RegisterControlClasses(instance)) {
      return std::max<DWORD>(GetLastError(), 1);
    }
    return DWORD{0};
  }();
  if (registration != 0) {
    failure = {L"RegisterClassEx", "", registration};
    return false;
  }
  if (!CreateWindowExW(kFormExStyle, kFormClass, W(spec.caption), kFormStyle, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                       this)) {
    window = nullptr;
    return Fail(L"CreateWindowEx", "HovlarkForm");
  }
  dpi = DpiOf(window);
  if (!CreateControls() || !AddToolTips()) {
    return false;
  }
  ApplyFonts();
  Layout();
  OrderForTab();
  Centre();
  created = true;
  return true;
}

bool Form::Impl::CreateControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  handles.reserve(controls.size());
  pictures.resize(controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlSpec& c = controls[i];
    const wchar_t* windowClass = WC_BUTTONW;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    void* param = nullptr;
    switch (c.kind) {
      case ControlKind::Frame:
        windowClass = win32::kFrameClass;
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
        windowClass = win32::kPictureClass;
        style |= WS_TABSTOP;
        exStyle |= WS_EX_CLIENTEDGE;
        pictures[i] = std::make_unique<PictureBox>();
        param = pictures[i]->CreateParam();
        break;
    }
    const HWND parent = c.container == kOnForm ? window : Handle(c.container);
    const HWND control = CreateWindowExW(
        exStyle, windowClass, W(c.caption), style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))),
        instance, param);
    if (!control) {
      return Fail(L"CreateWindowEx", c.name);
    }
    handles.push_back(control);
    if (c.kind == ControlKind::TextBox && !win32::SubclassKeyBox(control, *this)) {
      return Fail(L"SetWindowSubclass", c.name);
    }
  }
  return true;
}

bool Form::Impl::AddToolTips() {
  if (std::none_of(controls.begin(), controls.end(),
                   [](const ControlSpec& c) { return c.toolTip != nullptr; })) {
    return true;
  }
  tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (!tooltip) {
    return Fail(L"CreateWindowEx", "tooltips_class32");
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!controls[i].toolTip) {
      continue;
    }
    // With TTF_IDISHWND the tool's hwnd is the control's parent: the tool tip sends its
    // notifications there.
    TTTOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(handles[i]);
    tool.uId = reinterpret_cast<UINT_PTR>(handles[i]);
    tool.lpszText = const_cast<wchar_t*>(W(controls[i].toolTip));
    if (!SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
      return Fail(L"TTM_ADDTOOL", controls[i].name);
    }
  }
  return true;
}

// The fonts for the current DPI. The controls take the new fonts before the old ones are
// deleted: a control must never hold a deleted font, even for a moment.
void Form::Impl::ApplyFonts() {
  FormFonts fresh(controls, dpi);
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
      const std::wstring caption = Wide(c.caption);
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

void Form::Impl::Centre() {
  const RECT frame = WindowRectForClient(Px(spec.clientWidth), Px(spec.clientHeight), dpi);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- Messages

LRESULT Form::Impl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_TIMER: return OnTimer(wParam, lParam);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return OnControlColor(message, wParam, lParam);
    case WM_ACTIVATE: return OnActivate(wParam, lParam);
    case WM_CLOSE: return OnClose();
    case WM_DESTROY: return OnDestroy();
    case kWmDpiChanged: return OnDpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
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
  if (wParam != kTimerId) {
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
    KillTimer(window, kTimerId);
    timerEnabled = platform::kFalse;
  }
  // A half-built window that goes away ends nothing: its quit message would close the message
  // box that tells the user why the program cannot start.
  if (created) {
    PostQuitMessage(0);
  }
  return 0;
}

// The window moved to a monitor with another scale: fonts, places and sizes at the new DPI,
// and the rectangle the system suggests for it.
LRESULT Form::Impl::OnDpiChanged(UINT newDpi, const RECT* suggested) {
  if (newDpi == 0 || !suggested) {
    return DefWindowProcW(window, kWmDpiChanged, MAKEWPARAM(newDpi, newDpi),
                          reinterpret_cast<LPARAM>(suggested));
  }
  dpi = newDpi;
  SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
               suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyFonts();
  Layout();
  return 0;
}

// --- The toolkit's interface

Form::Form(FormEvents& events, const FormSpec& spec, std::span<const ControlSpec> controls)
    : impl_(std::make_unique<Impl>(events, spec, controls)) {
  if (!impl_->Create() && impl_->window) {
    DestroyWindow(impl_->window);
    impl_->window = nullptr;
  }
}

Form::~Form() {
  if (impl_->window && IsWindow(impl_->window)) {
    DestroyWindow(impl_->window);
  }
}

void Form::Show() {
  if (!impl_->loaded) {
    impl_->loaded = true;
    impl_->Raise([&] { impl_->events.Form_Load(); });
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
    SetFocus(impl_->Handle(first));
  }
  UpdateWindow(impl_->window);
}

WindowHandle Form::hWnd() const {
  return platform::FromHwnd(impl_->window);
}

WindowHandle Form::ControlHandle(int control) const {
  return platform::FromHwnd(impl_->Handle(control));
}

std::u16string Form::Text(int control) const {
  const HWND window = impl_->Handle(control);
  std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)), u'\0');
  const int length = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()),
                                    static_cast<int>(text.size()) + 1);
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

void Form::SetText(int control, std::u16string_view text) {
  SetWindowTextW(impl_->Handle(control), Wide(text).c_str());
}

int Form::Value(int control) const {
  return static_cast<int>(SendMessageW(impl_->Handle(control), BM_GETCHECK, 0, 0));
}

void Form::SetValue(int control, int value) {
  SendMessageW(impl_->Handle(control), BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void Form::Cls(int control) {
  PictureBox& picture = impl_->Picture(control);
  picture.Cls();
  if (impl_->eventsRunning == 0) {
    picture.Publish();
  }
}

void Form::Print(int control, std::u16string_view text) {
  PictureBox& picture = impl_->Picture(control);
  picture.Print(text);
  if (impl_->eventsRunning == 0) {
    picture.Publish();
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
  impl_->PublishPictures();
  return MessageBoxW(impl_->window, Wide(prompt).c_str(), Wide(title).c_str(),
                     static_cast<UINT>(style));
}

// --- Start-up and the message loop

namespace {

// One message box that says the window could not be created, with the system's reason.
void ReportCreationFailure(const Application& app, const CreationFailure& failure) {
  wchar_t reason[512] = L"";
  if (failure.error == 0 ||
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     failure.error, 0, reason, 512, nullptr) == 0) {
    reason[0] = L'\0';
  }
  // The system's text ends with a line break of its own.
  for (int end = lstrlenW(reason); end > 0 && reason[end - 1] <= L' '; --end) {
    reason[end - 1] = L'\0';
  }
  wchar_t text[1024];  // wsprintf's limit
  wsprintfW(text, L"%s 无法创建窗口。\r\n\r\n%s%s（%s%s%S，错误代码 %lu）", W(app.name), reason,
            reason[0] ? L"\r\n\r\n" : L"", failure.call, failure.what[0] ? L" " : L"", failure.what,
            failure.error);
  MessageBoxW(nullptr, text, W(app.name), MB_OK | MB_ICONERROR);
}

}  // namespace

int Run(const Application& app) {
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  // Should this fail, creating the tool tip fails and says so.
  InitCommonControlsEx(&classes);
  // System texts such as the message box buttons follow the application's locale.
  SetThreadUILanguage(app.locale);

  Form& form = app.startup();
  const HWND window = form.impl()->window;
  if (!window) {
    ReportCreationFailure(app, form.impl()->failure);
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

std::u16string_view DesktopNotice() {
  return {};  // a Windows desktop shows every window to the program
}

}  // namespace forms
