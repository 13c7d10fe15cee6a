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
  static void OnStyleUpdated(GtkWidget* widget, gpointer self);
  static void OnScreenChanged(GtkWidget* widget, GdkScreen* previous, gpointer self);
  static gboolean OnIdle(gpointer self);
  void Unschedule();

  GtkWidget* area_;
  PictureText text_;
  // What is shown, as screen readers get it (CR LF kept) and as it is drawn (LF). Both keep
  // their storage from one report to the next.
  std::string shownName_;
  std::string shownLines_;
  // Laid out once per change of the report, not at every redraw; made at the first draw.
  PangoLayout* layout_ = nullptr;
  guint idle_ = 0;
};

}  // namespace forms::gtk
