// Message boxes on the simulated desktop: recorded with their text and style, and answered
// with OK at once.
#include <string>

#include "platform/sim/form_sim.h"
#include "platform/sim/sim.h"

namespace forms {

int Form::MsgBox(std::u16string_view prompt, int style, std::u16string_view title) {
  sim::Record("MsgBox(\"" + sim::Utf8(prompt) + "\"," + std::to_string(style) + ",\"" +
              sim::Utf8(title) + "\")");
  return 1;
}

}  // namespace forms
