// Creating the form: its window class, its window and every control, with their tool tips.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include "platform/win32/form_win32.h"

namespace forms {

using win32::W;

namespace {

// Registers the form's class with icon resource 1 at both the large and the small-icon size.
bool RegisterFormClass(HINSTANCE instance) {
  WNDCLASSEXW form = {};
  form.cbSize = sizeof form;
  form.lpfnWndProc = win32::FormProc;
  form.hInstance = instance;
  form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // A system colour index plus one stands for that colour's system brush.
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = win32::kFormClass;
  return RegisterClassExW(&form) != 0;
}

}  // namespace

// Every window and control, or none: the program must never run on with one missing.
bool Form::Impl::Create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // The static lambda runs once per process, so a later Create reuses the first outcome and never
  // registers the classes twice. An error of 0 is raised to 1 so that it cannot read as success.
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
  // Passing `this` as the creation parameter hands this object to the form's procedure during
  // creation.
  if (!CreateWindowExW(win32::kFormExStyle, win32::kFormClass, W(spec.caption), win32::kFormStyle,
                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                       instance, this)) {
    // Cleared so that no handle is left behind after a failed creation.
    window = nullptr;
    return Fail(L"CreateWindowEx", "HovlarkForm");
  }
  // The DPI must be known before ApplyFonts and Layout, which size fonts and controls from it.
  dpi = win32::DpiOf(window);
  if (!CreateControls() || !AddToolTips()) {
    return false;
  }
  // Fonts come before Layout, because an autosized control measures its caption with the font it
  // holds.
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
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlSpec& c = controls[i];
    const wchar_t* windowClass = WC_BUTTONW;
    // Controls start at zero size. Layout gives them their places and sizes once the fonts are
    // applied.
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
        // The picture box object becomes the creation parameter, and its procedure binds the
        // window to it at WM_NCCREATE.
        param = AddPicture(static_cast<int>(i)).CreateParam();
        break;
    }
    // The parent comes from the handles made so far, so a container has to be listed before the
    // controls it holds.
    const HWND parent = c.container == kOnForm ? window : Handle(c.container);
    // The control identifier is kFirstControlId plus the control's index; index 3, for example,
    // gets kFirstControlId + 3.
    const HWND control = CreateWindowExW(
        exStyle, windowClass, W(c.caption), style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))),
        instance, param);
    if (!control) {
      return Fail(L"CreateWindowEx", c.name);
    }
    handles.push_back(control);
    // Every text box becomes a key box whose keystrokes reach this object's KeyDown and KeyPress
    // handlers.
    if (c.kind == ControlKind::TextBox && !win32::SubclassKeyBox(control, *this)) {
      return Fail(L"SetWindowSubclass", c.name);
    }
  }
  return true;
}

bool Form::Impl::AddToolTips() {
  // No tool tip window is created when no control has a tip.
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
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tool tip watch that
    // control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(handles[i]);
    tool.uId = reinterpret_cast<UINT_PTR>(handles[i]);
    tool.lpszText = const_cast<wchar_t*>(W(controls[i].toolTip));
    // TTM_ADDTOOLW returns zero when the tool could not be added.
    if (!SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
      return Fail(L"TTM_ADDTOOL", controls[i].name);
    }
  }
  return true;
}

}  // namespace forms
