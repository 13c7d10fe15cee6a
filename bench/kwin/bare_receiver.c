/* The floor of the KWin benchmark: what any program must spend to show the pushes of the
 * program's pushing script. It serves the program's receiver interface (org.hovlark.Probe, built
 * in from the program's own XML by gdbus-codegen) at /org/hovlark/Probe under a well-known name,
 * answers every call, and on each Pointer call draws the same five lines as the program's status
 * panel, in a window of the program's size on X11 (Xwayland under KWin, like the program's own
 * window), so that Xwayland and KWin draw and composite as much for it as for the program.
 * Nothing else: no timer, no accessibility names of its own, no logic.
 *
 *   bare_receiver NAME     owns NAME on the session bus, prints "ready" once it serves and its
 *                          window is mapped; after each line on its standard input, "pushed" at
 *                          the next Pointer call (the bench's sign that a script it loaded runs);
 *                          ends when its standard input ends, printing "pushes N draws M": the
 *                          Pointer calls and the panel's redraws with text, so that the bench
 *                          sees that it drew
 */

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "probe-interface.h"

/* The program's window: its client area, and the status panel in it (pixels at 96 DPI). */
enum { kWindowWidth = 351, kWindowHeight = 207 };
enum { kPanelX = 8, kPanelY = 61, kPanelWidth = 329, kPanelHeight = 73 };
/* The program numbers a Wayland window, which has no X id, from here on, in order of first
 * sight. */
enum { kFirstOwnHandle = 0x40000000 };

/* The panel's style and fonts, as the program sets them (a Song face at 9 points). */
static const char kCss[] =
    "window, window * { font-family: \"宋体\", \"SimSun\", \"AR PL UMing CN\", "
    "\"Noto Serif CJK SC\", \"WenQuanYi Micro Hei\", \"Noto Sans CJK SC\", sans-serif; "
    "font-size: 9pt; }\n"
    ".picture-box { border: 1px solid @borders; background-color: @theme_bg_color; }\n";

struct receiver {
  GtkWidget* panel;
  PangoLayout* layout; /* made at the first draw, with the panel's font */
  GString* text;       /* the five lines shown */
  GString* next;       /* the five lines of the latest push */
  GHashTable* handles; /* internalId -> handle, for windows without an X id */
  guint next_handle;
  gboolean owned, mapped, armed;
  unsigned long pushes, draws;
  int status;
};

/* Once both the name is ours and the window is on the screen: the bench measures from then. */
static void say_ready(struct receiver* r) {
  if (!r->owned || !r->mapped) return;
  if (printf("ready\n") < 0 || fflush(stdout) != 0) {
    r->status = 1;
    gtk_main_quit();
  }
}

static guint handle_of(struct receiver* r, gint32 window_id, const gchar* internal_id) {
  if (internal_id[0] == '\0') return 0;
  if (window_id != 0) return (guint)window_id;
  gpointer found = g_hash_table_lookup(r->handles, internal_id);
  if (found) return GPOINTER_TO_UINT(found);
  guint handle = r->next_handle++;
  g_hash_table_insert(r->handles, g_strdup(internal_id), GUINT_TO_POINTER(handle));
  return handle;
}

static void on_pointer(struct receiver* r, GVariant* args) {
  gint32 x = 0, y = 0, window_id = 0;
  const gchar* internal_id = NULL;
  const gchar* caption = NULL;
  g_variant_get(args, "(ii&si&s)", &x, &y, &internal_id, &window_id, &caption);
  ++r->pushes;
  if (r->armed) {
    r->armed = FALSE;
    if (printf("pushed\n") < 0 || fflush(stdout) != 0) {
      r->status = 1;
      gtk_main_quit();
    }
  }
  guint handle = handle_of(r, window_id, internal_id);
  g_string_printf(r->next,
                  "确认热键:Ctrl+Shift,120\n当前鼠标位置:  X:%d   Y:%d\n当前鼠标指定:%s\n"
                  "其句柄为:%u\n是否为窗口:%s",
                  x, y, caption, handle, handle != 0 ? "True" : "False");
  if (g_string_equal(r->next, r->text)) return;
  GString* shown = r->text;
  r->text = r->next;
  r->next = shown;
  if (r->layout) pango_layout_set_text(r->layout, r->text->str, (int)r->text->len);
  gtk_widget_queue_draw(r->panel);
}

