/*
 * Implements the toolkit's forms on the simulated desktop. The constructor turns the spec into
 * simulated windows centred on the screen and keeps each control's text and value in Impl, or,
 * when the desktop is set to fail, leaves the form uncreated. Run then records an error box
 * instead of showing the form. Show raises Form_Load once and focuses the first control of
 * TabOrder. Cls, Print, timer changes and message boxes go to the call log. The sim functions at
 * the end let tests read the focus, pass time and close the form.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/sim/sim.h"

namespace forms {

// Headless controls: each one is a simulated window at its place on a 96 DPI screen, so
// that the probe finds them, and keeps its text and value.
struct Form::Impl {
  // Impl holds references and a span, so the events object, the spec and the control array given
  // to the constructor must outlive the form.
  FormEvents& events;
  const FormSpec& spec;
  std::span<const ControlSpec> controls;
  WindowHandle window = 0;
  std::vector<WindowHandle> handles;
  std::vector<std::u16string> texts;
  std::vector<int> values;
  Bool16 timerEnabled = platform::kFalse;
  int msSinceTick = 0;
  bool loaded = false;
  bool visible = false;
  // Set only when the constructor got through; Run reads it to tell a failed creation.
  bool created = false;
  int focus = -1;

  Impl(FormEvents& e, const FormSpec& s, std::span<const ControlSpec> c)
      : events(e), spec(s), controls(c) {}

  std::string Name(int control) const { return controls[static_cast<std::size_t>(control)].name; }
};

namespace {

constexpr int kDpi = 96;

// Frames and labels never take the focus, so TabOrder leaves them out.
bool TakesFocus(ControlKind kind) {
  return kind != ControlKind::Frame && kind != ControlKind::Label;
}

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
  // A failed creation leaves the form with window 0 and no controls.
  if (sim::FormCreationFails()) {
    return;
  }
  const int width = TwipsToPixels(spec.clientWidth, kDpi);
  const int height = TwipsToPixels(spec.clientHeight, kDpi);
  const int left = (sim::kScreenWidth - width) / 2;
  const int top = (sim::kScreenHeight - height) / 2;
  impl_->window = sim::AddWindow({left, top, left + width, top + height}, 0, Ascii(spec.caption));

  // A container must come earlier in the list, since handles has entries only for controls already
  // built. A contained control is placed from its container's top-left corner.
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
    impl_->texts.emplace_back(c.caption);
    impl_->values.push_back(0);
  }
  impl_->created = true;
}

Form::~Form() = default;

void Form::Show() {
  if (!impl_->loaded) {
    impl_->loaded = true;
    impl_->events.Form_Load();
  }
  impl_->visible = true;
  // Focus goes to the lowest tabIndex among the controls that take it, or -1 when there are none.
  const std::vector<int> order = sim::TabOrder(*this);
  impl_->focus = order.empty() ? -1 : order.front();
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
  // Only a change of state restarts the count; re-enabling an enabled timer keeps it.
  if (enabled != impl_->timerEnabled) {
    impl_->msSinceTick = 0;
  }
  impl_->timerEnabled = enabled;
}

int Form::TimerInterval() const {
  return impl_->spec.timerInterval;
}

// Always answers 1 at once; only the recorded line shows that a box was asked for.
int Form::MsgBox(std::u16string_view prompt, int style, std::u16string_view title) {
  sim::Record("MsgBox(\"" + sim::Utf8(prompt) + "\"," + std::to_string(style) + ",\"" +
              sim::Utf8(title) + "\")");
  return 1;
}

int Run(const Application& app) {
  Form& form = app.startup();
  // A form that could not be created is never shown, so Form_Load does not run. The run ends with
  // 1 after recording the box it would show, whose prompt and title are built from the
  // application's name.
  if (!form.impl()->created) {
    const std::string name = sim::Utf8(app.name);
    sim::Record("MsgBox(\"" + name + " 无法创建窗口。\",16,\"" + name + "\")");
    return 1;
  }
  form.Show();
  return 0;
}

std::u16string_view DesktopNotice() {
  return sim::DesktopNoticeText();
}

}  // namespace forms

namespace sim {

// Example: a label with tabIndex 0, then two other controls with tabIndex 2 and 1, give the order
// [2, 1]; the label is skipped.
std::vector<int> TabOrder(const forms::Form& form) {
  const std::span<const forms::ControlSpec> controls = form.impl()->controls;
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
    if (forms::TakesFocus(controls[static_cast<std::size_t>(i)].kind)) {
      order.push_back(i);
    }
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return controls[static_cast<std::size_t>(a)].tabIndex <
           controls[static_cast<std::size_t>(b)].tabIndex;
  });
  return order;
}

// A tick comes when the count reaches the interval exactly: with interval 100, 250 ms from zero
// give two ticks and leave 50 counted.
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

// A nonzero cancel from Form_Unload keeps the form open and its timer running. Otherwise Elapse
// stops raising Timer and the window leaves the desktop.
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
