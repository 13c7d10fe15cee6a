// A whole session with Hovlark.exe, driven with real keys and clicks: choose and confirm a
// hotkey, sample the window of another process with it, make that window topmost and release
// it, meet a combination another process holds and a key box holding letters, and close the
// program. A helper process owns the target window and takes hotkeys when asked.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/start_frm.h"
#include "support/cursor.h"
#include "support/helper.h"
#include "support/input.h"
#include "support/message_box.h"
#include "support/program.h"
#include "support/text.h"
#include "support/window_text.h"

namespace programtest {
namespace {

using namespace testsupport;

// The target window of the helper process: its title and where it stands on the screen. It has
// no child windows: wherever the cursor is inside, the window under it is this one.
constexpr wchar_t kTargetTitle[] = L"悬停测试窗口";
constexpr RECT kTargetPlace = {40, 40, 320, 240};

// The hotkey the session confirms: Ctrl+Alt+F2, key number 113.
constexpr UINT kHotKeyModifiers = MOD_CONTROL | MOD_ALT;
constexpr UINT kHotKeyKey = VK_F2;
constexpr char kHotKeyText[] = "Ctrl+Alt,113";

// What the boxes show once Ctrl+Alt+F2 has been typed into the key box.
const KeyBoxState kCtrlAltF2 = {"113", BST_CHECKED, BST_CHECKED, BST_UNCHECKED};

// The combination the helper holds: Ctrl+Shift+F3.
constexpr UINT kTakenModifiers = MOD_CONTROL | MOD_SHIFT;
constexpr UINT kTakenKey = VK_F3;
const KeyBoxState kCtrlShiftF3 = {"114", BST_CHECKED, BST_UNCHECKED, BST_CHECKED};

// Points inside the target window: its client area has no child windows.
constexpr POINT kOnTarget = {160, 130};
constexpr POINT kOnTargetAgain = {200, 170};

std::string ReportLine1(const std::string& hotKey) {
  return "确认热键:" + hotKey;
}

// The whole report of the panel after a sample of the target window.
std::string TargetReport(const std::string& hotKey, POINT cursor, HWND target) {
  return ReportLine1(hotKey) + "\r\n" + CursorLine(cursor) +
         "\r\n当前鼠标指定:" + Utf8(kTargetTitle) + "\r\n其句柄为:" + HandleText(target) +
         "\r\n是否为窗口:True";
}

// Puts `text` on the clipboard from this process.
::testing::AssertionResult PutOnClipboard(const std::wstring& text) {
  // EmptyClipboard needs an owner window; without one SetClipboardData fails.
  const HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (owner == nullptr) {
    return ::testing::AssertionFailure() << "no clipboard owner window, error " << GetLastError();
  }
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (!OpenClipboard(owner)) {
    result = ::testing::AssertionFailure() << "OpenClipboard failed, error " << GetLastError();
  } else {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* data = memory ? GlobalLock(memory) : nullptr;
    if (data == nullptr) {
      result = ::testing::AssertionFailure() << "GlobalAlloc failed";
    } else {
      std::memcpy(data, text.c_str(), bytes);
      GlobalUnlock(memory);
      if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory)) {
        result = ::testing::AssertionFailure()
                 << "the clipboard did not take the text, error " << GetLastError();
        GlobalFree(memory);
      }
    }
    CloseClipboard();
  }
  DestroyWindow(owner);
  return result;
}

::testing::AssertionResult IsFree(const HotKeyAttempt& attempt) {
  if (attempt.ok) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "another process could not register it: RegisterHotKey " << attempt;
}

::testing::AssertionResult IsTaken(const HotKeyAttempt& attempt) {
  if (!attempt.ok && attempt.error == ERROR_HOTKEY_ALREADY_REGISTERED) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "another process should be refused with ERROR_HOTKEY_ALREADY_REGISTERED ("
         << ERROR_HOTKEY_ALREADY_REGISTERED << "), but RegisterHotKey " << attempt;
}

