// Starting the toolkit: the X display, the window icon, the hotkey presses, the main loop.
// The form's declarations before X11's headers, which define KeyPress as a macro.
// clang-format off
#include "platform/forms.h"
#include "platform/linux/gtk/form_gtk.h"
// clang-format on

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/linux/desktop.h"
#include "platform/linux/desktop_choice_linux.h"
#include "platform/linux/gtk/message_box_gtk.h"
#include "platform/linux/gtk/text_gtk.h"
#include "platform/linux/window_procs_linux.h"
#include "platform/linux/x11/hotkeys_x11.h"
#include "platform/linux/x11/x11.h"
#include "platform/linux/x11/xwayland_x11.h"
#include "platform/user32.h"

// The icon's images as 8-bit RGBA pixels, 16 × 16 and 32 × 32.
extern const unsigned char kIcon16Rgba[];
extern const unsigned char kIcon32Rgba[];

namespace forms {
namespace {

bool HasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool WaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return HasEnv("WAYLAND_DISPLAY") || (type != nullptr && std::string_view(type) == "wayland");
}

bool ServerIsXwayland(Display* display) {
  int count = 0;
  char** names = XListExtensions(display, &count);
  if (!names) {
    return false;
  }
  const bool xwayland =
      platform::x11::NamesXwayland({names, static_cast<std::size_t>(std::max(count, 0))});
  XFreeExtensionList(names);
  return xwayland;
}

// The program needs X11: other programs' windows, their properties and global key grabs.
// Under Wayland it runs through XWayland, where only X11 programs' windows are visible. The
// session says so in WAYLAND_DISPLAY; a program started without it (from a service, say)
// still learns it from the server itself.
bool OpenDisplay() {
  // The window itself stays on X11, on Xwayland under Wayland: the same window everywhere.
  gdk_set_allowed_backends("x11");
  const bool wayland = WaylandSession();
  if (wayland) {
    platform::ChooseWaylandDesktop();
  }
  if (!HasEnv("DISPLAY")) {
    std::fputs("Hovlark: no X display (DISPLAY is not set); Hovlark needs an X11 desktop.\n",
               stderr);
    return false;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "Hovlark: cannot open the X display \"%s\".\n", std::getenv("DISPLAY"));
    return false;
  }
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  platform::x11::SetConnection(display);
  if (!wayland && ServerIsXwayland(display)) {
    platform::ChooseWaylandDesktop();
  }
  return true;
}

// The window icon, from the same pixel art as the Windows icon. The pixels are compiled in:
// no image decoder is loaded at start. A missing icon leaves the window manager's default;
// the program works all the same.
void SetWindowIcon() {
  GList* icons = nullptr;
  using Image = std::pair<const unsigned char*, int>;
  for (const auto& [pixels, size] : {Image{kIcon16Rgba, 16}, Image{kIcon32Rgba, 32}}) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, size, size,
                                               size * 4, nullptr, nullptr);
    if (icon) {
      icons = g_list_append(icons, icon);
    }
  }
  gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

// A grabbed key arrives as a key press on the root window; it becomes WM_HOTKEY for the
// window that registered it, delivered through that window's procedure. A change of the
// keyboard moves the grabs; the toolkit sees that event too.
GdkFilterReturn HotKeyFilter(GdkXEvent* native, GdkEvent* /*event*/, gpointer /*data*/) {
  const auto* event = static_cast<const XEvent*>(native);
  platform::x11::FollowKeyboard(*event);
  if ((event->type != KeyPress && event->type != KeyRelease) ||
      event->xkey.window != event->xkey.root) {
    return GDK_FILTER_CONTINUE;
  }
  const platform::x11::HotKeyPress press = platform::x11::FindHotKey(event->xkey);
  if (press.window == 0) {
    return GDK_FILTER_CONTINUE;
  }
  if (event->type == KeyPress) {
    platform::DeliverMessage(press.window, platform::kWmHotKey,
                             static_cast<platform::WParam>(press.id), press.lParam);
  }
  return GDK_FILTER_REMOVE;
}

// Said once at start, over the window, where a user who started the program from a menu sees
// it: what the desktop keeps out of reach, and what to do about it.
void SayAtStart(GtkWindow* owner) {
  const std::u16string_view notice = platform::StartNotice();
  if (notice.empty()) {
    return;
  }
  if (!platform::OfferToEnable()) {
    gtk::ShowMessageBox(owner, notice, kMbIconExclamation, u"Hovlark");
    return;
  }
  if (gtk::AskYesNo(owner, notice, u"Hovlark") && !platform::EnableExtension()) {
    gtk::ShowMessageBox(owner, platform::DesktopNotice(), kMbIconExclamation, u"Hovlark");
  }
}

// SIGTERM (kill, a session's end), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal
// closed) end the program as its window's close does: what the desktop holds for it (KWin's
// scripts, the global shortcut) is given back first. Then the signal ends it, so that whoever
// sent it sees why.
gboolean OnEndSignal(gpointer data) {
  const int signal = GPOINTER_TO_INT(data);
  platform::CurrentDesktop().end();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  return G_SOURCE_REMOVE;
}

// The X display is gone (Xwayland ended with the session, say): the toolkit would end the
// program at once. What the desktop holds is given back first, over the session bus.
int OnDisplayLost(Display* /*display*/) {
  platform::CurrentDesktop().end();
  _exit(1);
}

}  // namespace

int Run(const Application& app) {
  if (!OpenDisplay()) {
    platform::CurrentDesktop().end();
    return 1;
  }
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, OnEndSignal, GINT_TO_POINTER(signal));
  }
  XSetIOErrorHandler(OnDisplayLost);
  g_set_application_name(gtk::Utf8(app.name).c_str());
  SetWindowIcon();
  gdk_window_add_filter(nullptr, HotKeyFilter, nullptr);

  Form& form = app.startup();
  if (!form.impl()->window) {
    platform::CurrentDesktop().end();
    return 1;
  }
  form.Show();
  SayAtStart(GTK_WINDOW(form.impl()->window));
  gtk_main();
  platform::CurrentDesktop().end();
  return 0;
}

std::u16string_view DesktopNotice() {
  return platform::DesktopNotice();
}

}  // namespace forms
