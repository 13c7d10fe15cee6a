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

  Impl(FormEvents& e, const FormSpec& s, std::span<const ControlSpec> c)
      : events(e), spec(s), controls(c) {}

  int Px(int twips) const { return TwipsToPixels(twips, dpi); }
  gtk::PictureBox* Picture(int control) const {
    return pictures[static_cast<std::size_t>(control)].get();
  }
  void Close();
  void StopTimer();
};

}  // namespace forms