class HovlarkTypicalUse : public ::testing::Test {
 protected:
  void SetUp() override {
    // The target first, so that the program's window comes up in front of it.
    ASSERT_TRUE(target.Start({kTargetTitle, kTargetPlace}));
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.BringToFront());
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // The bare desktop: right of and below both windows.
    offTarget = {width - 10, height - 10};
    RECT form;
    ASSERT_TRUE(GetWindowRect(program.form(), &form));
    ASSERT_FALSE(PtInRect(&form, offTarget)) << "the window covers the whole desktop";
  }

  HWND Control(StartFrm::Control id) const { return program.Control(id); }
  std::string PanelText() const { return program.Report(); }
  LONG_PTR TargetExStyle() const { return GetWindowLongPtrW(target.window(), GWL_EXSTYLE); }

  // Clicks into the key box and presses `chord` there; the boxes must then show `expected`.
  void TypeIntoKeyBox(std::initializer_list<WORD> chord, const KeyBoxState& expected) {
    ASSERT_TRUE(ClickCentreOf(Control(StartFrm::txtMainKey)));
    ASSERT_TRUE(program.WaitForFocus(StartFrm::txtMainKey));
    ASSERT_TRUE(PressChord(chord));
    EXPECT_EQ(program.WaitForKeyBox(expected), expected);
  }

  // Clicks the confirm button; the panel must then report `hotKey` as confirmed, from a sample
  // taken under the cursor: the button itself. That report is also what shows the click has
  // been handled, so it must differ from the report before.
  void Confirm(const std::string& hotKey) {
    RECT button;
    ASSERT_TRUE(GetWindowRect(Control(StartFrm::Command1), &button));
    const POINT click = {(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    const std::vector<std::string> expected = {
        ReportLine1(hotKey), CursorLine(click),
        "其句柄为:" + HandleText(Control(StartFrm::Command1)), "是否为窗口:False"};
    const auto shown = [&](const std::vector<std::string>& lines) {
      return lines.size() == 5 && lines[0] == expected[0] && lines[1] == expected[1] &&
             lines[3] == expected[2] && lines[4] == expected[3];
    };
    ASSERT_FALSE(shown(SplitLines(PanelText()))) << "the report shows the outcome already";
    ASSERT_TRUE(ClickAt(click));
    std::string report;
    EXPECT_TRUE(WaitUntil([&] { return shown(SplitLines(report = PanelText())); }))
        << "the report is \"" << report << "\", expected lines 1, 2, 4 and 5 to be \""
        << expected[0] << "\", \"" << expected[1] << "\", \"" << expected[2] << "\", \""
        << expected[3] << "\"; the program " << (program.process().Running() ? "runs" : "has ended")
        << ", its focus is on " << Describe(program.Focus()) << ", the foreground window is "
        << Describe(GetForegroundWindow());
  }

  void PressHotKey() { ASSERT_TRUE(PressChord({VK_CONTROL, VK_MENU, VK_F2})); }

  // Waits for the program's "置顶" message box, checks its text, closes it with Enter and waits
  // for the sampling cycle that follows, taken with the cursor at `cursor` on the target.
  void ExpectTopmostBox(const char* text, bool targetTopmost, POINT cursor) {
    const MessageBoxView box = WaitForMessageBox(program.process().id());
    ASSERT_NE(box.window, nullptr) << "no message box";
    EXPECT_EQ(box.title, "置顶");
    EXPECT_EQ(box.prompt, text);
    EXPECT_EQ(box.buttons.size(), 1u);
    // The box is modal: the change was made before it came up.
    EXPECT_EQ((TargetExStyle() & WS_EX_TOPMOST) != 0, targetTopmost)
        << "extended style " << std::hex << TargetExStyle();
    // Enter reaches the foreground window, and that need not be the box: the command asks for
    // no SWP_NOACTIVATE, so the target is activated too, in the helper's thread, while the box
    // is in the program's. Wine settles the two activations in either order, and under load it
    // can leave no foreground window at all. As a user would, click the box first, on its title
    // bar (OK would close it with the cursor off the target), and put the cursor back.
    POINT caption;
    ASSERT_TRUE(FindTitleBarPoint(box.window, HTCAPTION, &caption));
    ASSERT_TRUE(ClickAt(caption));
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box.window; }))
        << "after a click on its title bar the foreground window is "
        << Describe(GetForegroundWindow());
    ASSERT_TRUE(MoveCursor(cursor));
    ASSERT_TRUE(PressChord({VK_RETURN}));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box.window); })) << "Enter did not close it";
    // After the box the command samples anew.
    EXPECT_EQ(WaitForText(Control(StartFrm::imgState),
                          TargetReport(kHotKeyText, cursor, target.window())),
              TargetReport(kHotKeyText, cursor, target.window()));
  }

  Helper target;
  Program program;
  POINT offTarget{};
};

