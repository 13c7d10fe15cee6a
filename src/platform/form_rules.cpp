/*
 * Decides, the same way for every backend, which controls take the focus, the order Tab visits
 * them in, and which control is focused first. Also publishes a picture box's pending text.
 */
#include "platform/form_rules.h"

#include <algorithm>

namespace forms {

bool TakesFocus(ControlKind kind) {
  return kind != ControlKind::Frame && kind != ControlKind::Label;
}

std::vector<int> ByTabIndex(std::span<const ControlSpec> controls) {
  std::vector<int> order(controls.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = static_cast<int>(i);
  }
  // Of two controls with one tab index, the earlier in the table comes first.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const int tabA = controls[static_cast<std::size_t>(a)].tabIndex;
    const int tabB = controls[static_cast<std::size_t>(b)].tabIndex;
    return tabA != tabB ? tabA < tabB : a < b;
  });
  return order;
}

std::vector<int> TabOrder(std::span<const ControlSpec> controls) {
  std::vector<int> order = ByTabIndex(controls);
  std::erase_if(order, [&](int control) {
    return !TakesFocus(controls[static_cast<std::size_t>(control)].kind);
  });
  return order;
}

int FirstFocus(std::span<const ControlSpec> controls) {
  const std::vector<int> order = TabOrder(controls);
  return order.empty() ? -1 : order.front();
}

bool PictureText::Publish() {
  // An unchanged text is not copied, and the false result lets callers skip a redraw.
  if (!Changed()) {
    return false;
  }
  shown_ = pending_;
  return true;
}

}  // namespace forms
