// The start-up and memory baseline of the native program: the same window written as a plain GTK 3
// program. The same widgets at the same places (at 96 DPI), the same font families and sizes, the
// key box's tool tip and five lines of Chinese text drawn in the panel, as Hovlark shows them
// after a confirmation; no logic, no X11 code, no accessibility names of its own.
#include <gtk/gtk.h>

#include <utility>

namespace {

// Added for the whole screen at application priority. `.control` strips default minimum sizes,
// padding and margins so each widget keeps exactly the size Place requests. `.large` overrides the
// base font for the two big buttons. The @-names are colors from the current theme.
constexpr const char* kCss = R"css(
window, window * {
  font-family: "宋体", "SimSun", "AR PL UMing CN", "Noto Serif CJK SC", "WenQuanYi Micro Hei",
    "Noto Sans CJK SC", sans-serif;
  font-size: 9pt;
}
.large, .large * {
  font-family: "隶书", "LiSu", "AR PL UKai CN", "AR PL UMing CN", "WenQuanYi Micro Hei",
    "Noto Sans CJK SC", sans-serif;
  font-size: 24pt;
}
.control { min-height: 0; min-width: 0; padding: 0; margin: 0; }
button.control { border-width: 1px; }
entry.control { padding: 0 2px; border-width: 1px; }
checkbutton.control check { margin: 0 3px 0 0; min-height: 13px; min-width: 13px; }
frame.control > label { padding: 0 2px; }
frame.control > border { border-radius: 0; }
.panel { border: 1px solid @borders; background-color: @theme_bg_color; }
label.highlight { color: @theme_selected_bg_color; }
)css";

// Fixed text drawn by DrawPanel, where Pango splits it into lines at each '\n'. Nothing ever
// changes it.
constexpr const char* kReport =
    "确认热键:Ctrl+Shift,120\n当前鼠标位置:  X:30   Y:55\n当前鼠标指定:悬停测试窗口\n"
    "其句柄为:12582913\n是否为窗口:True";

// The "control" class makes the CSS size rules apply. A width of 0, as for the key label, skips
// the size request so the widget keeps its natural size and `height` is ignored. The position is
// absolute inside the GtkFixed.
GtkWidget* Place(GtkWidget* fixed, GtkWidget* widget, int x, int y, int width, int height) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), "control");
  if (width > 0) {
    gtk_widget_set_size_request(widget, width, height);
  }
  gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
  return widget;
}

GtkWidget* Frame(const char* caption) {
  GtkWidget* frame = gtk_frame_new(caption);
  // Caption at the left (0.0), centered vertically on the frame's top edge (0.5).
  gtk_frame_set_label_align(GTK_FRAME(frame), 0.0f, 0.5f);
  return frame;
}

// Draws the theme background and border from the widget's style context, where `.panel` supplies
// the 1 px border. The text goes 2 px inside that border. The layout is created on each draw and
// released afterwards. Returning TRUE stops further draw handlers.
gboolean DrawPanel(GtkWidget* widget, cairo_t* cr, gpointer /*data*/) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  gtk_render_background(style, cr, 0, 0, width, height);
  gtk_render_frame(style, cr, 0, 0, width, height);
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, kReport);
  gtk_render_layout(style, cr, 2, 2, layout);
  g_object_unref(layout);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Same window in GTK");
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen keeps its own reference to the provider, so only the local one is dropped here.
  g_object_unref(css);

  GtkWidget* fixed = gtk_fixed_new();
  // The window cannot be resized, so this size fixes its client area.
  gtk_widget_set_size_request(fixed, 351, 207);
  gtk_container_add(GTK_CONTAINER(window), fixed);

  // Frames first: they are drawn behind the controls they hold.
  Place(fixed, Frame("“确认”热键"), 0, 0, 345, 41);
  Place(fixed, Frame("状态"), 0, 48, 345, 89);
  Place(fixed, Frame("如果句柄已经获得，根据句柄信息，您可以使其"), 0, 144, 345, 57);
  Place(fixed, gtk_check_button_new_with_label("Ctrl"), 8, 16, 47, 17);
  Place(fixed, gtk_check_button_new_with_label("Alt"), 56, 16, 47, 17);
  Place(fixed, gtk_check_button_new_with_label("Shift"), 96, 16, 50, 17);
  Place(fixed, gtk_label_new("主键(ASCII):"), 152, 19, 0, 0);
  GtkWidget* key = gtk_entry_new();
  // Keeps the entry's character-based width small, so the 41 px request from Place can hold.
  gtk_entry_set_width_chars(GTK_ENTRY(key), 1);
  gtk_widget_set_tooltip_text(key, "当本文本框焦点存在的时候，这个值会被按照用户按键自动填写");
  Place(fixed, key, 232, 15, 41, 18);
  Place(fixed, gtk_button_new_with_label("确定"), 272, 16, 41, 17);
  GtkWidget* help = gtk_label_new("帮助");
  gtk_label_set_line_wrap(GTK_LABEL(help), TRUE);
  // Breaking between characters lets the two-character label stack within its 17 px width and 25
  // px height.
  gtk_label_set_line_wrap_mode(GTK_LABEL(help), PANGO_WRAP_CHAR);
  gtk_style_context_add_class(gtk_widget_get_style_context(help), "highlight");
  Place(fixed, help, 320, 12, 17, 25);
  GtkWidget* panel = gtk_drawing_area_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(panel), "panel");
  g_signal_connect(panel, "draw", G_CALLBACK(DrawPanel), nullptr);
  Place(fixed, panel, 8, 61, 329, 73);
  // Both buttons share a row at y 160 and a size of 81×33; only the caption and x differ.
  for (const auto& [caption, x] : {std::pair{"置顶", 80}, std::pair{"取消", 184}}) {
    GtkWidget* button = gtk_button_new_with_label(caption);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "large");
    Place(fixed, button, x, 160, 81, 33);
  }

  // Closing the window ends gtk_main, and main then returns 0.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Widgets are created hidden, so the whole tree is shown at once.
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
