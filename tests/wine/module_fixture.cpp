#include "module_fixture.h"

#include "../common/program_state.h"
#include "support/wait.h"

namespace moduletest {

void ModuleTest::SetUp() {
  ResetProgramState();
  testsupport::DiscardMessages();
}

void ModuleTest::TearDown() {
  // Destroying the window also takes back a hotkey that a failed test left registered.
  ResetProgramState();
  testsupport::DiscardMessages();
}

}  // namespace moduletest
