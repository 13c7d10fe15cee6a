// The topmost commands against the real window manager: a window of another process made
// topmost and ordinary again, refused targets, and the modal message box each command shows,
// read and closed from a second thread.
#include <string>
#include <vector>

#include "app/start_frm.h"
#include "module_fixture.h"
#include "probe/main_module.h"
#include "support/cursor.h"
#include "support/helper.h"
#include "support/message_box.h"
#include "support/text.h"
#include "support/wait.h"

namespace moduletest {
namespace {

using testsupport::Helper;
using testsupport::MessageBoxWatcher;
using testsupport::TestWindow;
using testsupport::Utf8;

constexpr RECT kHelperPlace = {20, 20, 320, 200};
// Covers the helper's window, to show which of the two the system keeps in front.
constexpr RECT kCoverPlace = {60, 40, 260, 180};

enum class Command { SetTop, Cancel };

const char* Name(Command command) {
  return command == Command::SetTop ? "cmdSetTop" : "cmdCancel";
}

bool IsTopmost(HWND window) {
  return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

class TopmostTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    StartFrm::Instance().form().Show();
  }

  // Clicks the command as the user would: with the cursor on the command's own button, and the
  // message box closed with its OK button from another thread.
  static MessageBoxWatcher::Seen Run(Command command) {
    StartFrm& frm = StartFrm::Instance();
    const int button = command == Command::SetTop ? StartFrm::cmdSetTop : StartFrm::cmdCancel;
    testsupport::CursorOnto(Hwnd(frm.form().ControlHandle(button)));
    MessageBoxWatcher watcher;
    if (command == Command::SetTop) {
      frm.cmdSetTop_Click();
    } else {
      frm.cmdCancel_Click();
    }
    MessageBoxWatcher::Seen seen = watcher.Result();
    // The command ends with a sampling cycle, which finds the pressed button under the cursor.
    EXPECT_EQ(MainModule::TargetHwnd, frm.form().ControlHandle(button))
        << "TargetHwnd after the command's sampling cycle";
    return seen;
  }

  // The box is modal to the program's window and shows `prompt` under the title 置顶 with one
  // OK button and the given system icon.
  static void ExpectBox(const MessageBoxWatcher::Seen& seen, const char* prompt, LPCWSTR icon) {
    const testsupport::MessageBoxView& box = seen.box;
    ASSERT_NE(box.window, nullptr) << "no message box appeared";
    EXPECT_TRUE(seen.closed) << "the box did not close when OK was pressed";
    EXPECT_EQ(box.owner, Hwnd(StartFrm::Instance().hWnd())) << "owner of the box";
    EXPECT_FALSE(box.ownerEnabled) << "the program's window took input while the box was open";
    EXPECT_EQ(box.title, "置顶");
    std::string texts;
    for (const std::string& text : box.texts) {
      texts += " \"" + text + "\"";
    }
    ASSERT_EQ(box.texts.size(), 1u) << "visible texts:" << texts;
    EXPECT_EQ(box.prompt, prompt);
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK}) << "buttons: " << box.buttons.size();
    EXPECT_EQ(box.icon, LoadIconW(nullptr, icon))
        << "icon " << box.icon << "; information " << LoadIconW(nullptr, IDI_INFORMATION)
        << ", exclamation " << LoadIconW(nullptr, IDI_EXCLAMATION);
  }
};

TEST_F(TopmostTest, MakesAnotherProcessWindowTopmostAndOrdinaryAgain) {
  Helper other;
  ASSERT_TRUE(other.Start({L"置顶目标", kHelperPlace}));
  const HWND target = other.window();
  TestWindow cover({L"遮挡窗口", kCoverPlace});
  ASSERT_TRUE(cover.hwnd());
  ASSERT_FALSE(IsTopmost(target));

  struct Step {
    Command command;
    bool topmost;  // read back from the other process's window afterwards
  };
  // A second press of the same command still reports what SetWindowPos returned.
  const Step steps[] = {
      {Command::SetTop, true},
      {Command::SetTop, true},
      {Command::Cancel, false},
      {Command::Cancel, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(Name(step.command));
    MainModule::TargetHwnd = Handle32(target);
    ExpectBox(Run(step.command), "设置成功！", IDI_INFORMATION);
    EXPECT_EQ(IsTopmost(target), step.topmost) << "WS_EX_TOPMOST of the target";

    // What the user sees: an ordinary window brought to the front covers the target only
    // when the target is not topmost. SetWindowPos returns once the z-order has changed.
    ASSERT_TRUE(
        SetWindowPos(cover.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    RECT shared{};
    GetWindowRect(cover.hwnd(), &shared);
    const POINT middle{(shared.left + shared.right) / 2, (shared.top + shared.bottom) / 2};
    EXPECT_EQ(GetAncestor(WindowFromPoint(middle), GA_ROOT), step.topmost ? target : cover.hwnd())
        << "window in front where the two overlap";
  }
}

TEST_F(TopmostTest, RefusedTargetShowsTheFailureBox) {
  HWND closed = nullptr;
  {
    Helper gone;
    ASSERT_TRUE(gone.Start({L"已关闭", kHelperPlace}));
    closed = gone.window();
    ASSERT_EQ(gone.Finish(), 0u);
  }
  ASSERT_FALSE(IsWindow(closed));

  struct Case {
    const char* target;
    platform::WindowHandle handle;
    Command command;
  };
  const Case cases[] = {
      {"handle 0", 0, Command::SetTop},
      {"handle 0", 0, Command::Cancel},
      {"a closed window", Handle32(closed), Command::SetTop},
      {"a closed window", Handle32(closed), Command::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.command)) + " on " + c.target);
    MainModule::TargetHwnd = c.handle;
    ExpectBox(Run(c.command), "设置失败！", IDI_EXCLAMATION);
  }
}

// A child window cannot be topmost, but the call is made all the same and its result decides
// the box: the system takes it as a move to the top of its siblings and succeeds. The window
// it belongs to stays as it was.
TEST_F(TopmostTest, ChildWindowAsTargetIsPassedOnAndTheResultShown) {
  Helper other;
  ASSERT_TRUE(other.Start({L"子窗口的父窗口", kHelperPlace, true}));
  const HWND child = other.button();
  ASSERT_NE(child, nullptr);
  for (const Command command : {Command::SetTop, Command::Cancel}) {
    SCOPED_TRACE(Name(command));
    MainModule::TargetHwnd = Handle32(child);
    ExpectBox(Run(command), "设置成功！", IDI_INFORMATION);
    EXPECT_FALSE(IsTopmost(other.window())) << "the child's top-level window became topmost";
    EXPECT_TRUE(IsWindow(child));
  }
}

}  // namespace
}  // namespace moduletest
