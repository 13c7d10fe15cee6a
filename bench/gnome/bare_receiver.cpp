// The bare receiver of the GNOME benchmark: what Hovlark does with its extension's pushes and
// nothing more. It registers with Hovlark's GNOME Shell extension, asks it to push, and shows
// every push as the same five lines in a label of a GTK 3 window on Xwayland, as Hovlark's
// window is. Prints "ready" once it is served; ends on SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace {

constexpr char kName[] = "org.hovlark.Shell";
constexpr char kPath[] = "/org/hovlark/Shell";
constexpr char kInterface[] = "org.hovlark.Shell";

GtkWidget* g_label = nullptr;

void OnSignal(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
              const gchar* /*interface*/, const gchar* signal, GVariant* args, gpointer /*data*/) {
  if (g_strcmp0(signal, "Pointer") != 0 || !g_variant_is_of_type(args, G_VARIANT_TYPE("(iitus)"))) {
    return;
  }
  gint32 x = 0, y = 0;
  guint64 window = 0;
  guint32 xid = 0;
  const gchar* title = nullptr;
  g_variant_get(args, "(iitu&s)", &x, &y, &window, &xid, &title);
  gchar* text = g_strdup_printf(
      "确认热键:无\r\n当前鼠标位置:  X:%d   "
      "Y:%d\r\n当前鼠标指定:%s\r\n其句柄为:%lu\r\n是否为窗口:True",
      x, y, title, static_cast<unsigned long>(xid != 0 ? xid : window));
  gtk_label_set_text(GTK_LABEL(g_label), text);
  g_free(text);
}

bool Call(GDBusConnection* bus, const char* method, GVariant* args) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kName, kPath, kInterface, method, args, nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
  if (!reply) {
    std::fprintf(stderr, "bare receiver: %s: %s\n", method, error->message);
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

gboolean OnTerm(gpointer /*data*/) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("bare receiver: no display\n", stderr);
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare receiver");
  g_label = gtk_label_new("");
  gtk_container_add(GTK_CONTAINER(window), g_label);
  gtk_window_set_default_size(GTK_WINDOW(window), 350, 120);
  gtk_widget_show_all(window);

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    return 1;
  }
  g_dbus_connection_signal_subscribe(bus, nullptr, kInterface, nullptr, kPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, nullptr, nullptr);
  if (!Call(bus, "Register", nullptr) || !Call(bus, "SetSampling", g_variant_new("(b)", TRUE))) {
    return 1;
  }
  g_unix_signal_add(SIGTERM, OnTerm, nullptr);
  std::puts("ready");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
