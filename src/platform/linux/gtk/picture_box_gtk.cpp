#include "platform/linux/gtk/picture_box_gtk.h"

#include "platform/utf8.h"

namespace forms::gtk {

PictureBox::PictureBox() : area_(gtk_drawing_area_new()) {
  // Ours until the box goes: the form's window may be destroyed first.
  g_object_ref_sink(area_);
  // The box takes the focus like any control in the tab order, also by a click.
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(area_, "style-updated", G_CALLBACK(OnStyleUpdated), this);
  g_signal_connect(area_, "screen-changed", G_CALLBACK(OnScreenChanged), this);
  gtk_style_context_add_class(gtk_widget_get_style_context(area_), "picture-box");
}

PictureBox::~PictureBox() {
  Unschedule();
  g_clear_object(&layout_);
  g_object_unref(area_);
}

void PictureBox::PublishOutsideEvent() {
  if (!text_.Changed()) {
    // Printed back what the box shows: nothing to wake the loop for.
    Unschedule();
  } else if (idle_ == 0) {
    // Ahead of the redraw, so the new text is what the next frame shows.
    idle_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, OnIdle, this, nullptr);
  }
}

void PictureBox::Unschedule() {
  if (idle_ != 0) {
    g_source_remove(idle_);
    idle_ = 0;
  }
}

gboolean PictureBox::OnIdle(gpointer self) {
  auto* box = static_cast<PictureBox*>(self);
  box->idle_ = 0;
  box->Publish();
  return G_SOURCE_REMOVE;
}

void PictureBox::Publish() {
  Unschedule();
  if (!text_.Publish()) {
    return;
  }
  // Screen readers read the report exactly as the program wrote it, CR LF included.
  platform::EncodeUtf8(text_.Shown(), shownName_);
  platform::EncodeUtf8(text_.Shown(), shownLines_, /*crLf=*/false);
  atk_object_set_name(gtk_widget_get_accessible(area_), shownName_.c_str());
  if (layout_) {
    pango_layout_set_text(layout_, shownLines_.data(), static_cast<int>(shownLines_.size()));
  }
  gtk_widget_queue_draw(area_);
}

gboolean PictureBox::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* box = static_cast<PictureBox*>(self);
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  gtk_render_background(style, cr, 0, 0, width, height);
  gtk_render_frame(style, cr, 0, 0, width, height);
  if (!box->shownLines_.empty()) {
    if (!box->layout_) {
      // Lines are not wrapped; what falls outside the box is clipped by the widget's area.
      box->layout_ = gtk_widget_create_pango_layout(widget, box->shownLines_.c_str());
    }
    GtkBorder border = {};
    gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
    gtk_render_layout(style, cr, border.left + 1, border.top + 1, box->layout_);
  }
  return TRUE;
}

// The kept layout measured its text with the widget's font; a new style may bring another.
void PictureBox::OnStyleUpdated(GtkWidget* /*widget*/, gpointer self) {
  auto* box = static_cast<PictureBox*>(self);
  if (box->layout_) {
    pango_layout_context_changed(box->layout_);
  }
}

// Another screen gives the widget another Pango context; the next draw lays out afresh.
void PictureBox::OnScreenChanged(GtkWidget* /*widget*/, GdkScreen* /*previous*/, gpointer self) {
  g_clear_object(&static_cast<PictureBox*>(self)->layout_);
}

gboolean PictureBox::OnButtonPress(GtkWidget* widget, GdkEventButton* /*event*/,
                                   gpointer /*self*/) {
  gtk_widget_grab_focus(widget);
  return FALSE;
}

}  // namespace forms::gtk
