// Hovlark.exe driven from outside, as a user or a screen reader would: started from the path in
// HOVLARK_EXE, its window and controls found, read back through the system. The controls are
// named by the program's own StartFrm::Control.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <iosfwd>
#include <string>

#include "app/start_frm.h"
#include "support/process.h"
#include "support/wait.h"

namespace testsupport {

// The window class of the program's form.
inline constexpr wchar_t kFormClass[] = L"HovlarkForm";

// The dialog id the Windows backend gives a control (forms::kFirstControlId plus its place in
// the layout table).
int ControlId(StartFrm::Control control);

// The key box and the three modifier boxes, as BM_GETCHECK and WM_GETTEXT give them.
struct KeyBoxState {
  std::string text;
  LRESULT ctrl = BST_UNCHECKED;
  LRESULT alt = BST_UNCHECKED;
  LRESULT shift = BST_UNCHECKED;
  bool operator==(const KeyBoxState&) const = default;
};
std::ostream& operator<<(std::ostream& os, const KeyBoxState& state);

// The report's second line for a cursor position, as the program writes it.
std::string CursorLine(POINT p);

class Program {
 public:
  // HOVLARK_EXE, or empty.
  static std::wstring Path();

  // Starts the program (from HOVLARK_EXE, or `exe`) and waits until its window is shown with
  // all its controls.
  ::testing::AssertionResult Start(DWORD timeoutMs = 20000);
  // `workingDirectory` as for ChildProcess::Start.
  ::testing::AssertionResult StartFrom(const std::wstring& exe, DWORD timeoutMs,
                                       const wchar_t* workingDirectory = nullptr);
  // Finds the controls of a program started otherwise.
  ::testing::AssertionResult Attach(HWND form);

  ChildProcess& process() { return process_; }
  HWND form() const { return form_; }
  DWORD thread() const { return thread_; }
  HWND Control(StartFrm::Control control) const { return controls_[control]; }
  // Milliseconds from just before CreateProcess to the window shown and the program idle.
  double startMs() const { return startMs_; }

  // The window with the keyboard focus in the program's thread.
  HWND Focus() const;
  // Waits until the focus is on `control`; on failure names where it is.
  ::testing::AssertionResult WaitForFocus(StartFrm::Control control,
                                          DWORD timeoutMs = kWaitMs) const;
  // Makes the program's window the foreground window by clicking its title bar, unless it
  // already is; keys sent with SendInput reach only the foreground window.
  ::testing::AssertionResult BringToFront() const;
  // Returns once the program has handled every message that the input sent so far posted to
  // it (WM_HOTKEY, whose effect, the sampling timer, shows nothing at once). See the
  // definition for how that is proved.
  ::testing::AssertionResult WaitForPostedInput() const;

  // Whether a check box shows its tick (BM_GETCHECK); -1 when the program does not answer.
  LRESULT Checked(StartFrm::Control control) const;
  KeyBoxState KeyBox() const;
  // Waits until the key box and the modifier boxes show `expected`; returns what they showed
  // last. Keys are handled one message at a time, so only the whole state tells that the last
  // one is done.
  KeyBoxState WaitForKeyBox(const KeyBoxState& expected, DWORD timeoutMs = kWaitMs) const;

  // The panel's report, "\r\n" between its lines.
  std::string Report() const;
  // Line `index` (0 for the first) of the report, empty when there is none.
  std::string ReportLine(std::size_t index) const;
  // Whether sampling runs: puts the cursor on `probe` (or next to it when the report already
  // shows that place) and waits up to `waitMs` for the report to show it.
  bool Sampling(POINT probe, DWORD waitMs) const;
  // Whether sampling is off: puts the cursor on `probe` (or next to it when the report already
  // shows that place), then proves that a sampling timer, were it running, would have taken a
  // sample there by now, and looks at the report. See the definition for the proof.
  ::testing::AssertionResult NotSampling(POINT probe) const;

  // Ticks the boxes, writes the key text and clicks 确定 by message (BM_CLICK); returns once
  // the click has been handled.
  ::testing::AssertionResult ConfirmByMessage(bool ctrl, bool alt, bool shift,
                                              const std::wstring& keyText) const;
  // Whether the window answers a message within `timeoutMs`: not hung.
  bool Answers(DWORD timeoutMs) const;

  // Asks the window to close (WM_CLOSE) and waits for the program to end; its exit code.
  DWORD Close(DWORD timeoutMs = kWaitMs);

 private:
  ChildProcess process_;
  HWND form_ = nullptr;
  DWORD thread_ = 0;
  HWND controls_[StartFrm::kControlCount] = {};
  double startMs_ = 0;
};

}  // namespace testsupport
