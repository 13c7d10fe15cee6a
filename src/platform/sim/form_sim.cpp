// The simulated form: the toolkit's interface, and the hooks through which tests drive it.
#include "platform/sim/form_sim.h"

#include <string>
#include <vector>

#include "platform/sim/sim.h"

namespace forms {

namespace {

// The form is laid out as at 96 DPI, whatever the host's screen.
constexpr int kDpi = 96;

std::string Ascii(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

}  // namespace

Form::Form(FormEvents& events, const FormSpec& spec, std::span<const ControlSpec> controls)
    : impl_(std::make_unique<Impl>(events, spec, controls)) {
  // The client area is centred on the 1024 by 768 screen: a width of 400 pixels gives left = (1024
  // - 400) / 2 = 312.
  const int width = TwipsToPixels(spec.clientWidth, kDpi);
  const int height = TwipsToPixels(spec.clientHeight, kDpi);
  const int left = (sim::kScreenWidth - width) / 2;
  const int top = (sim::kScreenHeight - height) / 2;
  impl_->window = sim::AddWindow({left, top, left + width, top + height}, 0, Ascii(spec.caption));

  // A control's container is an index into handles, which only has entries for the controls
  // already built, so a container must come earlier in the list. A contained control is placed
  // from its container's screen corner, any other from the form's.
  for (const ControlSpec& c : controls) {
    WindowHandle parent = impl_->window;
    sim::Rect origin = sim::Find(impl_->window)->rect;
    if (c.container != kOnForm) {
      parent = impl_->handles[static_cast<std::size_t>(c.container)];
      origin = sim::Find(parent)->rect;
    }
    const int x = origin.left + TwipsToPixels(c.left, kDpi);
    const int y = origin.top + TwipsToPixels(c.top, kDpi);
    impl_->handles.push_back(
        sim::AddWindow({x, y, x + TwipsToPixels(c.width, kDpi), y + TwipsToPixels(c.height, kDpi)},
                       parent, Ascii(c.caption)));
    // The text starts as the caption but is kept apart from the window's title, which SetText, Cls
    // and Print leave as it was created.
    impl_->texts.emplace_back(c.caption);
    impl_->values.push_back(0);
  }
}

Form::~Form() = default;

// Form_Load runs on the first Show only. Every Show makes the form visible and sets the focus anew
// from FirstFocus.
void Form::Show() {
  if (!impl_->loaded) {
    impl_->loaded = true;
    impl_->events.Form_Load();
  }
  impl_->visible = true;
  impl_->focus = FirstFocus(impl_->controls);
}

WindowHandle Form::hWnd() const {
  return impl_->window;
}

WindowHandle Form::ControlHandle(int control) const {
  return impl_->handles[static_cast<std::size_t>(control)];
}

std::u16string Form::Text(int control) const {
  return impl_->texts[static_cast<std::size_t>(control)];
}

void Form::SetText(int control, std::u16string_view text) {
  impl_->texts[static_cast<std::size_t>(control)] = text;
}

int Form::Value(int control) const {
  return impl_->values[static_cast<std::size_t>(control)];
}

void Form::SetValue(int control, int value) {
  impl_->values[static_cast<std::size_t>(control)] = value;
}

void Form::Cls(int control) {
  if (sim::Recording()) {
    sim::Record(impl_->Name(control) + ".Cls");
  }
  impl_->texts[static_cast<std::size_t>(control)].clear();
}

void Form::Print(int control, std::u16string_view text) {
  if (sim::Recording()) {
    sim::Record(impl_->Name(control) + ".Print");
  }
  impl_->texts[static_cast<std::size_t>(control)] += text;
}

Bool16 Form::TimerEnabled() const {
  return impl_->timerEnabled;
}

void Form::SetTimerEnabled(Bool16 enabled) {
  if (sim::Recording()) {
    sim::Record("Timer1.Enabled=" + std::to_string(enabled));
  }
  // Only a change of state restarts the count, so the first tick comes one full interval after
  // enabling. Enabling an enabled timer keeps its count.
  if (enabled != impl_->timerEnabled) {
    impl_->msSinceTick = 0;
  }
  impl_->timerEnabled = enabled;
}

int Form::TimerInterval() const {
  return impl_->spec.timerInterval;
}

std::u16string_view DesktopNotice() {
  return sim::DesktopNoticeText();
}

}  // namespace forms

namespace sim {

// Counts one millisecond at a time and checks the timer at each step, so a Timer handler that
// disables it stops the later ticks. With interval 100, Elapse(form, 250) from zero raises Timer
// twice and leaves 50 counted.
void Elapse(forms::Form& form, int ms) {
  forms::Form::Impl& f = *form.impl();
  for (; ms > 0 && f.timerEnabled != platform::kFalse; --ms) {
    if (++f.msSinceTick == f.spec.timerInterval) {
      f.msSinceTick = 0;
      f.events.Timer();
    }
  }
}

int FocusedControl(const forms::Form& form) {
  return form.impl()->focus;
}

// A nonzero cancel leaves the form as it was. Otherwise its timer stops, so Elapse raises nothing
// more, and its window leaves the desktop.
bool Close(forms::Form& form) {
  std::int16_t cancel = 0;
  form.impl()->events.Form_Unload(cancel);
  if (cancel != 0) {
    return false;
  }
  form.impl()->visible = false;
  form.impl()->timerEnabled = platform::kFalse;
  RemoveWindow(form.hWnd());
  return true;
}

bool IsVisible(const forms::Form& form) {
  return form.impl()->visible;
}

}  // namespace sim
