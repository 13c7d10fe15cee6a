#include <windows.h>

#include "platform/ansi.h"
#include "platform/user32.h"
#include "platform/win32/handles_win32.h"

namespace platform {
namespace {

static_assert(sizeof(Point) == sizeof(POINT) && offsetof(POINT, y) == offsetof(Point, y),
              "Point is filled by GetCursorPos in place");
static_assert(kModAlt == MOD_ALT && kModControl == MOD_CONTROL && kModShift == MOD_SHIFT,
              "the modifier flags go to RegisterHotKey as they are");

// The program installs one portable window procedure, behind this real one.
PortableWndProc g_portableProc = nullptr;

LRESULT CALLBACK PortableProcThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return g_portableProc(FromHwnd(window), message, wParam, lParam);
}

}  // namespace

int GetCursorPos(Point* point) {
  return ::GetCursorPos(reinterpret_cast<POINT*>(point)) ? 1 : 0;
}

WindowHandle WindowFromPoint(Point point) {
  return FromHwnd(::WindowFromPoint(POINT{point.x, point.y}));
}

WindowHandle GetParent(WindowHandle window) {
  return FromHwnd(::GetParent(ToHwnd(window)));
}

int GetWindowTextA(WindowHandle window, char* buffer, int capacity) {
  return ::GetWindowTextA(ToHwnd(window), buffer, capacity);
}

void DecodeAnsi(const char* bytes, int count, std::u16string& out) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  // A title cut at its byte limit can end in the first part of a character (Wine cuts other
  // processes' titles so, and the UTF-8 code page cuts sequences); leave that part out rather
  // than show a '?' or U+FFFD.
  const auto whole = static_cast<int>(WholeCharacterBytes(
      std::string_view(bytes, static_cast<std::size_t>(count > 0 ? count : 0)), GetACP()));
  wchar_t wide[512];
  // MultiByteToWideChar refuses a count of 0, and gives 0 on any failure: both mean no text.
  const int length = whole > 0 ? MultiByteToWideChar(CP_ACP, 0, bytes, whole, wide, 512) : 0;
  out.assign(reinterpret_cast<const char16_t*>(wide), static_cast<std::size_t>(length));
}

int SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                 unsigned flags) {
  return ::SetWindowPos(ToHwnd(window), ToHwnd(insertAfter), x, y, cx, cy, flags) ? 1 : 0;
}

int RegisterHotKey(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                   std::int32_t virtualKey) {
  return ::RegisterHotKey(ToHwnd(window), id, static_cast<UINT>(modifiers),
                          static_cast<UINT>(virtualKey))
             ? 1
             : 0;
}

int UnregisterHotKey(WindowHandle window, std::int32_t id) {
  return ::UnregisterHotKey(ToHwnd(window), id) ? 1 : 0;
}

// The pointer-sized forms: GWL_WNDPROC and GWLP_WNDPROC are both -4.
WndProcAddress GetWindowLongA(WindowHandle window, int index) {
  return static_cast<WndProcAddress>(::GetWindowLongPtrA(ToHwnd(window), index));
}

WndProcAddress SetWindowLongA(WindowHandle window, int index, WndProcAddress value) {
  return static_cast<WndProcAddress>(
      ::SetWindowLongPtrA(ToHwnd(window), index, static_cast<LONG_PTR>(value)));
}

LResult CallWindowProcA(WndProcAddress proc, WindowHandle window, std::uint32_t message,
                        WParam wParam, LParam lParam) {
  return ::CallWindowProcA(reinterpret_cast<WNDPROC>(proc), ToHwnd(window), message, wParam,
                           lParam);
}

WndProcAddress WndProcAddressOf(PortableWndProc proc) {
  g_portableProc = proc;
  return reinterpret_cast<WndProcAddress>(&PortableProcThunk);
}

}  // namespace platform
