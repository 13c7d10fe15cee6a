/*
 * Turns key and mouse requests into INPUT records and hands them to SendInput. Each chord goes in
 * one call, so nothing comes between its keys. Keys carry the scan code and the extended flag a
 * keyboard would give, and clicks put the cursor in place with MoveCursor first. HeldKey pairs
 * KeyDown in its constructor with KeyUp in its destructor, but only when the press worked.
 * WaitForInputProcessed registers F24 as a hotkey of this thread once, sends it, and pumps
 * messages until its WM_HOTKEY comes back or kWaitMs runs out.
 */
#include "support/input.h"

#include <vector>

#include "support/cursor.h"
#include "support/wait.h"

namespace testsupport {
namespace {

// Keys whose scan code comes with the E0 prefix: without KEYEVENTF_EXTENDEDKEY, Home would be
// the keypad's 7 with Num Lock off, for one.
bool IsExtended(WORD key) {
  switch (key) {
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_DIVIDE:
    case VK_NUMLOCK:
    case VK_SNAPSHOT:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS: return true;
    default: return false;
  }
}

INPUT KeyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  // The program may read the scan code from lParam; a real keyboard always sends one.
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  // Both flags can combine: releasing VK_LEFT, for instance, gives KEYEVENTF_KEYUP |
  // KEYEVENTF_EXTENDEDKEY.
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtended(key) ? KEYEVENTF_EXTENDEDKEY : 0);
  return input;
}

::testing::AssertionResult Send(std::vector<INPUT> inputs) {
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  // SendInput returns how many events it inserted, so a short count such as 1 of 4 is reported
  // together with the last error.
  if (sent != inputs.size()) {
    return ::testing::AssertionFailure() << "SendInput took " << sent << " of " << inputs.size()
                                         << " inputs, error " << GetLastError();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Chord(const std::vector<WORD>& keys) {
  std::vector<INPUT> inputs;
  for (const WORD key : keys) {
    inputs.push_back(KeyInput(key, false));
  }
  // The releases come in reverse order: {Ctrl, Shift, A} becomes Ctrl down, Shift down, A down, A
  // up, Shift up, Ctrl up, which is six inputs.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    inputs.push_back(KeyInput(*it, true));
  }
  // One call: no other input can come between the keys, and none stays held if it fails.
  return Send(std::move(inputs));
}

constexpr UINT kMarkerKey = VK_F24;
constexpr int kMarkerHotKeyId = 0xBFFE;

}  // namespace

::testing::AssertionResult PressChord(std::initializer_list<WORD> keys) {
  return Chord(std::vector<WORD>(keys));
}

::testing::AssertionResult PressHotKey(UINT modifiers, UINT key) {
  std::vector<WORD> keys;
  // The order is Ctrl, Alt, Shift, then the key; any other MOD_ flag adds no key here.
  if (modifiers & MOD_CONTROL) keys.push_back(VK_CONTROL);
  if (modifiers & MOD_ALT) keys.push_back(VK_MENU);
  if (modifiers & MOD_SHIFT) keys.push_back(VK_SHIFT);
  keys.push_back(static_cast<WORD>(key));
  return Chord(keys);
}

::testing::AssertionResult KeyDown(WORD key) {
  return Send({KeyInput(key, false)});
}

::testing::AssertionResult KeyUp(WORD key) {
  return Send({KeyInput(key, true)});
}

// held_ takes the truth of KeyDown's result, so the destructor releases only a key that was really
// pressed.
HeldKey::HeldKey(WORD key) : key_(key), held_(KeyDown(key)) {}

HeldKey::~HeldKey() {
  if (held_) {
    KeyUp(key_);
  }
}

::testing::AssertionResult ClickAt(POINT screen) {
  if (auto moved = MoveCursor(screen); !moved) {
    return moved;
  }
  // Both records are value-initialised, with no MOUSEEVENTF_MOVE, so the click lands wherever
  // MoveCursor left the cursor.
  std::vector<INPUT> inputs(2);
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return Send(std::move(inputs));
}

::testing::AssertionResult ClickCentreOf(HWND window) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) {
    return ::testing::AssertionFailure() << "window " << window << " has no rectangle";
  }
  // The middle of the whole window rectangle, frame and title bar included: (100,50)-(300,150)
  // gives (200,100).
  return ClickAt({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

::testing::AssertionResult WaitForInputProcessed() {
  // Registered once for this thread; a test program sends its input from its main thread.
  static const bool registered = RegisterHotKey(nullptr, kMarkerHotKeyId, 0, kMarkerKey) != 0;
  if (!registered) {
    return ::testing::AssertionFailure()
           << "F24 could not be registered as this thread's marker hotkey, error "
           << GetLastError();
  }
  if (auto sent = Chord({static_cast<WORD>(kMarkerKey)}); !sent) {
    return sent;
  }
  bool arrived = false;
  // Each round waits at most 5 ms for a message before pumping, so the deadline is checked often.
  const ULONGLONG deadline = GetTickCount64() + kWaitMs;
  while (!arrived && GetTickCount64() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A hotkey registered with no window arrives with a null hwnd, and only the marker's id ends
      // the wait.
      if (msg.hwnd == nullptr && msg.message == WM_HOTKEY &&
          msg.wParam == static_cast<WPARAM>(kMarkerHotKeyId)) {
        arrived = true;
        continue;
      }
      // WM_QUIT has no window to go to, so it is removed and skipped, and the wait goes on.
      if (msg.message == WM_QUIT) {
        continue;
      }
      // Other messages are dispatched so that this thread's windows keep working while the test
      // waits.
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (!arrived) {
    return ::testing::AssertionFailure() << "the marker key F24 never reached this thread";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
