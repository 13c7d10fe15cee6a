// Creating the form: its window, every control with its name for screen readers and its
// signals, the tab order, and the realized window that the handle names.
// The form's declarations before X11's headers, which define KeyPress as a macro.
// clang-format off
#include "platform/linux/gtk/form_gtk.h"
// clang-format on

#include <gdk/gdkx.h>

#include "platform/linux/gtk/controls_gtk.h"
#include "platform/linux/gtk/key_box_gtk.h"
#include "platform/linux/gtk/text_gtk.h"

namespace forms {

void Form::Impl::Create() {
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  dpi = gtk::ScreenDpi(gtk_widget_get_screen(window));
  gtk_window_set_title(GTK_WINDOW(window), gtk::Utf8(spec.caption).c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk::StyleForm(window, controls, gtk::kDefaultFont);
  // Realized first: the window manager is asked about the window's frame at once and answers
  // while the controls are made.
  Realize();

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, Px(spec.clientWidth), Px(spec.clientHeight));
  gtk_container_add(GTK_CONTAINER(window), fixed);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    AddControl(fixed, static_cast<int>(i));
  }
  NameTextBoxes();
  OrderForTab(fixed);
  Fit(fixed);

  g_signal_connect(window, "delete-event", G_CALLBACK(gtk::OnDeleteEvent), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(gtk::OnWindowKeyPress), this);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk::OnDestroy), this);
  Bind();
}

void Form::Impl::AddControl(GtkWidget* fixed, int control) {
  const ControlSpec& c = controls[static_cast<std::size_t>(control)];
  GtkWidget* widget =
      c.kind == ControlKind::PictureBox ? AddPicture(control).widget() : gtk::CreateControl(c);
  widgets.push_back(widget);
  gtk::StyleControl(widget, controls, static_cast<std::size_t>(control));

  GtkWidget* placed = widget;
  if (c.kind == ControlKind::Label) {
    // Labels are clicked through an event box around them.
    placed = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(placed), FALSE);
    gtk_container_add(GTK_CONTAINER(placed), widget);
    g_signal_connect(placed, "button-release-event", G_CALLBACK(gtk::OnLabelRelease), this);
  }
  Put(fixed, placed, control);

  AtkObject* accessible = gtk_widget_get_accessible(widget);
  atk_object_set_accessible_id(accessible, c.name);
  switch (c.kind) {
    case ControlKind::CheckBox:
    case ControlKind::CommandButton:
      g_signal_connect(widget, "clicked", G_CALLBACK(gtk::OnClicked), this);
      break;
    case ControlKind::TextBox: gtk::AttachKeyBox(widget, events, control); break;
    default: break;
  }
  if (!TakesFocus(c.kind)) {
    gtk_widget_set_can_focus(widget, FALSE);
  }
}

// A text box is named by the label just before it in the layout, as a screen reader would find
// it on Windows.
void Form::Impl::NameTextBoxes() {
  for (std::size_t i = 1; i < controls.size(); ++i) {
    if (controls[i].kind == ControlKind::TextBox && controls[i - 1].kind == ControlKind::Label) {
      atk_object_set_name(gtk_widget_get_accessible(widgets[i]),
                          gtk::Utf8(controls[i - 1].caption).c_str());
    }
  }
}

// Tab and Shift+Tab follow the tab indices.
void Form::Impl::OrderForTab(GtkWidget* fixed) {
  GList* chain = nullptr;
  for (int i : TabOrder(controls)) {
    chain = g_list_append(chain, widgets[static_cast<std::size_t>(i)]);
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // Still the way to give a container an order of its own in GTK 3.
  gtk_container_set_focus_chain(GTK_CONTAINER(fixed), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(chain);
}

// The handle exists once the window is realized; the window manager sees the settings below
// before it is asked about the frame and before the window is first shown.
void Form::Impl::Realize() {
  gtk_widget_realize(window);
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  gdk_window_set_functions(gdkWindow, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(
      gdkWindow, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
  handle = static_cast<WindowHandle>(gdk_x11_window_get_xid(gdkWindow));
  frameRequest = platform::x11::FrameExtentsRequest(gdkWindow);
}

}  // namespace forms
