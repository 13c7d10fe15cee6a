#pragma once

#include <string>
#include <vector>

#include "platform/form_rules.h"
#include "platform/forms.h"

namespace forms {

// Headless controls: each one is a simulated window at its place on a 96 DPI screen, so
// that the probe finds them, and keeps its text and value.
struct Form::Impl : FormDescription {
  using FormDescription::FormDescription;

  WindowHandle window = 0;
  std::vector<WindowHandle> handles;
  std::vector<std::u16string> texts;
  std::vector<int> values;
  Bool16 timerEnabled = platform::kFalse;
  int msSinceTick = 0;
  bool loaded = false;
  bool visible = false;
  int focus = -1;

  std::string Name(int control) const { return controls[static_cast<std::size_t>(control)].name; }
};

}  // namespace forms
