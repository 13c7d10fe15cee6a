// The form's window procedure and signal handlers: the messages a form handles itself are
// delivered through the window's procedure slot, so that a procedure installed in front of it
// sees them too; the signals become those messages or the form's events.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/linux/gtk/form_gtk.h"
#include "platform/linux/window_procs_linux.h"

namespace forms {
namespace {

constexpr std::uint32_t kWmClose = 0x0010;
constexpr std::uint32_t kWmTimer = 0x0113;
constexpr platform::WParam kTimerId = 1;

// The form is found from its window procedure by its handle.
std::vector<Form::Impl*>& Forms() {
  static std::vector<Form::Impl*> forms;
  return forms;
}

Form::Impl* FormOf(WindowHandle window) {
  for (Form::Impl* impl : Forms()) {
    if (impl->handle == window) {
      return impl;
    }
  }
  return nullptr;
}

platform::LResult FormWndProc(WindowHandle window, std::uint32_t message, platform::WParam wParam,
                              platform::LParam /*lParam*/) {
  Form::Impl* impl = FormOf(window);
  if (!impl) {
    return 0;
  }
  switch (message) {
    case kWmTimer:
      if (wParam == kTimerId && impl->timer != 0) {
        impl->Raise([impl] { impl->events.Timer(); });
      }
      return 0;
    case kWmClose: impl->Close(); return 0;
    default: return 0;
  }
}

}  // namespace

namespace gtk {

gboolean OnTimer(gpointer data) {
  auto* impl = static_cast<Form::Impl*>(data);
  platform::DeliverMessage(impl->handle, kWmTimer, kTimerId, 0);
  return G_SOURCE_CONTINUE;
}

gboolean OnDeleteEvent(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer data) {
  auto* impl = static_cast<Form::Impl*>(data);
  platform::DeliverMessage(impl->handle, kWmClose, 0, 0);
  return TRUE;  // the form destroys the window itself unless Unload cancels
}

// Alt+F4 closes the window from any control, and Alt+Space opens the window menu, as on
// Windows, also under a window manager that does not bind them itself.
gboolean OnWindowKeyPress(GtkWidget* window, GdkEventKey* event, gpointer data) {
  if (!(event->state & GDK_MOD1_MASK)) {
    return FALSE;
  }
  if (event->keyval == GDK_KEY_F4) {
    platform::DeliverMessage(static_cast<Form::Impl*>(data)->handle, kWmClose, 0, 0);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_space) {
    return gdk_window_show_window_menu(gtk_widget_get_window(window),
                                       reinterpret_cast<GdkEvent*>(event));
  }
  return FALSE;
}

void OnDestroy(GtkWidget* /*window*/, gpointer data) {
  auto* impl = static_cast<Form::Impl*>(data);
  impl->StopTimer();
  platform::DetachWindowProc(impl->handle);
  std::erase(Forms(), impl);
  impl->window = nullptr;
  gtk_main_quit();
}

void OnClicked(GtkWidget* widget, gpointer data) {
  auto* impl = static_cast<Form::Impl*>(data);
  const auto it = std::find(impl->widgets.begin(), impl->widgets.end(), widget);
  if (it != impl->widgets.end()) {
    const int control = static_cast<int>(it - impl->widgets.begin());
    impl->Raise([impl, control] { impl->events.Click(control); });
  }
}

// Labels are clicked through the event box around them.
gboolean OnLabelRelease(GtkWidget* box, GdkEventButton* event, gpointer data) {
  if (event->button == GDK_BUTTON_PRIMARY) {
    OnClicked(gtk_bin_get_child(GTK_BIN(box)), data);
  }
  return FALSE;
}

}  // namespace gtk

// Bound once the window has its handle, before any message can come for it.
void Form::Impl::Bind() {
  Forms().push_back(this);
  platform::AttachWindowProc(handle, &FormWndProc);
}

void Form::Impl::StopTimer() {
  if (timer != 0) {
    g_source_remove(timer);
    timer = 0;
  }
}

void Form::Impl::Close() {
  std::int16_t cancel = 0;
  Raise([this, &cancel] { events.Form_Unload(cancel); });
  if (cancel == 0 && window) {
    gtk_widget_destroy(window);
  }
}

}  // namespace forms
