#include "app/start_frm.h"
#include "platform/forms.h"

namespace {

constexpr std::uint16_t kLocaleChineseSimplified = 0x0804;

forms::Form& StartUp() {
  return StartFrm::Instance().form();
}

}  // namespace

// What the toolkit's entry point starts: the application's name, its locale (Chinese,
// Simplified) and the start-up form. The program has no start-up routine of its own.
const forms::Application forms::kApplication = {u"Hovlark", kLocaleChineseSimplified, &StartUp};
