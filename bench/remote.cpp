/*
 * Drives a program under test from outside through Win32. Process starts it, waits for it to go
 * idle, polls EnumWindows for its visible window of a given class and times the whole start; Close
 * posts WM_CLOSE and waits, and the destructor terminates whatever still runs. Hovlark needs Find
 * first, which resolves the controls by dialog ID under their frames; its other methods then tick
 * the boxes, write the key text, click and read the report. Every message it sends uses
 * SendMessageTimeoutW with SMTO_ABORTIFHUNG, so a hung window makes the call fail instead of
 * blocking the caller.
 */
#include "remote.h"

#include <vector>

namespace remote {
namespace {

// Control IDs are looked up with GetDlgItem under these two frames, not under the form, because
// GetDlgItem searches direct children only.
constexpr int kFrame2 = 100;  // holds the boxes, the key box and 确定
constexpr int kCheckCtrl = 101, kCheckAlt = 102, kCheckShift = 103;
constexpr int kKeyBox = 105;
constexpr int kConfirm = 106;
constexpr int kFrame1 = 108;  // holds the report
constexpr int kReport = 109;
// Timeout of every Send call; it is the two-second limit that Report's failure refers to.
constexpr DWORD kAnswerMs = 2000;

// In/out record for the EnumWindows callback; `found` stays null until a window matches.
struct WindowSearch {
  DWORD processId;
  const wchar_t* windowClass;
  HWND found;
};

// Returning FALSE stops the enumeration at the first match. A match needs the same process,
// visibility and an exact class name, read into at most 64 characters.
BOOL CALLBACK FindShownWindow(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  if (owner == s->processId && IsWindowVisible(window) && GetClassNameW(window, name, 64) > 0 &&
      lstrcmpW(name, s->windowClass) == 0) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

// True when the message was handled within kAnswerMs. When the caller omits `result`, the reply is
// written to a local instead.
bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerMs,
                             result ? result : &ignored) != 0;
}

}  // namespace

// The counter frequency is read once into a function-local static. For example, a frequency of
// 10,000,000 and a count of 25,000,000 give 2500 ms.
double NowMs() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / frequency;
}

// Two passes: the first call, with a null buffer, returns the byte count and the second fills the
// string. Empty input returns early, and a failed count gives an empty string.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  }
  return out;
}

// --- Process

Process::~Process() {
  // Never started: nothing to release. Still running: it is killed with exit code 99 and waited
  // for up to 5 s. The handle is closed in both cases.
  if (!process_) {
    return;
  }
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
}

