#include "support/process.h"

#include <cwchar>

#include "support/text.h"

namespace testsupport {
namespace {

struct FindData {
  DWORD processId;
  const wchar_t* windowClass;
  const wchar_t* title;
  HWND found;
};

BOOL CALLBACK FindTopLevelProc(HWND window, LPARAM param) {
  auto* data = reinterpret_cast<FindData*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != data->processId || !IsWindowVisible(window)) {
    return TRUE;
  }
  wchar_t name[64] = {};
  if (GetClassNameW(window, name, 64) == 0 || std::wcscmp(name, data->windowClass) != 0) {
    return TRUE;
  }
  if (data->title != nullptr) {
    // GetWindowText would ask a hung window; this reads the system's copy of the title.
    wchar_t title[256] = {};
    InternalGetWindowText(window, title, 256);
    if (std::wcscmp(title, data->title) != 0) {
      return TRUE;
    }
  }
  data->found = window;
  return FALSE;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (process_ == nullptr) {
    return;
  }
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, kWaitMs);
  }
  CloseHandle(process_);
}

::testing::AssertionResult ChildProcess::Start(const std::wstring& exe,
                                               const std::wstring& arguments,
                                               const wchar_t* workingDirectory) {
  if (process_ != nullptr) {
    return ::testing::AssertionFailure() << "this process was started already";
  }
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!arguments.empty()) {
    commandLine += L" " + arguments;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const auto create = [&] {
    return CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          workingDirectory, &startup, &info) != 0;
  };
  // Once in a clean-clone run, on a loaded machine, Wine's CreateProcess failed with
  // ERROR_INTERNAL_ERROR a few milliseconds after the program of the test before had ended;
  // the next start worked. Which part of Wine's start-up failed was not found; the test is about
  // the program, so such a start is made once more.
  bool created = create();
  if (!created && GetLastError() == ERROR_INTERNAL_ERROR) {
    created = create();
  }
  if (!created) {
    return ::testing::AssertionFailure()
           << "CreateProcess(" << Utf8(exe) << ") failed, error " << GetLastError();
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ChildProcess::WaitForWindow(const wchar_t* windowClass, DWORD timeoutMs,
                                                       HWND* found) const {
  *found = nullptr;
  // Idle: the program has shown its window and waits in its message loop. The window is looked
  // for afterwards, so that the search does not load the system while the program starts.
  const DWORD idle = WaitForInputIdle(process_, timeoutMs);
  if (idle == WAIT_FAILED) {
    return ::testing::AssertionFailure() << "WaitForInputIdle failed, error " << GetLastError()
                                         << "; exit code " << WaitForExit(0);
  }
  if (!WaitUntil([&] { return (*found = FindTopLevel(id_, windowClass)) != nullptr || !Running(); },
                 timeoutMs) ||
      *found == nullptr) {
    return ::testing::AssertionFailure()
           << "no visible " << Utf8(windowClass) << " window of the process; "
           << (Running() ? "it still runs" : "it ended with exit code ") << WaitForExit(0);
  }
  return ::testing::AssertionSuccess();
}

bool ChildProcess::Running() const {
  return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

DWORD ChildProcess::WaitForExit(DWORD timeoutMs) const {
  if (process_ == nullptr || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
    return STILL_ACTIVE;
  }
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_, &code);
  return code;
}

HWND FindTopLevel(DWORD processId, const wchar_t* windowClass, const wchar_t* title) {
  FindData data{processId, windowClass, title, nullptr};
  EnumWindows(FindTopLevelProc, reinterpret_cast<LPARAM>(&data));
  return data.found;
}

std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring Environment(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

}  // namespace testsupport
