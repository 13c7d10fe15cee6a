#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms.h"

// What every backend's form does the same way: which controls take the focus, the order Tab
// visits them in, and when what the picture boxes print reaches the screen.
namespace forms {

// The form as its owner described it; every backend's Form::Impl starts with it.
struct FormDescription {
  FormDescription(FormEvents& e, const FormSpec& s, std::span<const ControlSpec> c)
      : events(e), spec(s), controls(c) {}

  FormEvents& events;
  const FormSpec& spec;
  std::span<const ControlSpec> controls;
};

// Frames and labels never take the focus; every other control does, by Tab and by a click.
bool TakesFocus(ControlKind kind);

// Every control, by tab index.
std::vector<int> ByTabIndex(std::span<const ControlSpec> controls);

// The controls that take the focus, in the order Tab visits them.
std::vector<int> TabOrder(std::span<const ControlSpec> controls);

// The control that gets the focus when the form is shown: the first in tab order that can
// take it; -1 when none can.
int FirstFocus(std::span<const ControlSpec> controls);

// The text of a picture box. Cls and Print change only what is pending; Publish makes it what
// the box shows and gives to screen readers. A sampling cycle then costs one redraw, a report
// that did not change costs none, and a screen reader never hears the empty panel between Cls
// and Print.
class PictureText {
 public:
  void Cls() { pending_.clear(); }
  void Print(std::u16string_view text) { pending_ += text; }
  const std::u16string& Pending() const { return pending_; }
  const std::u16string& Shown() const { return shown_; }
  bool Changed() const { return pending_ != shown_; }
  // Makes the pending text the one shown; false when it was already.
  bool Publish();

 private:
  std::u16string pending_;
  std::u16string shown_;
};

// The picture boxes of a form, by place in the control table, and when they publish. What an
// event handler printed is published once the handler has returned, at every level of nesting
// (a modal message box runs the timer's events inside a click). What is printed outside any
// event goes to the box's PublishOutsideEvent, which publishes it as soon as the backend can.
// `Box` has Cls(), Print(text), Publish() and PublishOutsideEvent().
template <typename Box>
class PictureBoxes {
 public:
  Box& AddPicture(int control) {
    const auto place = static_cast<std::size_t>(control);
    if (boxes_.size() <= place) {
      boxes_.resize(place + 1);
    }
    boxes_[place] = std::make_unique<Box>();
    return *boxes_[place];
  }

  // Null for a control that is no picture box.
  Box* Picture(int control) const {
    const auto place = static_cast<std::size_t>(control);
    return place < boxes_.size() ? boxes_[place].get() : nullptr;
  }

  // Raises an event through `handler`.
  template <typename Handler>
  void Raise(Handler&& handler) {
    ++eventsRunning_;
    handler();
    --eventsRunning_;
    PublishPictures();
  }

  void PublishPictures() {
    for (const auto& box : boxes_) {
      if (box) {
        box->Publish();
      }
    }
  }

  void Cls(int control) {
    Box& box = *Picture(control);
    box.Cls();
    Printed(box);
  }

  void Print(int control, std::u16string_view text) {
    Box& box = *Picture(control);
    box.Print(text);
    Printed(box);
  }

 private:
  void Printed(Box& box) {
    if (eventsRunning_ == 0) {
      box.PublishOutsideEvent();
    }
  }

  std::vector<std::unique_ptr<Box>> boxes_;
  int eventsRunning_ = 0;
};

}  // namespace forms