bool Process::Start(const std::wstring& exe, const wchar_t* windowClass, DWORD timeoutMs,
                    std::string& error) {
  // The quoted path keeps a path with spaces as one argument. CreateProcessW may write into the
  // command-line buffer, so a mutable string is passed.
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // Taken before CreateProcessW, so startMs_ includes process creation.
  const double started = NowMs();
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    error =
        "CreateProcess failed for " + Utf8(exe) + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  id_ = pi.dwProcessId;

  // Idle: the program has shown its window and waits in its message loop. The window is looked
  // for afterwards, so that the search does not load the system while the program starts.
  const DWORD idle = WaitForInputIdle(process_, timeoutMs);
  // Only WAIT_FAILED is an error. A timeout falls through to the window search, whose deadline is
  // also measured from `started`.
  if (idle == WAIT_FAILED) {
    error = "WaitForInputIdle failed (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // Polls every 2 ms until the window appears, the process exits, or timeoutMs has passed since
  // `started`. The search runs at least once even when the idle wait used up the time. On failure
  // process_ stays set, so the destructor ends the program.
  for (;;) {
    WindowSearch search = {id_, windowClass, nullptr};
    EnumWindows(FindShownWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      window_ = search.found;
      break;
    }
    if (!Running()) {
      DWORD code = 0;
      GetExitCodeProcess(process_, &code);
      error =
          Utf8(exe) + " ended before showing its window (exit code " + std::to_string(code) + ")";
      return false;
    }
    if (NowMs() - started > timeoutMs) {
      error = Utf8(exe) + " showed no window in " + std::to_string(timeoutMs) + " ms";
      return false;
    }
    Sleep(2);
  }
  startMs_ = NowMs() - started;
  return true;
}

// False when nothing was started or the process handle is signalled.
bool Process::Running() const {
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool Process::Close(DWORD timeoutMs, DWORD& exitCode, std::string& error) {
  // WM_CLOSE is posted only while the window still exists; if it is already gone, the method just
  // waits for the process to end.
  if (window_ && IsWindow(window_) && !PostMessageW(window_, WM_CLOSE, 0, 0)) {
    error = "cannot post WM_CLOSE (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // On a timeout exitCode is left untouched, and the still-running process is left for the
  // destructor.
  if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
    error = "the program did not end within " + std::to_string(timeoutMs) + " ms of WM_CLOSE";
    return false;
  }
  GetExitCodeProcess(process_, &exitCode);
  return true;
}

// --- Hovlark

bool Hovlark::Find(HWND mainWindow, std::string& error) {
  // `form` is kept even when the lookup fails.
  form = mainWindow;
  const HWND frame2 = GetDlgItem(form, kFrame2);
  const HWND frame1 = GetDlgItem(form, kFrame1);
  ctrl = GetDlgItem(frame2, kCheckCtrl);
  alt = GetDlgItem(frame2, kCheckAlt);
  shift = GetDlgItem(frame2, kCheckShift);
  key = GetDlgItem(frame2, kKeyBox);
  confirm = GetDlgItem(frame2, kConfirm);
  report = GetDlgItem(frame1, kReport);
  if (!ctrl || !alt || !shift || !key || !confirm || !report) {
    error = "Hovlark's controls were not found under their frames";
    return false;
  }
  return true;
}

bool Hovlark::Confirm(bool withCtrl, bool withAlt, bool withShift, const std::wstring& keyText,
                      std::string& error) const {
  // The && chain stops at the first message that gets no answer, leaving the later controls
  // untouched. WM_SETTEXT is marshalled by the system, so the string pointer works across
  // processes.
  const bool sent = Send(ctrl, BM_SETCHECK, withCtrl ? BST_CHECKED : BST_UNCHECKED, 0) &&
                    Send(alt, BM_SETCHECK, withAlt ? BST_CHECKED : BST_UNCHECKED, 0) &&
                    Send(shift, BM_SETCHECK, withShift ? BST_CHECKED : BST_UNCHECKED, 0) &&
                    Send(key, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(keyText.c_str())) &&
                    Send(confirm, BM_CLICK, 0, 0);
  if (!sent) {
    error = "Hovlark did not answer while a hotkey was being confirmed";
  }
  return sent;
}

bool Hovlark::Report(std::wstring& text) const {
  // WM_GETTEXT gets the buffer size, terminator included, and replies with the characters copied.
  // The clamp to size - 1 keeps the terminator out of `text`.
  std::vector<wchar_t> buffer(2048);
  DWORD_PTR length = 0;
  if (!Send(report, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), &length)) {
    return false;
  }
  text.assign(buffer.data(), length < buffer.size() ? length : buffer.size() - 1);
  return true;
}

std::wstring Hovlark::ReportLine(int index) const {
  std::wstring text;
  if (!Report(text)) {
    return {};
  }
  // Skips `index` CRLFs. For example, index 1 on "A\r\nB\r\nC" gives start 3 and end 4, so "B" is
  // returned. The last line runs to the end of the text.
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = text.find(L"\r\n", start);
    if (start == std::wstring::npos) {
      return {};
    }
    start += 2;
  }
  const std::size_t end = text.find(L"\r\n", start);
  return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

bool Hovlark::Answers(DWORD timeoutMs) const {
  DWORD_PTR ignored = 0;
  // WM_NULL does nothing, so a reply shows only that the message loop is pumping.
  return SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &ignored) != 0;
}

bool Hovlark::Sampling(POINT probe, DWORD waitMs) const {
  // A position the report does not show yet, so that only a new sample can bring it there.
  if (ReportLine(1) == CursorLine(probe)) {
    ++probe.x;
  }
  SetCursorPos(probe.x, probe.y);
  const std::wstring want = CursorLine(probe);
  const double deadline = NowMs() + waitMs;
  // The report is checked at least once even when waitMs is 0, then every 5 ms until the deadline.
  do {
    if (ReportLine(1) == want) {
      return true;
    }
    Sleep(5);
  } while (NowMs() < deadline);
  return false;
}

std::wstring CursorLine(POINT p) {
  // The spacing must match the report exactly, because Sampling compares whole lines.
  return L"当前鼠标位置:  X:" + std::to_wstring(p.x) + L"   Y:" + std::to_wstring(p.y);
}

// Modifiers go down in the order Ctrl, Alt, Shift, then the key; they are released in reverse. For
// example, MOD_CONTROL|MOD_SHIFT with 'X' gives six events: Ctrl, Shift, X down, then X, Shift,
// Ctrl up.
bool PressHotKey(UINT modifiers, UINT virtualKey, std::string& error) {
  std::vector<WORD> keys;
  if (modifiers & MOD_CONTROL) keys.push_back(VK_CONTROL);
  if (modifiers & MOD_ALT) keys.push_back(VK_MENU);
  if (modifiers & MOD_SHIFT) keys.push_back(VK_SHIFT);
  keys.push_back(static_cast<WORD>(virtualKey));
  std::vector<INPUT> inputs;
  for (WORD k : keys) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = k;
    inputs.push_back(in);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = *it;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  // All events go in one call so that they are inserted together. SendInput returns how many were
  // inserted, and any shortfall is an error.
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) {
    error = "SendInput sent " + std::to_string(sent) + " of " + std::to_string(inputs.size()) +
            " key events (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

}  // namespace remote
