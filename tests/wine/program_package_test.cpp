// Hovlark.exe as a user gets it: unpacked from the release zip into an empty folder and started
// from there, in a Wine prefix that has nothing else installed. HOVLARK_EXE names the unpacked
// Hovlark.exe (see package_tests.cmake).
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "support/program.h"
#include "support/text.h"
#include "support/window_text.h"

namespace testsupport {
namespace {

// The names in `folder`, as the file system reports them.
std::set<std::string> FolderEntries(const std::wstring& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot list " << Utf8(folder) << ", error " << GetLastError();
    return names;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      names.insert(Utf8(name));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

TEST(HovlarkPackage, StartsFromTheFolderItWasUnpackedInto) {
  const std::wstring exe = Program::Path();
  ASSERT_FALSE(exe.empty()) << "HOVLARK_EXE does not name Hovlark.exe";
  std::wstring folder = exe;
  folder.erase(folder.find_last_of(L"\\/"));

  // The program, its guide and its licence, side by side and nothing else.
  EXPECT_EQ(FolderEntries(folder),
            (std::set<std::string>{"Hovlark.exe", "LICENSE.txt", "README.txt"}));

  Program program;
  ASSERT_TRUE(program.StartFrom(exe, 20000, folder.c_str()));
  EXPECT_EQ(TextOf(program.form()).rfind("Hovlark --", 0), 0u) << TextOf(program.form());
  EXPECT_TRUE(IsWindowVisible(program.form()));

  // Closed like any window, it ends normally.
  EXPECT_EQ(program.Close(), 0u) << "STILL_ACTIVE is " << STILL_ACTIVE;
}

}  // namespace
}  // namespace testsupport
