#include "platform/linux/gtk/message_box_gtk.h"

#include <memory>
#include <string>

#include "platform/forms.h"
#include "platform/linux/gtk/text_gtk.h"

namespace forms::gtk {
namespace {

constexpr int kIdOk = 1;
constexpr int kIconMask = 0xF0;

const char* IconName(int style) {
  switch (style & kIconMask) {
    case kMbIconInformation: return "dialog-information";
    case kMbIconExclamation: return "dialog-warning";
    default: return nullptr;
  }
}

struct Soon {
  std::u16string prompt;
  int style;
  std::u16string title;
};

// The program's main window: the one shown top-level window that belongs to no other.
GtkWindow* MainWindow() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* main = nullptr;
  for (GList* w = windows; w != nullptr && main == nullptr; w = w->next) {
    GtkWindow* window = GTK_WINDOW(w->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
        gtk_widget_get_visible(GTK_WIDGET(window)) &&
        gtk_window_get_transient_for(window) == nullptr) {
      main = window;
    }
  }
  g_list_free(windows);
  return main;
}

}  // namespace

void ShowMessageBoxSoon(std::u16string_view prompt, int style, std::u16string_view title) {
  g_idle_add(
      [](gpointer data) -> gboolean {
        const std::unique_ptr<Soon> soon(static_cast<Soon*>(data));
        ShowMessageBox(MainWindow(), soon->prompt, soon->style, soon->title);
        return G_SOURCE_REMOVE;
      },
      new Soon{std::u16string(prompt), style, std::u16string(title)});
}

int ShowMessageBox(GtkWindow* owner, std::u16string_view prompt, int style,
                   std::u16string_view title) {
  GtkWidget* dialog = gtk_message_dialog_new(
      owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", Utf8Lines(prompt).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), Utf8(title).c_str());
  // The program's own language, whatever the desktop's: Windows labels it so for the locale
  // the program starts in.
  gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  if (const char* icon = IconName(style)) {
    GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
    atk_object_set_name(gtk_widget_get_accessible(image), icon);
    // The one way GTK 3 has to put an icon beside the text of a message dialog.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(image);
  }
  // Held across the run: closing the owner destroys the box with it, and the box must still
  // be there to be destroyed when the run returns.
  g_object_ref(dialog);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return kIdOk;
}

bool AskYesNo(GtkWindow* owner, std::u16string_view question, std::u16string_view title) {
  GtkWidget* dialog = gtk_message_dialog_new(
      owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", Utf8Lines(question).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), Utf8(title).c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "是", GTK_RESPONSE_YES);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "否", GTK_RESPONSE_NO);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  // Held across the run, as the message box is.
  g_object_ref(dialog);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return response == GTK_RESPONSE_YES;
}

}  // namespace forms::gtk
