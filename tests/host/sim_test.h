#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../common/program_state.h"
#include "app/start_frm.h"
#include "hotkey/hotkey.h"
#include "hotkey/hotkey_spec.h"
#include "platform/sim/sim.h"
#include "platform/user32.h"
#include "probe/main_module.h"

// Every test starts from a fresh simulated desktop and the program's initial state.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    ResetProgramState();
    sim::NameWndProc(platform::WndProcAddressOf(HotKey::HotKeyWndProc), "HotKeyWndProc");
  }

  void TearDown() override { StartFrm::DestroyInstance(); }

  // The program's window, loaded and shown, with the call log emptied.
  static StartFrm& StartedForm() {
    StartFrm& frm = StartFrm::Instance();
    frm.form().Show();
    sim::ClearCalls();
    return frm;
  }
};

// Compares the call log with the expected sequence and names what is missing and spurious.
// After a mismatch the comparison finds its place again (the longest run of calls the two have
// in common, in order), so one spurious call is reported once and the calls after it as ok.
inline ::testing::AssertionResult CallsAre(const std::vector<std::string>& expected) {
  const std::vector<std::string>& actual = sim::Calls();
  if (actual == expected) {
    return ::testing::AssertionSuccess();
  }
  // common[i][j]: length of the longest common subsequence of expected[i..] and actual[j..].
  const std::size_t n = expected.size();
  const std::size_t m = actual.size();
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[i][j] = expected[i] == actual[j] ? common[i + 1][j + 1] + 1
                                              : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  auto failure = ::testing::AssertionFailure();
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && expected[i] == actual[j]) {
      failure << "  ok        " << actual[j++] << "\n";
      ++i;
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      failure << "  spurious  " << actual[j++] << "\n";
    } else {
      failure << "  missing   " << expected[i++] << "\n";
    }
  }
  return failure;
}

// A test name made of the letters and digits of a case's description.
inline std::string CaseName(const char* description) {
  std::string name;
  bool upper = true;
  for (const char* c = description; *c != '\0'; ++c) {
    const bool alnum =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (!alnum) {
      upper = true;
      continue;
    }
    name += upper && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
    upper = false;
  }
  return name;
}

// Names each case of a parameterised test after its `name`.
struct NameOfCase {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
    return CaseName(test.param.name);
  }
};

// Replaces every "{H}" in the expected calls with the given handle.
inline std::vector<std::string> WithHandle(std::vector<std::string> calls,
                                           platform::WindowHandle handle) {
  for (std::string& call : calls) {
    for (std::size_t at = call.find("{H}"); at != std::string::npos; at = call.find("{H}")) {
      call.replace(at, 3, std::to_string(handle));
    }
  }
  return calls;
}
