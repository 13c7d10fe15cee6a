// Start-up: the window is loaded, then shown. What the real backends do when the system refuses
// the window is checked under Wine (tests/wine/startup_failure_test.cpp).
#include "sim_test.h"

namespace {

forms::Form& StartUp() {
  return StartFrm::Instance().form();
}

const forms::Application kApp = {u"Hovlark", 0x0804, &StartUp};

class StartUpTest : public SimTest {};

TEST_F(StartUpTest, AWindowThatIsCreatedIsLoadedAndShown) {
  EXPECT_EQ(forms::Run(kApp), 0);
  EXPECT_TRUE(CallsAre({}));
  EXPECT_EQ(MainModule::ConfirmedHotKey, MainModule::kNoHotKey);
  EXPECT_TRUE(sim::IsVisible(StartFrm::Instance().form()));
}

}  // namespace
