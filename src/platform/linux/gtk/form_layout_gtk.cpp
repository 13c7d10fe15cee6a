// The form's places, fonts and sizes at the screen's DPI: each control at its layout rectangle,
// held to it against the theme, and the window centred on the screen with its frame.
// The form's declarations before X11's headers, which define KeyPress as a macro.
// clang-format off
#include "platform/linux/gtk/form_gtk.h"
// clang-format on

#include <X11/Xresource.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/linux/gtk/controls_gtk.h"

namespace forms {
namespace {

int ResourceDpi(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (!resources) {
    return 0;
  }
  int dpi = 0;
  XrmInitialize();
  if (XrmDatabase database = XrmGetStringDatabase(resources)) {
    char* type = nullptr;
    XrmValue value = {};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
      dpi = static_cast<int>(std::lround(std::atof(value.addr)));
    }
    XrmDestroyDatabase(database);
  }
  return dpi;
}

}  // namespace

namespace gtk {

// The toolkit's resolution (Xft/DPI), else the X resource Xft.dpi, else 96.
int ScreenDpi(GdkScreen* screen) {
  const double resolution = gdk_screen_get_resolution(screen);
  if (resolution > 0) {
    return static_cast<int>(std::lround(resolution));
  }
  // Without a settings daemon the toolkit knows no resolution; the X resource may.
  const int dpi = ResourceDpi(GDK_SCREEN_XDISPLAY(screen));
  if (dpi > 0) {
    // Fonts follow the same resolution as the layout.
    gdk_screen_set_resolution(screen, dpi);
    return dpi;
  }
  return kDefaultDpi;
}

}  // namespace gtk

// Places as on Windows: a frame's, plus the control's own within it, each rounded.
void Form::Impl::Put(GtkWidget* fixed, GtkWidget* placed, int control) {
  const ControlSpec& c = controls[static_cast<std::size_t>(control)];
  int x = Px(c.left);
  int y = Px(c.top);
  if (c.container != kOnForm) {
    const ControlSpec& frame = controls[static_cast<std::size_t>(c.container)];
    x += Px(frame.left);
    y += Px(frame.top);
  }
  if (!c.autoSize) {
    gtk_widget_set_size_request(widgets[static_cast<std::size_t>(control)], Px(c.width),
                                Px(c.height));
  }
  gtk_fixed_put(GTK_FIXED(fixed), placed, x, y);
}

// Each control held to its rectangle where its caption in the fonts at hand asks for more.
void Form::Impl::Fit(GtkWidget* fixed) {
  // The controls are shown now, the window only by Show; hidden widgets measure nothing.
  gtk_widget_show_all(fixed);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!controls[i].autoSize) {
      gtk::FitToRectangle(widgets[i], Px(controls[i].width), Px(controls[i].height));
    }
  }
}

// Centred on the primary screen with the window manager's frame, as Windows centres a window
// with its title bar and borders. The toolkit would centre the client area alone.
void Form::Impl::Centre() {
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  GdkDisplay* display = gdk_window_get_display(gdkWindow);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) {
    return;
  }
  GdkRectangle screen = {};
  gdk_monitor_get_geometry(monitor, &screen);
  const platform::x11::FrameExtents extents = frameRequest.Answer();
  // The frame is measured in the screen's pixels, the rest in the toolkit's scaled ones.
  const int scale = std::max(gdk_window_get_scale_factor(gdkWindow), 1);
  const int width = Px(spec.clientWidth) + (extents.left + extents.right) / scale;
  const int height = Px(spec.clientHeight) + (extents.top + extents.bottom) / scale;
  // With the default gravity the place is that of the frame's top-left corner.
  gtk_window_move(GTK_WINDOW(window), screen.x + (screen.width - width) / 2,
                  screen.y + (screen.height - height) / 2);
}

}  // namespace forms
