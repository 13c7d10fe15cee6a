/*
 * Simulates the user32 calls the program makes, over one desktop held in a function-local static.
 * The sim functions let tests build that desktop (windows, cursor, hotkeys, failures) and read the
 * call log. The platform functions stand in for the system calls: each logs its name and
 * arguments, then reads or changes the same state. Messages reach window procedures through
 * Invoke, which SendMessage, PressHotKey and CallWindowProcA share and which bounds nesting. Reset
 * restores the starting state, including the name the starting procedure has in the log.
 */
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ansi.h"
#include "platform/sim/sim.h"
#include "platform/user32.h"
#include "platform/utf8.h"
#include "platform/window_proc_slots.h"

namespace sim {
namespace {

struct HotKeyEntry {
  WindowHandle owner;  // 0: held by another process
  int id;
  int modifiers;
  int virtualKey;
};

struct Desktop {
  std::vector<Window> windows;  // creation order: later in front among siblings
  // Handles start here and step by 4 per window, so each window gets a new handle until Reset
  // starts the count again.
  WindowHandle nextHandle = 0x10010;
  Point cursor = {0, 0};
  bool cursorFails = false;
  bool unregisterFails = false;
  std::u16string desktopNotice;
  std::vector<HotKeyEntry> hotKeys;
  std::vector<std::string> calls;
  bool recording = true;
  std::map<platform::WndProcAddress, std::string> procNames;
  // How many window procedures are running inside one another; Invoke uses it to stop a chain that
  // never ends.
  int callDepth = 0;
};

Desktop& D() {
  static Desktop desktop;
  return desktop;
}

Window* FindMutable(WindowHandle window) {
  // Handle 0 is the parent of top-level windows, never a window itself.
  if (window == 0) {
    return nullptr;
  }
  for (Window& w : D().windows) {
    if (w.handle == window) {
      return &w;
    }
  }
  return nullptr;
}

bool Contains(const Rect& r, Point p) {
  // Right and bottom edges are outside: {0, 0, 10, 10} holds (9, 9) but not (10, 5).
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The frontmost window among the children of `parent` that contains the point; topmost
// windows lie in front of the others.
const Window* FrontmostAt(WindowHandle parent, Point p) {
  const Window* found = nullptr;
  // Scanning from the back finds the latest-created sibling first, the one in front. The topmost
  // pass comes first, and once a window is found the second pass ends at once.
  for (bool topmostPass : {true, false}) {
    for (auto it = D().windows.rbegin(); it != D().windows.rend() && !found; ++it) {
      if (it->parent == parent && it->topmost == topmostPass && Contains(it->rect, p)) {
        found = &*it;
      }
    }
  }
  return found;
}

platform::LResult OwnProc(WindowHandle window, std::uint32_t message, platform::WParam wParam,
                          platform::LParam lParam) {
  if (D().recording) {
    Record("OwnWndProc(" + std::to_string(window) + "," + std::to_string(message) + "," +
           std::to_string(wParam) + "," + std::to_string(lParam) + ")");
  }
  return 0x10000 + static_cast<platform::LResult>(message);
}

std::string ProcName(platform::WndProcAddress proc) {
  const auto it = D().procNames.find(proc);
  return it != D().procNames.end() ? it->second : std::to_string(proc);
}

template <typename... Args>
void Log(const char* name, Args... args) {
  if (!D().recording) {
    return;
  }
  std::string call = name;
  call += '(';
  // The fold appends each argument after a comma, so Log("GetParent", "5") records "GetParent(5)".
  // Every argument must already be a string, which is what S is for.
  [[maybe_unused]] bool first = true;
  ((call += (first ? "" : ","), call += args, first = false), ...);
  call += ')';
  D().calls.push_back(std::move(call));
}

std::string S(long long value) {
  return std::to_string(value);
}

platform::LResult Invoke(platform::WndProcAddress proc, WindowHandle window, std::uint32_t message,
                         platform::WParam wParam, platform::LParam lParam) {
  // A procedure chain that leads back into itself would recurse without end on Windows.
  if (D().callDepth > 16) {
    Record("runaway window procedure recursion");
    return 0;
  }
  ++D().callDepth;
  const platform::LResult result = platform::CallSlotProc(proc, window, message, wParam, lParam);
  --D().callDepth;
  return result;
}

}  // namespace

void Reset() {
  Desktop& d = D();
  d.windows.clear();
  d.nextHandle = 0x10010;
  d.cursor = {0, 0};
  d.cursorFails = false;
  d.unregisterFails = false;
  d.desktopNotice.clear();
  d.hotKeys.clear();
  d.calls.clear();
  d.recording = true;
  d.procNames.clear();
  // Named after the clear, so every new window's starting procedure shows as OwnWndProc in the
  // log.
  d.procNames[OwnWndProc()] = "OwnWndProc";
  d.callDepth = 0;
}

WindowHandle AddWindow(Rect rect, WindowHandle parent, std::string ansiTitle) {
  const WindowHandle handle = D().nextHandle;
  D().nextHandle += 4;
  // Appended last, so it lies in front of its earlier siblings; it starts with OwnWndProc and not
  // topmost.
  D().windows.push_back({handle, parent, std::move(ansiTitle), rect, OwnWndProc(), false});
  return handle;
}

void RemoveWindow(WindowHandle window) {
  std::erase_if(D().windows, [window](const Window& w) { return w.handle == window; });
}

const Window* Find(WindowHandle window) {
  return FindMutable(window);
}

void SetCursor(Point point) {
  D().cursor = point;
}
void SetCursorFails(bool fails) {
  D().cursorFails = fails;
}

const std::vector<std::string>& Calls() {
  return D().calls;
}
void ClearCalls() {
  D().calls.clear();
}
void SetRecording(bool on) {
  D().recording = on;
}
bool Recording() {
  return D().recording;
}

void Record(std::string call) {
  // Prebuilt lines go in only while recording, like those Log builds.
  if (D().recording) {
    D().calls.push_back(std::move(call));
  }
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  platform::EncodeUtf8(text, out);
  return out;
}

void HoldHotKeyElsewhere(int modifiers, int virtualKey) {
  D().hotKeys.push_back({0, 1, modifiers, virtualKey});
}

bool HotKeyFree(int modifiers, int virtualKey) {
  // Entries held elsewhere count too, and so does the caller's own: a window cannot register a
  // combination twice.
  return std::none_of(D().hotKeys.begin(), D().hotKeys.end(), [&](const HotKeyEntry& e) {
    return e.modifiers == modifiers && e.virtualKey == virtualKey;
  });
}

void SetDesktopNotice(std::u16string notice) {
  D().desktopNotice = std::move(notice);
}

const std::u16string& DesktopNoticeText() {
  return D().desktopNotice;
}

void SetUnregisterHotKeyFails(bool fails) {
  D().unregisterFails = fails;
}

bool PressHotKey(int modifiers, int virtualKey) {
  for (const HotKeyEntry& e : D().hotKeys) {
    // Entries held by another process are skipped. The first entry a window owns gets WM_HOTKEY
    // with its identifier as wParam.
    if (e.modifiers == modifiers && e.virtualKey == virtualKey && e.owner != 0) {
      SendMessage(e.owner, platform::kWmHotKey, static_cast<platform::WParam>(e.id),
                  platform::HotKeyLParam(modifiers, virtualKey));
      return true;
    }
  }
  return false;
}

platform::LResult SendMessage(WindowHandle window, std::uint32_t message, platform::WParam wParam,
                              platform::LParam lParam) {
  const Window* w = Find(window);
  // A handle not on the desktop gets no call, and the result is 0.
  return w ? Invoke(w->proc, window, message, wParam, lParam) : 0;
}

platform::WndProcAddress OwnWndProc() {
  return reinterpret_cast<platform::WndProcAddress>(&OwnProc);
}

void NameWndProc(platform::WndProcAddress proc, std::string name) {
  D().procNames[proc] = std::move(name);
}

}  // namespace sim

namespace platform {

using sim::Log;
using sim::S;

int GetCursorPos(Point* point) {
  Log("GetCursorPos");
  // The call is logged even when it fails, and then *point is left untouched.
  if (sim::D().cursorFails) {
    return 0;
  }
  *point = sim::D().cursor;
  return 1;
}

WindowHandle WindowFromPoint(Point point) {
  Log("WindowFromPoint", S(point.x), S(point.y));
  const sim::Window* found = sim::FrontmostAt(0, point);
  // Descends from the frontmost top-level window at the point to its frontmost child there, and so
  // on, returning the deepest one. A child is reached only through a parent whose rectangle holds
  // the point.
  for (const sim::Window* child = found; child; child = sim::FrontmostAt(found->handle, point)) {
    found = child;
  }
  return found ? found->handle : 0;
}

WindowHandle GetParent(WindowHandle window) {
  Log("GetParent", S(window));
  const sim::Window* w = sim::Find(window);
  return w ? w->parent : 0;
}

int GetWindowTextA(WindowHandle window, char* buffer, int capacity) {
  Log("GetWindowTextA", S(window), S(capacity));
  const sim::Window* w = sim::Find(window);
  if (!w || capacity <= 0) {
    return 0;
  }
  // Cuts at capacity - 1 bytes to leave room for the terminator: a 10-byte title into 5 bytes
  // gives 4 bytes and returns 4. The cut may split a double-byte character.
  const int length = std::min(static_cast<int>(w->ansiTitle.size()), capacity - 1);
  std::memcpy(buffer, w->ansiTitle.data(), static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}

// Not logged. At most 1024 UTF-16 units come out, and a negative count decodes nothing.
void DecodeAnsi(const char* bytes, int count, std::u16string& out) {
  // The simulated system's ANSI code page is 936, as on Simplified Chinese Windows.
  static const iconv_t cd = iconv_open("UTF-16LE", "CP936");
  char16_t wide[1024];
  char* in = const_cast<char*>(bytes);
  // The first half of a double-byte character cut off at the end is left out.
  std::size_t inLeft = WholeCharacterBytes(
      std::string_view(bytes, static_cast<std::size_t>(std::max(count, 0))), 936);
  char* outPtr = reinterpret_cast<char*>(wide);
  std::size_t outLeft = sizeof(wide);
  // The converter is shared by every call, so its shift state is cleared before each one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0 && iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    // EINVAL means an incomplete sequence at the end, and too little room means the buffer is
    // full. Both end the decoding with what was converted so far.
    if (errno == EINVAL || outLeft < sizeof(char16_t)) {
      break;
    }
    // Like MultiByteToWideChar, stand in for a byte that is no character.
    *reinterpret_cast<char16_t*>(outPtr) = u'?';
    outPtr += sizeof(char16_t);
    outLeft -= sizeof(char16_t);
    ++in;
    --inLeft;
  }
  out.assign(wide, static_cast<std::size_t>(reinterpret_cast<char16_t*>(outPtr) - wide));
}

int SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                 unsigned flags) {
  Log("SetWindowPos", S(window), S(insertAfter), S(x), S(y), S(cx), S(cy), S(flags));
  sim::Window* w = sim::FindMutable(window);
  if (!w) {
    return 0;
  }
  // Only the z-order argument has an effect: position, size and flags are logged, but the
  // rectangle stays as created. A topmost window wins FrontmostAt's first pass.
  if (insertAfter == kHwndTopmost) {
    w->topmost = true;
  } else if (insertAfter == kHwndNoTopmost) {
    w->topmost = false;
  }
  return 1;
}

int RegisterHotKey(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                   std::int32_t virtualKey) {
  Log("RegisterHotKey", S(window), S(id), S(modifiers), S(virtualKey));
  // As on Windows, a second hotkey under an identifier already in use is kept beside the first.
  if (!sim::Find(window) || !sim::HotKeyFree(modifiers, virtualKey)) {
    return 0;
  }
  sim::D().hotKeys.push_back({window, id, modifiers, virtualKey});
  return 1;
}

int UnregisterHotKey(WindowHandle window, std::int32_t id) {
  Log("UnregisterHotKey", S(window), S(id));
  if (sim::D().unregisterFails) {
    return 0;
  }
  // Every entry of this window under this identifier goes, so two hotkeys kept under one
  // identifier are removed together. The result is 0 when none matched.
  const auto removed = std::erase_if(
      sim::D().hotKeys, [&](const auto& e) { return e.owner == window && e.id == id; });
  return removed != 0 ? 1 : 0;
}

WndProcAddress GetWindowLongA(WindowHandle window, int index) {
  Log("GetWindowLongA", S(window), S(index));
  const sim::Window* w = sim::Find(window);
  return ReadProcSlot(w ? &w->proc : nullptr, index);
}

WndProcAddress SetWindowLongA(WindowHandle window, int index, WndProcAddress value) {
  // The new procedure is logged by its name, or by its number when it has none.
  Log("SetWindowLongA", S(window), S(index), sim::ProcName(value));
  sim::Window* w = sim::FindMutable(window);
  return ReplaceProcSlot(w ? &w->proc : nullptr, index, value);
}

LResult CallWindowProcA(WndProcAddress proc, WindowHandle window, std::uint32_t message,
                        WParam wParam, LParam lParam) {
  // wParam is widened for S. The call then goes through Invoke's depth check like any other.
  Log("CallWindowProcA", sim::ProcName(proc), S(window), S(message),
      S(static_cast<long long>(wParam)), S(lParam));
  return sim::Invoke(proc, window, message, wParam, lParam);
}

}  // namespace platform