TEST_F(HovlarkTypicalUse, ConfirmSampleTopmostRefusalsAndClose) {
  const HWND panel = Control(StartFrm::imgState);

  // (1) Ctrl+Alt+F2 typed into the key box becomes 113 with Ctrl and Alt ticked; confirmed, it
  // is Hovlark's: another process cannot have it.
  {
    SCOPED_TRACE("confirming Ctrl+Alt+F2");
    ASSERT_NO_FATAL_FAILURE(TypeIntoKeyBox({VK_CONTROL, VK_MENU, VK_F2}, kCtrlAltF2));
    ASSERT_NO_FATAL_FAILURE(Confirm(kHotKeyText));
    // Nothing top-level has been sampled yet, so no title either.
    EXPECT_EQ(SplitLines(PanelText())[2], "当前鼠标指定:");
    EXPECT_TRUE(IsTaken(target.Try(kHotKeyModifiers, kHotKeyKey)));
  }

  // (2) The hotkey starts sampling: the panel follows the cursor onto the target window. The
  // hotkey again stops it, and the panel stays as it was wherever the cursor goes.
  {
    SCOPED_TRACE("sampling with the hotkey");
    ASSERT_NO_FATAL_FAILURE(PressHotKey());
    ASSERT_TRUE(MoveCursor(kOnTarget));
    EXPECT_EQ(WaitForText(panel, TargetReport(kHotKeyText, kOnTarget, target.window())),
              TargetReport(kHotKeyText, kOnTarget, target.window()));
    ASSERT_TRUE(MoveCursor(kOnTargetAgain));
    EXPECT_EQ(WaitForText(panel, TargetReport(kHotKeyText, kOnTargetAgain, target.window())),
              TargetReport(kHotKeyText, kOnTargetAgain, target.window()));

    ASSERT_NO_FATAL_FAILURE(PressHotKey());
    // Once the program has handled the hotkey the timer is gone, and no sample can come.
    ASSERT_TRUE(program.WaitForPostedInput());
    const std::string stopped = PanelText();
    EXPECT_TRUE(program.NotSampling(offTarget)) << "after the hotkey";
    EXPECT_EQ(PanelText(), stopped);
  }

  // (3) With the cursor back on the target, the keyboard presses 置顶 and then 取消: each reports
  // success in a box titled 置顶, and the target's topmost style follows.
  {
    SCOPED_TRACE("topmost and back");
    // Every command ends with a fresh sample; the cursor stays on the target for it.
    ASSERT_TRUE(MoveCursor(kOnTarget));
    ASSERT_FALSE(TargetExStyle() & WS_EX_TOPMOST);
    ASSERT_TRUE(program.WaitForFocus(StartFrm::Command1));
    ASSERT_TRUE(PressChord({VK_TAB}));
    ASSERT_TRUE(program.WaitForFocus(StartFrm::cmdSetTop));
    ASSERT_TRUE(PressChord({VK_SPACE}));
    ASSERT_NO_FATAL_FAILURE(ExpectTopmostBox("设置成功！", true, kOnTarget));

    // Elsewhere on the target, so that the report shows the sample that ends the next command.
    ASSERT_TRUE(MoveCursor(kOnTargetAgain));
    ASSERT_TRUE(program.WaitForFocus(StartFrm::cmdSetTop)) << "after the message box";
    ASSERT_TRUE(PressChord({VK_TAB}));
    ASSERT_TRUE(program.WaitForFocus(StartFrm::cmdCancel));
    ASSERT_TRUE(PressChord({VK_SPACE}));
    ASSERT_NO_FATAL_FAILURE(ExpectTopmostBox("设置成功！", false, kOnTargetAgain));
  }

  // (4) A combination another process holds is refused: the panel shows no hotkey, and the one
  // confirmed before has been let go.
  {
    SCOPED_TRACE("a combination held elsewhere");
    // Typed before the helper takes it: a held hotkey never reaches the key box.
    ASSERT_NO_FATAL_FAILURE(TypeIntoKeyBox({VK_CONTROL, VK_SHIFT, VK_F3}, kCtrlShiftF3));
    ASSERT_TRUE(IsFree(target.Hold(kTakenModifiers, kTakenKey)));
    ASSERT_NO_FATAL_FAILURE(Confirm("无"));
    // The button has a parent: the title stays that of the last window sampled without one.
    EXPECT_EQ(SplitLines(PanelText())[2], "当前鼠标指定:" + Utf8(kTargetTitle));
    EXPECT_TRUE(IsFree(target.Try(kHotKeyModifiers, kHotKeyKey)));
    EXPECT_TRUE(IsFree(target.Release(kTakenModifiers, kTakenKey)));
  }

  // (5) Letters pasted into the key box cannot be a hotkey: refused like a taken combination,
  // letting go of the one before. The program keeps working: a valid hotkey confirmed next
  // starts and stops sampling.
  {
    SCOPED_TRACE("letters in the key box");
    ASSERT_NO_FATAL_FAILURE(TypeIntoKeyBox({VK_CONTROL, VK_MENU, VK_F2}, kCtrlAltF2));
    ASSERT_NO_FATAL_FAILURE(Confirm(kHotKeyText));
    ASSERT_TRUE(IsTaken(target.Try(kHotKeyModifiers, kHotKeyKey)));

    const HWND keyBox = Control(StartFrm::txtMainKey);
    ASSERT_TRUE(PutOnClipboard(L"abc"));
    DWORD_PTR ignored = 0;
    ASSERT_TRUE(SendMessageTimeoutW(keyBox, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, kWaitMs, &ignored));
    ASSERT_TRUE(SendMessageTimeoutW(keyBox, WM_PASTE, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &ignored));
    ASSERT_EQ(WaitForText(keyBox, "abc"), "abc");
    ASSERT_NO_FATAL_FAILURE(Confirm("无"));
    EXPECT_TRUE(IsFree(target.Try(kHotKeyModifiers, kHotKeyKey)));
    EXPECT_TRUE(program.process().Running());

    ASSERT_NO_FATAL_FAILURE(TypeIntoKeyBox({VK_CONTROL, VK_MENU, VK_F2}, kCtrlAltF2));
    ASSERT_NO_FATAL_FAILURE(Confirm(kHotKeyText));
    EXPECT_TRUE(IsTaken(target.Try(kHotKeyModifiers, kHotKeyKey)));
    ASSERT_NO_FATAL_FAILURE(PressHotKey());
    ASSERT_TRUE(MoveCursor(kOnTarget));
    EXPECT_EQ(WaitForText(panel, TargetReport(kHotKeyText, kOnTarget, target.window())),
              TargetReport(kHotKeyText, kOnTarget, target.window()));
  }

  // (6) The close box ends the program while it samples, and with it goes the hotkey.
  {
    SCOPED_TRACE("closing while sampling");
    POINT closeBox;
    ASSERT_TRUE(FindTitleBarPoint(program.form(), HTCLOSE, &closeBox));
    ASSERT_TRUE(ClickAt(closeBox));
    EXPECT_EQ(program.process().WaitForExit(), 0u) << "STILL_ACTIVE is " << STILL_ACTIVE;
    EXPECT_TRUE(IsFree(target.Try(kHotKeyModifiers, kHotKeyKey)));
  }
}

