// The toolkit's interface to the form: showing it, its controls' texts and values, the
// picture box, the timer and the message box.
#include "platform/linux/gtk/form_gtk.h"

#include <memory>

#include "platform/linux/desktop.h"
#include "platform/linux/gtk/message_box_gtk.h"
#include "platform/linux/gtk/text_gtk.h"

namespace forms {

Form::Form(FormEvents& events, const FormSpec& spec, std::span<const ControlSpec> controls)
    : impl_(std::make_unique<Impl>(events, spec, controls)) {
  impl_->Create();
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
  f.Centre();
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
                                  reinterpret_cast<gpointer>(&gtk::OnClicked), nullptr);
  gtk_toggle_button_set_inconsistent(toggle, value == 2);
  gtk_toggle_button_set_active(toggle, value == 1);
  g_signal_handlers_unblock_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                    reinterpret_cast<gpointer>(&gtk::OnClicked), nullptr);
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
        g_timeout_add(static_cast<guint>(impl_->spec.timerInterval), gtk::OnTimer, impl_.get());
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
