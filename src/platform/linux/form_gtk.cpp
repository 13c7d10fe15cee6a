#include "platform/linux/form_gtk.h"

#include <X11/Xresource.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/linux/controls_gtk.h"
#include "platform/linux/desktop.h"
#include "platform/linux/frame_extents.h"
#include "platform/linux/key_box_gtk.h"
#include "platform/linux/message_box_gtk.h"
#include "platform/linux/text_gtk.h"
#include "platform/linux/window_procs.h"
#include "platform/linux/x11.h"
#include "platform/user32.h"

namespace forms {
namespace {

// The layout was drawn for a 9-point face whose Chinese characters are 12 pixels wide and
// Latin ones 6 at 96 DPI: SimSun, or the nearest face fontconfig finds.
constexpr Font kDefaultFont = {u"宋体", 9, kCharsetGb2312, kWeightNormal};

constexpr std::uint32_t kWmClose = 0x0010;
constexpr std::uint32_t kWmTimer = 0x0113;
constexpr platform::WParam kTimerId = 1;
constexpr int kDefaultDpi = 96;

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

// The screen's resolution in dots per inch: the toolkit's (Xft/DPI), else the X resource
// Xft.dpi, else 96.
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

// Centred on the primary screen with the window manager's frame, as Windows centres a window
// with its title bar and borders. The toolkit would centre the client area alone.
void Centre(GtkWindow* window, int clientWidth, int clientHeight) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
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
  const platform::x11::FrameExtents frame = platform::x11::RequestFrameExtents(
      GDK_DISPLAY_XDISPLAY(display), gdk_x11_window_get_xid(gdkWindow));
  // The frame is measured in the screen's pixels, the rest in the toolkit's scaled ones.
  const int scale = std::max(gdk_window_get_scale_factor(gdkWindow), 1);
  const int width = clientWidth + (frame.left + frame.right) / scale;
  const int height = clientHeight + (frame.top + frame.bottom) / scale;
  // With the default gravity the place is that of the frame's top-left corner.
  gtk_window_move(window, screen.x + (screen.width - width) / 2,
                  screen.y + (screen.height - height) / 2);
}

// --- The window procedure: the messages a form handles itself. Delivered through the
// window's procedure slot, so that a procedure installed in front of it sees them too.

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

// --- Signals

gboolean OnTimer(gpointer data) {
  auto* impl = static_cast<Form::Impl*>(data);
  // A tick is one sample: it needs each answer of the server once.
  platform::x11::KeepAnswers();
  platform::x11::DeliverMessage(impl->handle, kWmTimer, kTimerId, 0);
  platform::x11::ForgetAnswers();
  return G_SOURCE_CONTINUE;
}

gboolean OnDeleteEvent(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer data) {
  auto* impl = static_cast<Form::Impl*>(data);
  platform::x11::DeliverMessage(impl->handle, kWmClose, 0, 0);
  return TRUE;  // the form destroys the window itself unless Unload cancels
}

// Alt+F4 closes the window from any control, and Alt+Space opens the window menu, as on
// Windows, also under a window manager that does not bind them itself.
gboolean OnWindowKeyPress(GtkWidget* window, GdkEventKey* event, gpointer data) {
  if (!(event->state & GDK_MOD1_MASK)) {
    return FALSE;
  }
  if (event->keyval == GDK_KEY_F4) {
    platform::x11::DeliverMessage(static_cast<Form::Impl*>(data)->handle, kWmClose, 0, 0);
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
  platform::x11::DetachWindowProc(impl->handle);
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

}  // namespace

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

Form::Form(FormEvents& events, const FormSpec& spec, std::span<const ControlSpec> controls)
    : impl_(std::make_unique<Impl>(events, spec, controls)) {
  Impl& f = *impl_;
  f.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  f.dpi = ScreenDpi(gtk_widget_get_screen(f.window));
  gtk_window_set_title(GTK_WINDOW(f.window), gtk::Utf8(spec.caption).c_str());
  gtk_window_set_resizable(GTK_WINDOW(f.window), FALSE);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, f.Px(spec.clientWidth), f.Px(spec.clientHeight));
  gtk_container_add(GTK_CONTAINER(f.window), fixed);

  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlSpec& c = controls[i];
    GtkWidget* widget = nullptr;
    if (c.kind == ControlKind::PictureBox) {
      widget = f.AddPicture(static_cast<int>(i)).widget();
    } else {
      widget = gtk::CreateControl(c);
    }
    f.widgets.push_back(widget);

    // Places as on Windows: a frame's, plus the control's own within it, each rounded.
    int x = f.Px(c.left);
    int y = f.Px(c.top);
    if (c.container != kOnForm) {
      const ControlSpec& frame = controls[static_cast<std::size_t>(c.container)];
      x += f.Px(frame.left);
      y += f.Px(frame.top);
    }
    GtkWidget* placed = widget;
    if (c.kind == ControlKind::Label) {
      placed = gtk_event_box_new();
      gtk_event_box_set_visible_window(GTK_EVENT_BOX(placed), FALSE);
      gtk_container_add(GTK_CONTAINER(placed), widget);
      g_signal_connect(placed, "button-release-event", G_CALLBACK(OnLabelRelease), &f);
    }
    if (!c.autoSize) {
      gtk_widget_set_size_request(widget, f.Px(c.width), f.Px(c.height));
    }
    gtk_fixed_put(GTK_FIXED(fixed), placed, x, y);

    AtkObject* accessible = gtk_widget_get_accessible(widget);
    atk_object_set_accessible_id(accessible, c.name);
    switch (c.kind) {
      case ControlKind::CheckBox:
      case ControlKind::CommandButton:
        g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), &f);
        break;
      case ControlKind::TextBox: gtk::AttachKeyBox(widget, events, static_cast<int>(i)); break;
      default: break;
    }
    if (!TakesFocus(c.kind)) {
      gtk_widget_set_can_focus(widget, FALSE);
    }
  }
  // A text box is named by the label just before it in the layout, as a screen reader would
  // find it on Windows.
  for (std::size_t i = 1; i < controls.size(); ++i) {
    if (controls[i].kind == ControlKind::TextBox && controls[i - 1].kind == ControlKind::Label) {
      atk_object_set_name(gtk_widget_get_accessible(f.widgets[i]),
                          gtk::Utf8(controls[i - 1].caption).c_str());
    }
  }

  // Tab and Shift+Tab follow the tab indices.
  GList* chain = nullptr;
  for (int i : TabOrder(controls)) {
    chain = g_list_append(chain, f.widgets[static_cast<std::size_t>(i)]);
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // Still the way to give a container an order of its own in GTK 3.
  gtk_container_set_focus_chain(GTK_CONTAINER(fixed), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(chain);

  gtk::StyleForm(f.window, controls, f.widgets, kDefaultFont);
  // The controls are shown now, the window only by Show; hidden widgets measure nothing.
  gtk_widget_show_all(fixed);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!controls[i].autoSize) {
      gtk::FitToRectangle(f.widgets[i], f.Px(controls[i].width), f.Px(controls[i].height));
    }
  }

  g_signal_connect(f.window, "delete-event", G_CALLBACK(OnDeleteEvent), &f);
  g_signal_connect(f.window, "key-press-event", G_CALLBACK(OnWindowKeyPress), &f);
  g_signal_connect(f.window, "destroy", G_CALLBACK(OnDestroy), &f);

  // The handle exists once the window is realized; the window manager sees the settings
  // below before the window is first shown.
  gtk_widget_realize(f.window);
  GdkWindow* gdkWindow = gtk_widget_get_window(f.window);
  gdk_window_set_functions(gdkWindow, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(
      gdkWindow, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
  f.handle = static_cast<WindowHandle>(gdk_x11_window_get_xid(gdkWindow));
  Forms().push_back(&f);
  platform::x11::AttachWindowProc(f.handle, &FormWndProc);
}

Form::~Form() {
  if (impl_->window) {
    gtk_widget_destroy(impl_->window);
  }
}

void Form::Show() {
  Impl& f = *impl_;
  if (!f.loaded) {
    f.loaded = true;
    f.Raise([&f] { f.events.Form_Load(); });
  }
  Centre(GTK_WINDOW(f.window), f.Px(f.spec.clientWidth), f.Px(f.spec.clientHeight));
  gtk_widget_show_all(f.window);
  if (const int first = FirstFocus(f.controls); first >= 0) {
    gtk_widget_grab_focus(f.widgets[static_cast<std::size_t>(first)]);
  }
  gtk_window_present(GTK_WINDOW(f.window));
}

WindowHandle Form::hWnd() const {
  return impl_->handle;
}

// The controls are drawn inside the form's one X window; they have no windows of their own.
WindowHandle Form::ControlHandle(int /*control*/) const {
  return impl_->handle;
}

std::u16string Form::Text(int control) const {
  GtkWidget* widget = impl_->widgets[static_cast<std::size_t>(control)];
  if (const gtk::PictureBox* picture = impl_->Picture(control)) {
    return picture->Text();
  }
  if (GTK_IS_ENTRY(widget)) {
    return gtk::Utf16(gtk_entry_get_text(GTK_ENTRY(widget)));
  }
  if (GTK_IS_LABEL(widget)) {
    return gtk::Utf16(gtk_label_get_text(GTK_LABEL(widget)));
  }
  if (GTK_IS_FRAME(widget)) {
    const char* label = gtk_frame_get_label(GTK_FRAME(widget));
    return gtk::Utf16(label ? label : "");
  }
  if (GTK_IS_BUTTON(widget)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget));
    return gtk::Utf16(label ? label : "");
  }
  return {};
}

