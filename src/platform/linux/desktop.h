#pragma once

#include <cstdint>

#include "platform/types.h"

// The three Linux desktops behind one GTK window: X11 (any EWMH window manager, Xlib), KDE
// Plasma's Wayland session (KWin, through D-Bus) and GNOME's (GNOME Shell, through Hovlark's
// extension on D-Bus). desktop_choice_linux.cpp chooses one at start. Each fills this table of the jobs that depend
// on the desktop; user32_linux.cpp forwards every call of user32.h to the one chosen at start.
namespace platform {

struct Desktop {
  // The cursor probe.
  int (*getCursorPos)(Point* point);
  WindowHandle (*windowFromPoint)(Point point);
  WindowHandle (*getParent)(WindowHandle window);
  int (*getWindowTextA)(WindowHandle window, char* buffer, int capacity);
  // The topmost switch.
  int (*setWindowPos)(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                      unsigned flags);
  // The global hotkey; presses arrive as WM_HOTKEY through the window's procedure slot.
  int (*registerHotKey)(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                        std::int32_t virtualKey);
  int (*unregisterHotKey)(WindowHandle window, std::int32_t id);
  // The form's timer went on or off: sampling started or stopped.
  void (*samplingSwitched)(bool on);
  // The main loop has ended: give back whatever the desktop still holds.
  void (*end)();
};

extern const Desktop kX11Desktop;
extern const Desktop kKWinDesktop;
extern const Desktop kGnomeDesktop;

// The desktop every call goes to; X11 until the start-up chooses.
const Desktop& CurrentDesktop();
void UseDesktop(const Desktop& desktop);

}  // namespace platform
