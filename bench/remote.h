#pragma once

// Starting a program under test in the same (Wine) desktop and driving a running Hovlark from
// outside, as a user would: its check boxes, key box and 确定 button, its hotkey, the cursor,
// and the report it shows. Shared by the benchmark driver and the soak test.
#include <windows.h>

#include <string>

namespace remote {

// A started program. Ends it, if it still runs, when destroyed.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `exe` and waits until a visible top-level window of class `windowClass` belongs to
  // it and the program waits for input. Returns false, with `error` set, on failure.
  bool Start(const std::wstring& exe, const wchar_t* windowClass, DWORD timeoutMs,
             std::string& error);

  HANDLE handle() const { return process_; }
  DWORD id() const { return id_; }
  HWND window() const { return window_; }
  // Milliseconds from just before CreateProcess to the window shown and the program idle.
  double startMs() const { return startMs_; }

  bool Running() const;
  // Asks the window to close (WM_CLOSE) and waits for the program to end.
  bool Close(DWORD timeoutMs, DWORD& exitCode, std::string& error);

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  HWND window_ = nullptr;
  double startMs_ = 0;
};

inline constexpr wchar_t kHovlarkClass[] = L"HovlarkForm";

// Hovlark's controls: IDs are 100 + the index in its layout, each control a child of its frame.
struct Hovlark {
  HWND form = nullptr;
  HWND ctrl = nullptr, alt = nullptr, shift = nullptr;  // Check1(0..2)
  HWND key = nullptr;                                   // txtMainKey
  HWND confirm = nullptr;                               // Command1, 确定
  HWND report = nullptr;                                // imgState

  bool Find(HWND mainWindow, std::string& error);

  // Ticks the boxes, writes the key text and presses 确定; returns once the click is handled.
  bool Confirm(bool withCtrl, bool withAlt, bool withShift, const std::wstring& keyText,
               std::string& error) const;

  // The five-line report; false when the window does not answer within two seconds.
  bool Report(std::wstring& text) const;
  // Line `index` (0 for the first) of the report, empty when there is none.
  std::wstring ReportLine(int index) const;

  // Whether the window answers a message within `timeoutMs`.
  bool Answers(DWORD timeoutMs) const;

  // Whether sampling runs: moves the cursor to `probe` and waits up to `waitMs` for the report
  // to show that position. Leaves the cursor there.
  bool Sampling(POINT probe, DWORD waitMs) const;
};

// Presses and releases the hotkey through the system's input (SendInput).
bool PressHotKey(UINT modifiers, UINT virtualKey, std::string& error);

// The report's cursor line for a position, as Hovlark writes it.
std::wstring CursorLine(POINT p);

std::string Utf8(const std::wstring& text);

double NowMs();

}  // namespace remote
