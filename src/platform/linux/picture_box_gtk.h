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

  // Cls and Print only change what is pending. Publish draws it and gives it to screen readers,
  // and only if it changed: a sampling cycle costs one redraw, a report that did not change
  // costs none, and a screen reader never hears the empty panel between Cls and Print. The
  // form publishes when the event handler that printed returns; text printed outside an event
  // is published once the main loop is back (PublishLater).
  void Cls() { pending_.clear(); }
  void Print(std::u16string_view text) { pending_ += text; }
  const std::u16string& Text() const { return pending_; }
  void Publish();
  void PublishLater();

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnIdle(gpointer self);
  void Unschedule();

  GtkWidget* area_;
  std::u16string pending_;
  std::u16string shown_;
  std::string shownUtf8_;
  guint idle_ = 0;
};

}  // namespace forms::gtk
