#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <span>
#include <vector>

#include "platform/forms.h"
#include "platform/linux/picture_box_gtk.h"

namespace forms {

// The form on GTK 3: a fixed-size window whose controls sit at their layout rectangles in one
// GtkFixed. Frames are drawn behind the controls they contain rather than holding them, so
// every control's place is the frame's place plus its own, as on Windows.
struct Form::Impl {
  FormEvents& events;
  const FormSpec& spec;
  std::span<const ControlSpec> controls;
  GtkWidget* window = nullptr;
  WindowHandle handle = 0;
  std::vector<GtkWidget*> widgets;
  std::vector<std::unique_ptr<gtk::PictureBox>> pictures;  // by control; empty for others
  int dpi = 96;
  guint timer = 0;
  bool loaded = false;
  int eventsRunning = 0;

  Impl(FormEvents& e, const FormSpec& s, std::span<const ControlSpec> c)
      : events(e), spec(s), controls(c) {}

  int Px(int twips) const { return TwipsToPixels(twips, dpi); }
  gtk::PictureBox* Picture(int control) const {
    return pictures[static_cast<std::size_t>(control)].get();
  }
  // Raises an event. What its handler printed in the picture boxes is published once the
  // handler has returned, at every level of nesting (a modal message box runs the timer's
  // events inside a click).
  template <typename Handler>
  void Raise(Handler&& handler) {
    ++eventsRunning;
    handler();
    --eventsRunning;
    PublishPictures();
  }
  void PublishPictures();
  void Close();
  void StopTimer();
};

}  // namespace forms
