// Start-up when the toolkit cannot build the window: one message, a non-zero exit code, and
// nothing of the program runs.
#include "sim_test.h"

namespace {

forms::Form& StartUp() {
  return StartFrm::Instance().form();
}

const forms::Application kApp = {u"Hovlark", 0x0804, &StartUp};

class StartUpTest : public SimTest {};

TEST_F(StartUpTest, AWindowThatCannotBeCreatedIsReportedOnceAndEndsTheProgram) {
  sim::SetFormCreationFails(true);
  EXPECT_NE(forms::Run(kApp), 0);
  EXPECT_TRUE(CallsAre({"MsgBox(\"Hovlark 无法创建窗口。\",16,\"Hovlark\")"}));
  // Neither the Load event nor any other handler ran.
  EXPECT_TRUE(MainModule::ConfirmedHotKey.empty());
  EXPECT_FALSE(sim::IsVisible(StartFrm::Instance().form()));
}

TEST_F(StartUpTest, AWindowThatIsCreatedIsLoadedAndShown) {
  EXPECT_EQ(forms::Run(kApp), 0);
  EXPECT_TRUE(CallsAre({}));
  EXPECT_EQ(MainModule::ConfirmedHotKey, MainModule::kNoHotKey);
  EXPECT_TRUE(sim::IsVisible(StartFrm::Instance().form()));
}

}  // namespace
