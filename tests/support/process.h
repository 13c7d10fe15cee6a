// Processes the test programs start: the program under test, baselines, and helpers.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/wait.h"

namespace testsupport {

// A started process; ended by force if it still runs when this goes away, so a test that stops
// half-way leaves nothing behind.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `exe` with the command line `"exe" arguments`, in `workingDirectory` or, when that is
  // null, in this program's own.
  ::testing::AssertionResult Start(const std::wstring& exe, const std::wstring& arguments = L"",
                                   const wchar_t* workingDirectory = nullptr);
  // Waits until the process waits for input with a visible top-level window of class
  // `windowClass`, and returns that window in `*found`.
  ::testing::AssertionResult WaitForWindow(const wchar_t* windowClass, DWORD timeoutMs,
                                           HWND* found) const;

  HANDLE handle() const { return process_; }
  DWORD id() const { return id_; }
  bool Running() const;
  // Waits for the process to end; its exit code, or STILL_ACTIVE when it did not end in time.
  DWORD WaitForExit(DWORD timeoutMs = kWaitMs) const;

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// The first visible top-level window of process `processId` with this class (and title, unless
// null), or null.
HWND FindTopLevel(DWORD processId, const wchar_t* windowClass, const wchar_t* title = nullptr);

// This program's own path.
std::wstring OwnPath();
// An environment variable; empty when it is not set.
std::wstring Environment(const wchar_t* name);

}  // namespace testsupport
