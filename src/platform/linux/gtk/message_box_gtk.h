#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace forms::gtk {

// A modal message box owned by `owner`: the prompt, one OK button, and the information icon
// for style 64 or the warning icon for style 48. Returns the button pressed (1, OK).
int ShowMessageBox(GtkWindow* owner, std::u16string_view prompt, int style,
                   std::u16string_view title);

// A message box the desktop has for the user, shown as soon as the program's main loop is
// free, over the program's main window: for what the desktop learns in a callback.
void ShowMessageBoxSoon(std::u16string_view prompt, int style, std::u16string_view title);

// A modal question owned by `owner` with the buttons 是 and 否; true for 是.
bool AskYesNo(GtkWindow* owner, std::u16string_view question, std::u16string_view title);

}  // namespace forms::gtk
