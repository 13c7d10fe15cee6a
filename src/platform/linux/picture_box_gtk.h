#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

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

  // Cls and Print only change what is pending; it is published (drawn and announced) once,
  // when the event handler that printed returns to a main loop (a modal box's included), and
  // only if it changed. So a sampling cycle costs one redraw, and a report that did not
  // change costs none, and a screen reader never hears the empty panel between the two.
  void Cls();
  void Print(std::u16string_view text);
  const std::u16string& Text() const { return pending_; }

 private:
  void Publish();
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnIdle(gpointer self);
  void Schedule();
  void Unschedule();

  GtkWidget* area_;
  std::u16string pending_;
  std::u16string shown_;
  std::string shownUtf8_;
  guint idle_ = 0;
};

}  // namespace forms::gtk
