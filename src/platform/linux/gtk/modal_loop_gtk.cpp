#include "platform/linux/gtk/modal_loop_gtk.h"

#include <gtk/gtk.h>

#include <vector>

namespace platform::gtk {
namespace {

// What the user does while the program waits: keys, clicks, the pointer's moves and the window
// manager's close button. Held until the wait is over, then handled in the order they came;
// everything else (drawing, the window's size and place, properties) is handled at once.
bool HeldBack(GdkEventType type) {
  switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
    case GDK_DELETE: return true;
    default: return false;
  }
}

// The events held by the outermost wait; a wait inside it (a timer tick's own question) adds to
// them.
std::vector<GdkEvent*>* g_held = nullptr;

void Hold(GdkEvent* event, gpointer data) {
  if (HeldBack(event->type)) {
    static_cast<std::vector<GdkEvent*>*>(data)->push_back(gdk_event_copy(event));
    return;
  }
  gtk_main_do_event(event);
}

}  // namespace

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
  std::vector<GdkEvent*> held;
  const bool outermost = g_held == nullptr;
  if (outermost) {
    g_held = &held;
    gdk_event_handler_set(Hold, &held, nullptr);
  }
  const guint deadline = g_timeout_add(
      kAnswerDeadlineMs,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_CONTINUE;
      },
      loop);
  g_main_loop_run(loop);
  g_source_remove(deadline);
  if (!outermost) {
    return;
  }
  g_held = nullptr;
  gdk_event_handler_set(reinterpret_cast<GdkEventFunc>(gtk_main_do_event), nullptr, nullptr);
  // Handled now, as if they had come just after the answer: a click meant for a button, a key
  // for the key box, another program's window closed by the window manager's button.
  for (GdkEvent* event : held) {
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

}  // namespace platform::gtk
