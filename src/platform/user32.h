#pragma once

#include <string>

#include "platform/types.h"

// The few window-manager operations the program's logic calls, under their Windows names.
namespace platform {

inline constexpr int kGwlWndProc = -4;
inline constexpr std::uint32_t kWmHotKey = 0x0312;
// A registered hotkey that the system has taken back, with its identifier in wParam. Windows
// never sends it; on X11 a keyboard change can move the hotkey to keys that another program
// holds already.
inline constexpr std::uint32_t kWmHotKeyLost = 0x8001;  // WM_APP + 1
// RegisterHotKey's modifier flags.
inline constexpr std::int32_t kModAlt = 1;
inline constexpr std::int32_t kModControl = 2;
inline constexpr std::int32_t kModShift = 4;
inline constexpr WindowHandle kHwndTopmost = -1;
inline constexpr WindowHandle kHwndNoTopmost = -2;
inline constexpr unsigned kSwpNoSize = 0x0001;
inline constexpr unsigned kSwpNoMove = 0x0002;

// --- Cursor probe

int GetCursorPos(Point* point);
WindowHandle WindowFromPoint(Point point);
WindowHandle GetParent(WindowHandle window);
// `capacity` counts the terminator; returns the number of bytes copied without it.
int GetWindowTextA(WindowHandle window, char* buffer, int capacity);
// Decodes `count` bytes in the system's ANSI code page into `out`, reusing its storage.
void DecodeAnsi(const char* bytes, int count, std::u16string& out);

// --- Window placement

int SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                 unsigned flags);

// --- Hotkey and window procedure

int RegisterHotKey(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                   std::int32_t virtualKey);
int UnregisterHotKey(WindowHandle window, std::int32_t id);
WndProcAddress GetWindowLongA(WindowHandle window, int index);
WndProcAddress SetWindowLongA(WindowHandle window, int index, WndProcAddress value);
LResult CallWindowProcA(WndProcAddress proc, WindowHandle window, std::uint32_t message,
                        WParam wParam, LParam lParam);
// The address under which `proc` can be installed as a window procedure.
WndProcAddress WndProcAddressOf(PortableWndProc proc);

}  // namespace platform
