#pragma once

#include <string_view>

// Which desktop the program works through, chosen at start (desktop.h), and what the user
// should know about it.
namespace platform {

// On a Wayland session, or an X server that turns out to be Xwayland: GNOME Shell through
// Hovlark's extension, KDE Plasma through KWin, otherwise X11 alone, which reaches only the X11
// programs' windows.
void ChooseWaylandDesktop();

// For the help box: one paragraph, or empty where there is nothing to say.
std::u16string_view DesktopNotice();

// What to tell the user once at start, in a box: empty where there is nothing to say. When
// OfferToEnable() is true it is a question, and EnableExtension() follows a yes.
std::u16string_view StartNotice();
bool OfferToEnable();
// Enables Hovlark's GNOME Shell extension and works through it when it comes; false when it
// did not, and the program goes on with X11 alone.
bool EnableExtension();

}  // namespace platform
