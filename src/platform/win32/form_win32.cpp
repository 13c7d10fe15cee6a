// The toolkit's interface to the form: showing it, its controls' texts and values, the
// picture box and the timer.
#include "platform/win32/form_win32.h"

#include <memory>

#include "platform/win32/handles_win32.h"

namespace forms {

// If Create fails partway, the half-built window is destroyed and window is set to null, so
// callers can detect a failed start by a null window. OnDestroy posts no quit message here because
// created is still false.
Form::Form(FormEvents& events, const FormSpec& spec, std::span<const ControlSpec> controls)
    : impl_(std::make_unique<Impl>(events, spec, controls)) {
  if (!impl_->Create() && impl_->window) {
    DestroyWindow(impl_->window);
    impl_->window = nullptr;
  }
}

// IsWindow is needed because OnClose may already have destroyed the window while the stored handle
// stays non-null.
Form::~Form() {
  if (impl_->window && IsWindow(impl_->window)) {
    DestroyWindow(impl_->window);
  }
}

void Form::Show() {
  // loaded makes Form_Load run only on the first Show; later calls only show the window and set
  // the focus again.
  if (!impl_->loaded) {
    impl_->loaded = true;
    impl_->Raise([&] { impl_->events.Form_Load(); });
  }
  ShowWindow(impl_->window, SW_SHOW);
  if (const int first = FirstFocus(impl_->controls); first >= 0) {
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
  // The buffer holds the reported length and the call is given one more slot for the terminator.
  // For example, length 5 gives 5 characters and a count of 6. The result is then cut to the count
  // actually copied, and a negative count becomes empty.
  std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(window)), u'\0');
  const int length = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()),
                                    static_cast<int>(text.size()) + 1);
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

void Form::SetText(int control, std::u16string_view text) {
  SetWindowTextW(impl_->Handle(control), win32::Wide(text).c_str());
}

int Form::Value(int control) const {
  // For a button this gives 0 when unchecked, 1 when checked and 2 when indeterminate.
  return static_cast<int>(SendMessageW(impl_->Handle(control), BM_GETCHECK, 0, 0));
}

void Form::SetValue(int control, int value) {
  SendMessageW(impl_->Handle(control), BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void Form::Cls(int control) {
  impl_->Cls(control);
}

void Form::Print(int control, std::u16string_view text) {
  impl_->Print(control, text);
}

Bool16 Form::TimerEnabled() const {
  return impl_->timerEnabled;
}

void Form::SetTimerEnabled(Bool16 enabled) {
  // Calling SetTimer again with the same id on this window resets the existing timer rather than
  // adding a second one.
  if (enabled != platform::kFalse) {
    // Sampling is on only if the system gave us the timer.
    impl_->timerEnabled = SetTimer(impl_->window, win32::kTimerId,
                                   static_cast<UINT>(impl_->spec.timerInterval), nullptr)
                              ? platform::kTrue
                              : platform::kFalse;
  } else {
    KillTimer(impl_->window, win32::kTimerId);
    impl_->timerEnabled = platform::kFalse;
  }
}

int Form::TimerInterval() const {
  return impl_->spec.timerInterval;
}

std::u16string_view DesktopNotice() {
  return {};  // a Windows desktop shows every window to the program
}

}  // namespace forms
