#include "platform/linux/gtk/modal_loop_gtk.h"

#include <gtk/gtk.h>

namespace platform::gtk {

ModalWait::ModalWait() : loop_(g_main_loop_new(nullptr, FALSE)) {}

ModalWait::~ModalWait() {
  g_main_loop_unref(loop_);
}

bool ModalWait::Run() {
  if (!answered_) {
    RunModalLoop(loop_);
  }
  return answered_;
}

void ModalWait::Answered() {
  if (!answered_) {
    answered_ = true;
    g_main_loop_quit(loop_);
  }
}

void RunModalLoop(GMainLoop* loop) {
  // A widget of no window of ours holds the toolkit's grab, as a modal box does: clicks and
  // keys meant for the program's windows go to it and are dropped.
  GtkWidget* blocker = gtk_invisible_new();
  // Realized, so that the events it takes in are delivered to a widget that can have them.
  gtk_widget_realize(blocker);
  gtk_grab_add(blocker);
  const guint deadline = g_timeout_add(
      kAnswerDeadlineMs,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_CONTINUE;
      },
      loop);
  g_main_loop_run(loop);
  g_source_remove(deadline);
  gtk_grab_remove(blocker);
  gtk_widget_destroy(blocker);
}

}  // namespace platform::gtk
