#pragma once

#include <gtk/gtk.h>

#include <span>

#include "platform/forms.h"

// The toolkit's widget for each kind of control, and the form's style sheet.
namespace forms::gtk {

// The widget for a control other than a picture box, with its caption and settings.
GtkWidget* CreateControl(const ControlSpec& spec);

// Holds the control to exactly `width` × `height` pixels where its caption, in the fonts at
// hand, asks for more: the caption is clipped rather than the control grown.
void FitToRectangle(GtkWidget* widget, int width, int height);

// Fonts and sizes for the form's window and every control in it: the default font, each
// control's own font, and the theme's minimum sizes and paddings taken off, so that each
// control gets exactly the rectangle of the layout. Set before anything in the window is
// measured, so that nothing is measured twice and no font but the form's own is loaded.
void StyleForm(GtkWidget* window, std::span<const ControlSpec> controls, const Font& defaultFont);
// The style classes by which the form's style sheet finds the control `controls[control]`.
void StyleControl(GtkWidget* widget, std::span<const ControlSpec> controls, std::size_t control);

}  // namespace forms::gtk