static void on_method_call(GDBusConnection* bus, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* args,
                           GDBusMethodInvocation* invocation, gpointer data) {
  (void)bus;
  (void)sender;
  (void)path;
  (void)interface;
  if (strcmp(method, "Pointer") == 0) on_pointer(data, args);
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  struct receiver* r = data;
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  int width = gtk_widget_get_allocated_width(widget);
  int height = gtk_widget_get_allocated_height(widget);
  gtk_render_background(style, cr, 0, 0, width, height);
  gtk_render_frame(style, cr, 0, 0, width, height);
  if (r->text->len == 0) return TRUE;
  if (!r->layout) r->layout = gtk_widget_create_pango_layout(widget, r->text->str);
  ++r->draws;
  GtkBorder border = {0};
  gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
  gtk_render_layout(style, cr, border.left + 1, border.top + 1, r->layout);
  return TRUE;
}

static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget;
  (void)event;
  struct receiver* r = data;
  if (!r->mapped) {
    r->mapped = TRUE;
    say_ready(r);
  }
  return FALSE;
}

static void on_name_acquired(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus;
  (void)name;
  struct receiver* r = data;
  r->owned = TRUE;
  say_ready(r);
}

/* Also called when the name could not be had at all. */
static void on_name_lost(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus;
  struct receiver* r = data;
  fprintf(stderr, "bare_receiver: %s %s on the session bus\n", r->owned ? "lost" : "could not own",
          name);
  r->status = 1;
  gtk_main_quit();
}

static gboolean on_stdin(gint fd, GIOCondition condition, gpointer data) {
  (void)condition;
  struct receiver* r = data;
  char buffer[256];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    if (memchr(buffer, '\n', (size_t)n)) r->armed = TRUE;
    return G_SOURCE_CONTINUE;
  }
  if (n < 0) {
    perror("bare_receiver: standard input");
    r->status = 1;
  }
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static GtkWidget* make_window(struct receiver* r) {
  GtkCssProvider* css = gtk_css_provider_new();
  GError* error = NULL;
  if (!gtk_css_provider_load_from_data(css, kCss, -1, &error)) {
    fprintf(stderr, "bare_receiver: the style: %s\n", error->message);
    g_error_free(error);
    g_object_unref(css);
    return NULL;
  }
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare receiver");
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, kWindowWidth, kWindowHeight);
  gtk_container_add(GTK_CONTAINER(window), fixed);
  r->panel = gtk_drawing_area_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(r->panel), "picture-box");
  gtk_widget_set_size_request(r->panel, kPanelWidth, kPanelHeight);
  gtk_fixed_put(GTK_FIXED(fixed), r->panel, kPanelX, kPanelY);
  g_signal_connect(r->panel, "draw", G_CALLBACK(on_draw), r);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), r);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  return window;
}

int main(int argc, char** argv) {
  if (argc != 2 || !g_dbus_is_name(argv[1]) || g_dbus_is_unique_name(argv[1])) {
    fprintf(stderr, "usage: bare_receiver WELL.KNOWN.NAME\n");
    return 2;
  }
  /* The program's window is an X11 one, on Xwayland under Wayland: so is this one. */
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "bare_receiver: cannot open the X display\n");
    return 1;
  }
  struct receiver r = {0};
  r.text = g_string_new(NULL);
  r.next = g_string_new(NULL);
  r.handles = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
  r.next_handle = kFirstOwnHandle;

  GError* error = NULL;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) {
    fprintf(stderr, "bare_receiver: the session bus: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  static const GDBusInterfaceVTable vtable = {on_method_call, NULL, NULL, {0}};
  guint object = g_dbus_connection_register_object(
      bus, "/org/hovlark/Probe", (GDBusInterfaceInfo*)&org_hovlark_probe_interface, &vtable, &r,
      NULL, &error);
  if (object == 0) {
    fprintf(stderr, "bare_receiver: /org/hovlark/Probe: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  GtkWidget* window = make_window(&r);
  if (!window) return 1;
  if (g_unix_fd_add(STDIN_FILENO, G_IO_IN | G_IO_HUP | G_IO_ERR, on_stdin, &r) == 0) {
    fprintf(stderr, "bare_receiver: cannot watch standard input\n");
    return 1;
  }
  /* The object is served before the name is taken: the first call may come at once. */
  guint owner = g_bus_own_name_on_connection(bus, argv[1], G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                             on_name_acquired, on_name_lost, &r, NULL);
  gtk_widget_show_all(window);
  gtk_main();
  if (printf("pushes %lu draws %lu\n", r.pushes, r.draws) < 0 || fflush(stdout) != 0) r.status = 1;

  g_bus_unown_name(owner);
  if (!g_dbus_connection_unregister_object(bus, object)) r.status = 1;
  g_object_unref(bus);
  g_clear_object(&r.layout);
  g_hash_table_destroy(r.handles);
  g_string_free(r.text, TRUE);
  g_string_free(r.next, TRUE);
  return r.status;
}
