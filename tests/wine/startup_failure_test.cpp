// Start-up when the system refuses a window: the program's own entry, the real Windows backend,
// and a CBT hook of this test thread that vetoes the creation of one window, as the system does
// when it runs out of resources. The program must show one message box saying why and end with
// a non-zero code, without running any of its handlers.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <string>

#include "../common/program_state.h"
#include "app/start_frm.h"
#include "platform/forms.h"
#include "support/message_box.h"
#include "support/program.h"
#include "support/wait.h"

namespace testsupport {
namespace {

// Which window creation the hook vetoes.
struct Veto {
  const wchar_t* windowClass;  // a top-level window of this class, or null
  int controlId;               // else the child window with this id
};

Veto g_veto;

bool Vetoed(const CREATESTRUCTW& create) {
  if (g_veto.windowClass) {
    return (create.style & WS_CHILD) == 0 && !IS_INTRESOURCE(create.lpszClass) &&
           lstrcmpiW(create.lpszClass, g_veto.windowClass) == 0;
  }
  return (create.style & WS_CHILD) != 0 &&
         reinterpret_cast<INT_PTR>(create.hMenu) == g_veto.controlId;
}

LRESULT CALLBACK VetoHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && Vetoed(*reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs)) {
    return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class VetoScope {
 public:
  explicit VetoScope(const Veto& veto)
      : hook_((g_veto = veto, SetWindowsHookExW(WH_CBT, VetoHook, nullptr, GetCurrentThreadId()))) {
  }
  ~VetoScope() {
    if (hook_) {
      UnhookWindowsHookEx(hook_);
    }
  }
  VetoScope(const VetoScope&) = delete;
  VetoScope& operator=(const VetoScope&) = delete;
  explicit operator bool() const { return hook_ != nullptr; }

 private:
  HHOOK hook_;
};

struct FailureCase {
  const char* what;
  Veto veto;
  const char* named;  // what the message names as not created
};

const FailureCase kCases[] = {
    {.what = "the window",
     .veto = {.windowClass = L"HovlarkForm", .controlId = 0},
     .named = "HovlarkForm"},
    {.what = "the first frame",
     .veto = {.windowClass = nullptr, .controlId = ControlId(StartFrm::Frame2)},
     .named = "Frame2"},
    {.what = "the key box",
     .veto = {.windowClass = nullptr, .controlId = ControlId(StartFrm::txtMainKey)},
     .named = "txtMainKey"},
    {.what = "the panel",
     .veto = {.windowClass = nullptr, .controlId = ControlId(StartFrm::imgState)},
     .named = "imgState"},
    {.what = "the last control",
     .veto = {.windowClass = nullptr, .controlId = ControlId(StartFrm::cmdCancel)},
     .named = "cmdCancel"},
    {.what = "the tool tip",
     .veto = {.windowClass = TOOLTIPS_CLASSW, .controlId = 0},
     .named = "tooltips_class32"},
};

BOOL CALLBACK NoteForm(HWND window, LPARAM found) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  *reinterpret_cast<bool*>(found) |= lstrcmpW(name, L"HovlarkForm") == 0;
  return TRUE;
}

bool AnyFormOfThisThread() {
  bool found = false;
  EnumThreadWindows(GetCurrentThreadId(), NoteForm, reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST(HovlarkStartUpFailure, AWindowTheSystemRefusesIsReportedOnceAndEndsTheProgram) {
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.what);
    ResetProgramState();
    DiscardMessages();
    int exitCode = 0;
    MessageBoxWatcher watcher;
    {
      const VetoScope veto(c.veto);
      ASSERT_TRUE(veto) << "no CBT hook: " << GetLastError();
      exitCode = forms::Run(forms::kApplication);
    }
    const MessageBoxWatcher::Seen& seen = watcher.Result();
    EXPECT_NE(exitCode, 0);
    ASSERT_NE(seen.box.window, nullptr) << "no message box";
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(seen.box.title, "Hovlark");
    EXPECT_EQ(seen.box.prompt.rfind("Hovlark 无法创建窗口。", 0), 0u) << seen.box.prompt;
    EXPECT_NE(seen.box.prompt.find(c.named), std::string::npos) << seen.box.prompt;
    EXPECT_EQ(seen.box.owner, nullptr);
    // No handler ran: the Load event would have set the none marker.
    EXPECT_TRUE(MainModule::ConfirmedHotKey.empty());
    EXPECT_FALSE(AnyFormOfThisThread()) << "a half-built window is left";
  }
  ResetProgramState();
}

// Run on its own: the program registers its window classes once per process.
TEST(HovlarkClassRegistrationFailure, AClassTheSystemRefusesIsReportedOnceAndEndsTheProgram) {
  ResetProgramState();
  DiscardMessages();
  // A class of that name is there already, as when another module of the process took it.
  WNDCLASSEXW taken = {};
  taken.cbSize = sizeof taken;
  taken.lpfnWndProc = DefWindowProcW;
  taken.hInstance = GetModuleHandleW(nullptr);
  taken.lpszClassName = L"HovlarkFrame";
  ASSERT_NE(RegisterClassExW(&taken), 0) << GetLastError();
  MessageBoxWatcher watcher;
  const int exitCode = forms::Run(forms::kApplication);
  const MessageBoxWatcher::Seen& seen = watcher.Result();
  EXPECT_NE(exitCode, 0);
  ASSERT_NE(seen.box.window, nullptr) << "no message box";
  EXPECT_TRUE(seen.closed);
  EXPECT_EQ(seen.box.title, "Hovlark");
  EXPECT_EQ(seen.box.prompt.rfind("Hovlark 无法创建窗口。", 0), 0u) << seen.box.prompt;
  EXPECT_NE(seen.box.prompt.find("RegisterClassEx，错误代码 1410"), std::string::npos)
      << seen.box.prompt;
  EXPECT_TRUE(MainModule::ConfirmedHotKey.empty());
  EXPECT_FALSE(AnyFormOfThisThread()) << "a window was created all the same";
  ResetProgramState();
}

}  // namespace
}  // namespace testsupport