// The panel goes on following the cursor while a message box of the program is open: the box's
// own message loop still delivers the sampling timer.
TEST_F(HovlarkTypicalUse, SamplingGoesOnWhileAMessageBoxIsOpen) {
  const HWND panel = Control(StartFrm::imgState);
  ASSERT_NO_FATAL_FAILURE(TypeIntoKeyBox({VK_CONTROL, VK_MENU, VK_F2}, kCtrlAltF2));
  ASSERT_NO_FATAL_FAILURE(Confirm(kHotKeyText));
  ASSERT_NO_FATAL_FAILURE(PressHotKey());
  ASSERT_TRUE(MoveCursor(kOnTarget));
  ASSERT_EQ(WaitForText(panel, TargetReport(kHotKeyText, kOnTarget, target.window())),
            TargetReport(kHotKeyText, kOnTarget, target.window()));

  ASSERT_TRUE(ClickCentreOf(Control(StartFrm::Label2)));
  const MessageBoxView box = WaitForMessageBox(program.process().id());
  ASSERT_NE(box.window, nullptr) << "no message box after a click on the help label";
  ASSERT_EQ(box.title, "热键设置");

  ASSERT_TRUE(MoveCursor(kOnTargetAgain));
  EXPECT_EQ(WaitForText(panel, TargetReport(kHotKeyText, kOnTargetAgain, target.window())),
            TargetReport(kHotKeyText, kOnTargetAgain, target.window()))
      << "the panel stopped while the box was open";
  EXPECT_TRUE(IsWindow(box.window)) << "the box closed by itself";

  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box.window; }))
      << "the foreground window is " << Describe(GetForegroundWindow());
  ASSERT_TRUE(PressChord({VK_RETURN}));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box.window); })) << "Enter did not close it";
  EXPECT_EQ(program.Close(), 0u);
}

}  // namespace
}  // namespace programtest
