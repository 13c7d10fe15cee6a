#include "platform/linux/picture_box_gtk.h"

#include "platform/linux/text_gtk.h"

namespace forms::gtk {

PictureBox::PictureBox() : area_(gtk_drawing_area_new()) {
  // Ours until the box goes: the form's window may be destroyed first.
  g_object_ref_sink(area_);
  // The box takes the focus like any control in the tab order, also by a click.
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  gtk_style_context_add_class(gtk_widget_get_style_context(area_), "picture-box");
}

PictureBox::~PictureBox() {
  Unschedule();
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
  shownUtf8_ = Utf8Lines(text_.Shown());
  // Screen readers read the report exactly as the program wrote it, CR LF included.
  atk_object_set_name(gtk_widget_get_accessible(area_), Utf8(text_.Shown()).c_str());
  gtk_widget_queue_draw(area_);
}

gboolean PictureBox::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  const auto* box = static_cast<const PictureBox*>(self);
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  gtk_render_background(style, cr, 0, 0, width, height);
  gtk_render_frame(style, cr, 0, 0, width, height);
  if (!box->shownUtf8_.empty()) {
    // Lines are not wrapped; what falls outside the box is clipped by the widget's area.
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, box->shownUtf8_.c_str());
    GtkBorder border = {};
    gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
    gtk_render_layout(style, cr, border.left + 1, border.top + 1, layout);
    g_object_unref(layout);
  }
  return TRUE;
}

gboolean PictureBox::OnButtonPress(GtkWidget* widget, GdkEventButton* /*event*/,
                                   gpointer /*self*/) {
  gtk_widget_grab_focus(widget);
  return FALSE;
}

}  // namespace forms::gtk
