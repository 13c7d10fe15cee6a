#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "platform/form_rules.h"

// The picture box: a drawing area that shows the text printed into it and gives the same
// text to screen readers as its accessible name.
namespace forms::gtk {

class PictureBox {
 public:
  PictureBox();
  ~PictureBox();
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;

  GtkWidget* widget() const { return area_; }

  // Publish draws what Cls and Print left and gives it to screen readers, if it changed; text
  // printed outside an event is published once the main loop is back.
  void Cls() { text_.Cls(); }
  void Print(std::u16string_view text) { text_.Print(text); }
  const std::u16string& Text() const { return text_.Pending(); }
  void Publish();
  void PublishOutsideEvent();

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnIdle(gpointer self);
  void Unschedule();

  GtkWidget* area_;
  PictureText text_;
  std::string shownUtf8_;
  guint idle_ = 0;
};

}  // namespace forms::gtk