void Form::SetText(int control, std::u16string_view text) {
  GtkWidget* widget = impl_->widgets[static_cast<std::size_t>(control)];
  const std::string utf8 = gtk::Utf8(text);
  if (GTK_IS_ENTRY(widget)) {
    gtk_entry_set_text(GTK_ENTRY(widget), utf8.c_str());
    // The caret after the text, as a Windows edit box leaves it when its text is set.
    gtk_editable_set_position(GTK_EDITABLE(widget), -1);
  } else if (GTK_IS_LABEL(widget)) {
    gtk_label_set_text(GTK_LABEL(widget), utf8.c_str());
  } else if (GTK_IS_FRAME(widget)) {
    gtk_frame_set_label(GTK_FRAME(widget), utf8.c_str());
  } else if (GTK_IS_BUTTON(widget)) {
    gtk_button_set_label(GTK_BUTTON(widget), utf8.c_str());
  }
}

int Form::Value(int control) const {
  GtkWidget* widget = impl_->widgets[static_cast<std::size_t>(control)];
  if (!GTK_IS_TOGGLE_BUTTON(widget)) {
    return 0;
  }
  if (gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(widget))) {
    return 2;
  }
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) ? 1 : 0;
}

void Form::SetValue(int control, int value) {
  GtkWidget* widget = impl_->widgets[static_cast<std::size_t>(control)];
  if (!GTK_IS_TOGGLE_BUTTON(widget)) {
    return;
  }
  GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(widget);
  // Setting the value is not a click: the click handler stays out of it.
  g_signal_handlers_block_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                  reinterpret_cast<gpointer>(&OnClicked), nullptr);
  gtk_toggle_button_set_inconsistent(toggle, value == 2);
  gtk_toggle_button_set_active(toggle, value == 1);
  g_signal_handlers_unblock_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                    reinterpret_cast<gpointer>(&OnClicked), nullptr);
}

void Form::Cls(int control) {
  impl_->Cls(control);
}

void Form::Print(int control, std::u16string_view text) {
  impl_->Print(control, text);
}

Bool16 Form::TimerEnabled() const {
  return impl_->timer != 0 ? platform::kTrue : platform::kFalse;
}

void Form::SetTimerEnabled(Bool16 enabled) {
  // The timer exists only while sampling is on: no wake-ups while the program waits.
  if (enabled != platform::kFalse && impl_->timer == 0) {
    impl_->timer =
        g_timeout_add(static_cast<guint>(impl_->spec.timerInterval), OnTimer, impl_.get());
  } else if (enabled == platform::kFalse) {
    impl_->StopTimer();
  }
  platform::CurrentDesktop().samplingSwitched(impl_->timer != 0);
}

int Form::TimerInterval() const {
  return impl_->spec.timerInterval;
}

int Form::MsgBox(std::u16string_view prompt, int style, std::u16string_view title) {
  // The panel is up to date while the box waits.
  impl_->PublishPictures();
  return gtk::ShowMessageBox(GTK_WINDOW(impl_->window), prompt, style, title);
}

}  // namespace forms
