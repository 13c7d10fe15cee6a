// The calls of user32.h on Linux: each goes to the desktop chosen at start. The window
// procedure slots (window_procs_linux.cpp) and the titles' decoding are the same on all.
#include "platform/linux/desktop.h"
#include "platform/linux/gnome/gnome.h"
#include "platform/linux/kwin/kwin.h"
#include "platform/linux/x11/user32_x11.h"
#include "platform/user32.h"

namespace platform {
namespace {

// Empty end and sampling switch for a desktop that has nothing to tear down and nothing to start
// or stop when sampling changes.
void Nothing() {}
void NothingToSwitch(bool /*on*/) {}

// The desktop every call below goes to; X11 until UseDesktop picks another, so any call made
// before the choice reaches X11.
const Desktop* g_desktop = &kX11Desktop;

}  // namespace

const Desktop kX11Desktop = {
    .getCursorPos = x11::GetCursorPos,
    .windowFromPoint = x11::WindowFromPoint,
    .getParent = x11::GetParent,
    .getWindowTextA = x11::GetWindowTextA,
    .setWindowPos = x11::SetWindowPos,
    .registerHotKey = x11::RegisterHotKey,
    .unregisterHotKey = x11::UnregisterHotKey,
    // Grabs end with the connection, and the probe asks the server directly at every tick.
    .samplingSwitched = NothingToSwitch,
    .end = Nothing,
};

// On KWin, switching sampling on or off starts or stops the pushing that its probe reads, through
// kwin::SamplingSwitched.
const Desktop kKWinDesktop = {
    .getCursorPos = kwin::GetCursorPos,
    .windowFromPoint = kwin::WindowFromPoint,
    .getParent = kwin::GetParent,
    .getWindowTextA = kwin::GetWindowTextA,
    .setWindowPos = kwin::SetWindowPos,
    .registerHotKey = kwin::RegisterHotKey,
    .unregisterHotKey = kwin::UnregisterHotKey,
    .samplingSwitched = kwin::SamplingSwitched,
    .end = kwin::End,
};

// Same shape as the other two tables, each slot going to the gnome version of the call, with its
// own sampling switch and end.
const Desktop kGnomeDesktop = {
    .getCursorPos = gnome::GetCursorPos,
    .windowFromPoint = gnome::WindowFromPoint,
    .getParent = gnome::GetParent,
    .getWindowTextA = gnome::GetWindowTextA,
    .setWindowPos = gnome::SetWindowPos,
    .registerHotKey = gnome::RegisterHotKey,
    .unregisterHotKey = gnome::UnregisterHotKey,
    .samplingSwitched = gnome::SamplingSwitched,
    .end = gnome::End,
};

// The table in use, for callers that need its sampling switch or its end, which no forwarding call
// here reaches.
const Desktop& CurrentDesktop() {
  return *g_desktop;
}

// Keeps only the address, so the table passed in must outlive every later call, as the three
// constants here do.
void UseDesktop(const Desktop& desktop) {
  g_desktop = &desktop;
}

// This and each call below forward their arguments unchanged to the current table, so the result
// and the handling of bad input are those of the chosen desktop.
int GetCursorPos(Point* point) {
  return g_desktop->getCursorPos(point);
}

WindowHandle WindowFromPoint(Point point) {
  return g_desktop->windowFromPoint(point);
}

WindowHandle GetParent(WindowHandle window) {
  return g_desktop->getParent(window);
}

int GetWindowTextA(WindowHandle window, char* buffer, int capacity) {
  return g_desktop->getWindowTextA(window, buffer, capacity);
}

int SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                 unsigned flags) {
  return g_desktop->setWindowPos(window, insertAfter, x, y, cx, cy, flags);
}

int RegisterHotKey(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                   std::int32_t virtualKey) {
  return g_desktop->registerHotKey(window, id, modifiers, virtualKey);
}

int UnregisterHotKey(WindowHandle window, std::int32_t id) {
  return g_desktop->unregisterHotKey(window, id);
}

}  // namespace platform
