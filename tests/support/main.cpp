// The entry point of every Windows test program: the tests, or the helper process (see
// helper.h) when started as one.
#include <gtest/gtest.h>

#include "support/helper.h"

int wmain(int argc, wchar_t** argv) {
  int exitCode = 0;
  if (testsupport::RunHelperIfAsked(argc, argv, &exitCode)) {
    return exitCode;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
