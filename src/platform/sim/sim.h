#pragma once

// The simulated desktop behind the host build: windows with parents, ANSI titles in code
// page 936 and rectangles in z-order, a cursor, a hotkey table, window procedures, and a
// log of every system call in order, for tests to compare with an expected table.

#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/types.h"

namespace sim {

using platform::Point;
using platform::WindowHandle;

struct Rect {
  int left, top, right, bottom;
};

struct Window {
  WindowHandle handle;
  WindowHandle parent;
  std::string ansiTitle;  // bytes in code page 936
  Rect rect;              // screen coordinates
  platform::WndProcAddress proc;
  bool topmost;
};

inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;

// Empties the desktop, the hotkey table and the call log; the cursor goes back to (0, 0).
void Reset();

// Later windows lie in front of earlier ones among their siblings.
WindowHandle AddWindow(Rect rect, WindowHandle parent = 0, std::string ansiTitle = {});
void RemoveWindow(WindowHandle window);
const Window* Find(WindowHandle window);

void SetCursor(Point point);
void SetCursorFails(bool fails);

// --- Call log

const std::vector<std::string>& Calls();
void ClearCalls();
void SetRecording(bool on);
bool Recording();
void Record(std::string call);
std::string Utf8(std::u16string_view text);

// --- Hotkeys and window procedures

// Another process holds this combination.
void HoldHotKeyElsewhere(int modifiers, int virtualKey);
// Whether another process could register the combination now.
bool HotKeyFree(int modifiers, int virtualKey);
void SetUnregisterHotKeyFails(bool fails);
// Delivers WM_HOTKEY to the window that registered the combination; false if none did.
bool PressHotKey(int modifiers, int virtualKey);

// Calls the window's current procedure, as the system does when it dispatches a message.
platform::LResult SendMessage(WindowHandle window, std::uint32_t message, platform::WParam wParam,
                              platform::LParam lParam);
// The procedure every simulated window starts with. It returns 0x10000 + the message number.
platform::WndProcAddress OwnWndProc();
void NameWndProc(platform::WndProcAddress proc, std::string name);

// --- Forms

// The line the desktop has for the help box (forms::DesktopNotice); empty after Reset().
void SetDesktopNotice(std::u16string notice);
const std::u16string& DesktopNoticeText();

// Lets `ms` milliseconds pass on the form's clock: while its timer is enabled, the timer
// event comes once per interval, counted from when the timer was enabled.
void Elapse(forms::Form& form, int ms);

// The control with the focus: the first in tab order once the form is shown.
int FocusedControl(const forms::Form& form);
// Raises Unload and closes the form unless the handler cancelled; true when it closed.
bool Close(forms::Form& form);
bool IsVisible(const forms::Form& form);

}  // namespace sim
