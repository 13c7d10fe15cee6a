/*
 * Finds and reads a dialog-class message box: its owner and whether that owner is enabled, the
 * title, the visible static texts, the icon and the ids of the visible buttons. WaitForMessageBox
 * polls FindTopLevel for a visible "#32770" window of a process. MessageBoxWatcher runs that wait
 * on a thread of its own, because the thread showing the box sits in its modal loop. That thread
 * writes seen_, and Result hands it out only after joining the thread.
 */
#include "support/message_box.h"

#include "support/process.h"
#include "support/window_text.h"

namespace testsupport {
namespace {

// Never stops early, so it collects every window EnumChildWindows reaches, grandchildren included.
BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

}  // namespace

MessageBoxView ReadMessageBox(HWND box) {
  MessageBoxView view;
  view.window = box;
  view.owner = GetWindow(box, GW_OWNER);
  // A box with no owner leaves ownerEnabled false.
  view.ownerEnabled = view.owner != nullptr && IsWindowEnabled(view.owner);
  view.title = TextOf(box);
  std::vector<HWND> children;
  EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&children));
  for (const HWND child : children) {
    if (!IsWindowVisible(child)) {
      continue;
    }
    const std::string name = ClassOf(child);
    if (_stricmp(name.c_str(), "Button") == 0) {
      view.buttons.push_back(GetDlgCtrlID(child));
    } else if (_stricmp(name.c_str(), "Static") == 0) {
      // A static with the SS_ICON style holds the box's icon. It is asked with a timeout, and icon
      // stays 0 when no answer comes.
      if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        DWORD_PTR icon = 0;
        SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &icon);
        view.icon = reinterpret_cast<HICON>(icon);
      } else if (std::string text = TextOf(child); !text.empty()) {
        // Each non-empty text overwrites prompt, so prompt is the last such static in enumeration
        // order.
        view.prompt = text;
        view.texts.push_back(std::move(text));
      }
    }
  }
  return view;
}

MessageBoxView WaitForMessageBox(DWORD processId, DWORD timeoutMs) {
  HWND box = nullptr;
  // A box is made visible only once its controls hold their texts.
  WaitUntil([&] { return (box = FindTopLevel(processId, L"#32770")) != nullptr; }, timeoutMs);
  // On timeout the view is empty and its window is null.
  return box != nullptr ? ReadMessageBox(box) : MessageBoxView{};
}

MessageBoxWatcher::MessageBoxWatcher(DWORD timeoutMs) : timeoutMs_(timeoutMs) {
  thread_ = CreateThread(nullptr, 0, &MessageBoxWatcher::Run, this, 0, nullptr);
}

MessageBoxWatcher::~MessageBoxWatcher() {
  // Joins the thread, so Run never writes into a destroyed watcher.
  Result();
}

const MessageBoxWatcher::Seen& MessageBoxWatcher::Result() {
  if (thread_ != nullptr) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return seen_;
}

DWORD WINAPI MessageBoxWatcher::Run(void* param) {
  auto* self = static_cast<MessageBoxWatcher*>(param);
  self->seen_.box = WaitForMessageBox(GetCurrentProcessId(), self->timeoutMs_);
  const HWND box = self->seen_.box.window;
  if (box == nullptr) {
    return 0;
  }
  // OK as a click on the button gives it: the box's own procedure ends the dialog.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  // closed is true only if the box is gone within WaitUntil's default time.
  self->seen_.closed = WaitUntil([&] { return !IsWindow(box); });
  if (!self->seen_.closed) {
    // Never leave the test program stuck in a modal loop.
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    PostMessageW(box, WM_CLOSE, 0, 0);
  }
  return 0;
}

}  // namespace testsupport
