#pragma once

// The form on GTK 3: its state, shared by the files that create it, lay it out, handle its
// signals and messages, and give the toolkit's interface.
#include <gtk/gtk.h>

#include <vector>

#include "platform/form_rules.h"
#include "platform/forms.h"
#include "platform/linux/gtk/picture_box_gtk.h"
#include "platform/linux/x11/frame_extents_x11.h"

namespace forms {
namespace gtk {

inline constexpr int kDefaultDpi = 96;
// The layout was drawn for a 9-point face whose Chinese characters are 12 pixels wide and
// Latin ones 6 at 96 DPI: SimSun, or the nearest face fontconfig finds.
inline constexpr Font kDefaultFont = {u"宋体", 9, kCharsetGb2312, kWeightNormal};

// The form's signal handlers, connected at creation (form_messages_gtk.cpp). `data` is the
// form's Impl.
gboolean OnTimer(gpointer data);
gboolean OnDeleteEvent(GtkWidget* window, GdkEvent* event, gpointer data);
gboolean OnWindowKeyPress(GtkWidget* window, GdkEventKey* event, gpointer data);
void OnDestroy(GtkWidget* window, gpointer data);
void OnClicked(GtkWidget* widget, gpointer data);
gboolean OnLabelRelease(GtkWidget* box, GdkEventButton* event, gpointer data);

// The screen's resolution in dots per inch (form_layout_gtk.cpp).
int ScreenDpi(GdkScreen* screen);

}  // namespace gtk

// A fixed-size window whose controls sit at their layout rectangles in one GtkFixed. Frames
// are drawn behind the controls they contain rather than holding them, so every control's
// place is the frame's place plus its own, as on Windows.
struct Form::Impl : FormDescription, PictureBoxes<gtk::PictureBox> {
  using FormDescription::FormDescription;

  GtkWidget* window = nullptr;
  WindowHandle handle = 0;
  std::vector<GtkWidget*> widgets;  // by place in the control table
  int dpi = gtk::kDefaultDpi;
  guint timer = 0;
  bool loaded = false;
  // Asked when the window is realized, answered by the time it is centred.
  platform::x11::FrameExtentsRequest frameRequest;

  int Px(int twips) const { return TwipsToPixels(twips, dpi); }

  // Creation (form_create_gtk.cpp).
  void Create();
  void AddControl(GtkWidget* fixed, int control);
  void NameTextBoxes();
  void OrderForTab(GtkWidget* fixed);
  void Realize();

  // Places, fonts and sizes at the screen's DPI (form_layout_gtk.cpp).
  void Put(GtkWidget* fixed, GtkWidget* placed, int control);
  void Fit(GtkWidget* fixed);
  void Centre();

  // The form's messages (form_messages_gtk.cpp).
  void Bind();
  void Close();
  void StopTimer();
};

}  // namespace forms
