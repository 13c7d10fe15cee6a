#include "platform/linux/gtk/controls_gtk.h"

#include <algorithm>
#include <string>

#include "platform/linux/gtk/text_gtk.h"

namespace forms::gtk {
namespace {

// The layout's faces are Windows fonts that a Linux desktop rarely has; fontconfig takes the
// first of these it finds: a Song (Ming) face for SimSun, a brush-drawn Kai face as the
// nearest free relative of the clerical LiSu, and a Hei face for anything CJK that is left.
struct FaceSubstitute {
  std::u16string_view face;
  const char* families;
};
constexpr FaceSubstitute kSubstitutes[] = {
    {u"宋体", "\"SimSun\", \"AR PL UMing CN\", \"Noto Serif CJK SC\""},
    {u"隶书", "\"LiSu\", \"AR PL UKai CN\", \"AR PL UMing CN\""},
};
constexpr const char* kCjkFallback = "\"WenQuanYi Micro Hei\", \"Noto Sans CJK SC\", sans-serif";

std::string FontCss(const Font& font) {
  std::string families = "\"";
  families += Utf8(font.face);
  families += "\"";
  for (const FaceSubstitute& s : kSubstitutes) {
    if (s.face == font.face) {
      families += ", ";
      families += s.families;
    }
  }
  families += ", ";
  families += kCjkFallback;
  // Points, which the toolkit turns into pixels at the screen's resolution, as Windows does.
  return "font-family: " + families + "; font-size: " + std::to_string(font.points) +
         "pt; font-weight: " + std::to_string(font.weight) + ";";
}

// The form's controls take exactly their layout rectangles; the theme's paddings and minimum
// sizes, made for touch-sized widgets, would otherwise grow them.
constexpr const char* kSizeCss = R"css(
.hovlark-form .control { min-height: 0; min-width: 0; padding: 0; margin: 0; }
.hovlark-form button.control { border-width: 1px; }
.hovlark-form entry.control { padding: 0 2px; border-width: 1px; }
.hovlark-form checkbutton.control check { margin: 0 3px 0 0; min-height: 13px; min-width: 13px; }
.hovlark-form frame.control > label { padding: 0 2px; }
.hovlark-form frame.control > border { border-radius: 0; }
.hovlark-form .picture-box { border: 1px solid @borders; background-color: @theme_bg_color; }
.hovlark-form label.highlight { color: @theme_selected_bg_color; }
)css";

// Ticking a box draws the theme's check mark, an SVG image, and the first SVG loads librsvg and
// libxml2: some 7 MB resident, more than all the rest the window needs after start. The icon
// theme that GTK 3 depends on ships the same mark as a symbolic PNG, which GTK reads and
// recolours itself. Only at the scale it was drawn for: scaled up, the theme's SVG stays sharp.
std::string CheckMarkCss(int scale) {
  if (scale != 1) {
    return {};
  }
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) {
    gchar* path = g_build_filename(*dir, "icons", "Adwaita", "16x16", "actions",
                                   "object-select-symbolic.symbolic.png", nullptr);
    gchar* uri = g_file_test(path, G_FILE_TEST_IS_REGULAR)
                     ? g_filename_to_uri(path, nullptr, nullptr)
                     : nullptr;
    std::string css;
    if (uri) {
      css =
          ".hovlark-form checkbutton.control check:checked { -gtk-icon-source: "
          "-gtk-recolor(url(\"" +
          std::string(uri) + "\")); }\n";
    }
    g_free(uri);
    g_free(path);
    if (!css.empty()) {
      return css;
    }
  }
  return {};
}

// Whether `controls[control]` is the first control in the table with its font.
bool FirstOfItsFont(std::span<const ControlSpec> controls, std::size_t control) {
  for (std::size_t i = 0; i < control; ++i) {
    if (controls[i].font == controls[control].font) {
      return false;
    }
  }
  return true;
}

// The number of the style class of the font of `controls[control]`, the fonts numbered as they
// first appear in the table; -1 for a control in the default font.
int FontClass(std::span<const ControlSpec> controls, std::size_t control) {
  const Font* font = controls[control].font;
  if (font == nullptr) {
    return -1;
  }
  int n = 0;
  for (std::size_t i = 0; controls[i].font != font; ++i) {
    if (controls[i].font != nullptr && FirstOfItsFont(controls, i)) {
      ++n;
    }
  }
  return n;
}

// The caption of a control: the control itself for a label, its label for a button or a
// check box.
GtkWidget* CaptionOf(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) {
    return widget;
  }
  if (GTK_IS_BUTTON(widget)) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    return child && GTK_IS_LABEL(child) ? child : nullptr;
  }
  return nullptr;
}

}  // namespace

