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
inline ::testing::AssertionResult CallsAre(const std::vector<std::string>& expected) {
  const std::vector<std::string>& actual = sim::Calls();
  if (actual == expected) {
    return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure();
  const std::size_t n = std::max(actual.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string want = i < expected.size() ? expected[i] : "";
    const std::string got = i < actual.size() ? actual[i] : "";
    if (want == got) {
      failure << "  ok        " << got << "\n";
    } else {
      if (!want.empty()) failure << "  missing   " << want << "\n";
      if (!got.empty()) failure << "  spurious  " << got << "\n";
    }
  }
  return failure;
}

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
