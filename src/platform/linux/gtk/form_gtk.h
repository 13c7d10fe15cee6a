#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <span>
#include <vector>

#include "platform/form_rules.h"
#include "platform/forms.h"
#include "platform/linux/gtk/picture_box_gtk.h"

namespace forms {

// The form on GTK 3: a fixed-size window whose controls sit at their layout rectangles in one
// GtkFixed. Frames are drawn behind the controls they contain rather than holding them, so
// every control's place is the frame's place plus its own, as on Windows.
struct Form::Impl : FormDescription, PictureBoxes<gtk::PictureBox> {
  using FormDescription::FormDescription;

  GtkWidget* window = nullptr;
  WindowHandle handle = 0;
  std::vector<GtkWidget*> widgets;
  int dpi = 96;
  guint timer = 0;
  bool loaded = false;

  int Px(int twips) const { return TwipsToPixels(twips, dpi); }
  void Close();
  void StopTimer();
};

}  // namespace forms