void FitToRectangle(GtkWidget* widget, int width, int height) {
  GtkRequisition minimum = {};
  gtk_widget_get_preferred_size(widget, &minimum, nullptr);
  const int excessWidth = std::max(minimum.width - width, 0);
  const int excessHeight = std::max(minimum.height - height, 0);
  GtkWidget* caption = CaptionOf(widget);
  if ((excessWidth == 0 && excessHeight == 0) || !caption) {
    return;
  }
  // Negative margins let the caption overhang its control by the excess, which the control
  // then clips: a check box's caption on the right, others evenly on both sides.
  const bool clipRight = GTK_IS_CHECK_BUTTON(widget);
  const int left = clipRight ? 0 : excessWidth / 2;
  const int right = excessWidth - left;
  const int top = excessHeight / 2;
  const int bottom = excessHeight - top;
  const std::string css = "* { margin: " + std::to_string(-top) + "px " + std::to_string(-right) +
                          "px " + std::to_string(-bottom) + "px " + std::to_string(-left) + "px; }";
  GtkCssProvider* provider = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr)) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(caption),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  g_object_unref(provider);
}

GtkWidget* CreateControl(const ControlSpec& spec) {
  const std::string caption = spec.caption ? Utf8(spec.caption) : std::string();
  GtkWidget* widget = nullptr;
  switch (spec.kind) {
    case ControlKind::Frame:
      widget = gtk_frame_new(caption.empty() ? nullptr : caption.c_str());
      gtk_frame_set_label_align(GTK_FRAME(widget), 0.0f, 0.5f);
      break;
    case ControlKind::CheckBox: widget = gtk_check_button_new_with_label(caption.c_str()); break;
    case ControlKind::CommandButton: widget = gtk_button_new_with_label(caption.c_str()); break;
    case ControlKind::Label: {
      widget = gtk_label_new(caption.c_str());
      GtkLabel* label = GTK_LABEL(widget);
      gtk_label_set_xalign(label, 0.0f);
      gtk_label_set_yalign(label, 0.0f);
      if (!spec.autoSize) {
        // A caption wider than its label wraps inside it, character by character.
        gtk_label_set_line_wrap(label, TRUE);
        gtk_label_set_line_wrap_mode(label, PANGO_WRAP_CHAR);
      }
      if (spec.foreSysColor == kSysColorHighlight) {
        gtk_style_context_add_class(gtk_widget_get_style_context(widget), "highlight");
      }
      break;
    }
    case ControlKind::TextBox:
      widget = gtk_entry_new();
      // The narrowest the theme allows; the layout sets the real width.
      gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
      gtk_entry_set_text(GTK_ENTRY(widget), caption.c_str());
      break;
    case ControlKind::PictureBox: return nullptr;  // the form makes its own
  }
  if (spec.toolTip) {
    const std::string tip = Utf8(spec.toolTip);
    gtk_widget_set_tooltip_text(widget, tip.c_str());
    atk_object_set_description(gtk_widget_get_accessible(widget), tip.c_str());
  }
  return widget;
}

void StyleForm(GtkWidget* window, std::span<const ControlSpec> controls, const Font& defaultFont) {
  std::string css = kSizeCss;
  css += CheckMarkCss(gtk_widget_get_scale_factor(window));
  css += ".hovlark-form, .hovlark-form * { " + FontCss(defaultFont) + " }\n";
  for (std::size_t i = 0; i < controls.size(); ++i) {
    // A class a font, written for the first control that has it.
    if (controls[i].font != nullptr && FirstOfItsFont(controls, i)) {
      const std::string n = std::to_string(FontClass(controls, i));
      css += ".hovlark-form .font-" + n + ", .hovlark-form .font-" + n + " * { " +
             FontCss(*controls[i].font) + " }\n";
    }
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(window), "hovlark-form");

  GtkCssProvider* provider = gtk_css_provider_new();
  GError* error = nullptr;
  if (!gtk_css_provider_load_from_data(provider, css.c_str(), -1, &error)) {
    // Our own style sheet: a mistake in it is a bug, shown where the developer sees it.
    g_warning("style sheet: %s", error ? error->message : "not loaded");
    g_clear_error(&error);
  }
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window),
                                            GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void StyleControl(GtkWidget* widget, std::span<const ControlSpec> controls, std::size_t control) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  gtk_style_context_add_class(style, "control");
  if (const int n = FontClass(controls, control); n >= 0) {
    gtk_style_context_add_class(style, ("font-" + std::to_string(n)).c_str());
  }
}

}  // namespace forms::gtk
