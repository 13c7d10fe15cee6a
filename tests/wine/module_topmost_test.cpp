// The topmost commands against the real window manager: a window of another process made
// topmost and ordinary again, refused targets, and the modal message box each command shows,
// read and closed from a second thread.
#include <string>
#include <vector>

#include "app/start_frm.h"
#include "module_support.h"
#include "probe/main_module.h"

namespace moduletest {
namespace {

constexpr int kHelperX = 20, kHelperY = 20;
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
  static MessageBoxSeen Run(Command command) {
    StartFrm& frm = StartFrm::Instance();
    const int button = command == Command::SetTop ? StartFrm::cmdSetTop : StartFrm::cmdCancel;
    CursorOnto(Hwnd(frm.form().ControlHandle(button)));
    MessageBoxWatcher watcher(GetCurrentThreadId());
    if (command == Command::SetTop) {
      frm.cmdSetTop_Click();
    } else {
      frm.cmdCancel_Click();
    }
    MessageBoxSeen seen = watcher.Seen();
    // The command ends with a sampling cycle, which finds the pressed button under the cursor.
    EXPECT_EQ(MainModule::TargetHwnd, frm.form().ControlHandle(button))
        << "TargetHwnd after the command's sampling cycle";
    return seen;
  }

  // The box is modal to the program's window and shows `prompt` under the title 置顶 with one
  // OK button and the given system icon.
  static void ExpectBox(const MessageBoxSeen& seen, const wchar_t* prompt, LPCWSTR icon) {
    ASSERT_TRUE(seen.appeared) << "no message box appeared";
    EXPECT_TRUE(seen.closed) << "the box did not close when OK was pressed";
    EXPECT_EQ(seen.owner, Hwnd(StartFrm::Instance().hWnd())) << "owner of the box";
    EXPECT_FALSE(seen.ownerEnabled) << "the program's window took input while the box was open";
    EXPECT_EQ(Utf8(seen.title), Utf8(L"置顶"));
    std::string texts;
    for (const std::wstring& text : seen.texts) {
      texts += " \"" + Utf8(text) + "\"";
    }
    ASSERT_EQ(seen.texts.size(), 1u) << "visible texts:" << texts;
    EXPECT_EQ(Utf8(seen.texts[0]), Utf8(prompt));
    EXPECT_EQ(seen.buttons, std::vector<int>{IDOK}) << "buttons: " << seen.buttons.size();
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, icon))
        << "icon " << seen.icon << "; information " << LoadIconW(nullptr, IDI_INFORMATION)
        << ", exclamation " << LoadIconW(nullptr, IDI_EXCLAMATION);
  }
};

TEST_F(TopmostTest, MakesAnotherProcessWindowTopmostAndOrdinaryAgain) {
  Helper other(L"window", {std::to_wstring(kHelperX), std::to_wstring(kHelperY), L"置顶目标"});
  ASSERT_TRUE(other.WaitReady());
  const HWND target = other.Window();
  ASSERT_TRUE(target);
  TestWindow cover(L"遮挡窗口", kCoverPlace);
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
    ExpectBox(Run(step.command), L"设置成功！", IDI_INFORMATION);
    EXPECT_EQ(IsTopmost(target), step.topmost) << "WS_EX_TOPMOST of the target";

    // What the user sees: an ordinary window brought to the front covers the target only
    // when the target is not topmost.
    SetWindowPos(cover.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(20);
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
    Helper gone(L"window", {std::to_wstring(kHelperX), std::to_wstring(kHelperY), L"已关闭"});
    ASSERT_TRUE(gone.WaitReady());
    closed = gone.Window();
    ASSERT_TRUE(closed);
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
    ExpectBox(Run(c.command), L"设置失败！", IDI_EXCLAMATION);
  }
}

}  // namespace
}  // namespace moduletest
