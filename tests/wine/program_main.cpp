// End-to-end tests of Hovlark.exe. Started with "--target-window READY_EVENT LIFETIME_MS" this
// program is instead the helper process that owns the target window (see program_driver.h).
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>

#include "program_driver.h"

int wmain(int argc, wchar_t** argv) {
  // The harness may add a report option behind the helper's own arguments; it is ignored.
  if (argc >= 4 && std::wcscmp(argv[1], L"--target-window") == 0) {
    return programtest::RunTargetWindow(argv[2],
                                        static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
