#include "support/program.h"

#include <ostream>

#include "support/cursor.h"
#include "support/input.h"
#include "support/text.h"
#include "support/window_text.h"

namespace testsupport {
namespace {

using forms::kFirstControlId;
constexpr UINT kAnswerMs = 2000;

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result = nullptr) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerMs,
                             result != nullptr ? result : &ignored) != 0;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  auto* controls = reinterpret_cast<HWND*>(param);
  const int index = GetDlgCtrlID(window) - kFirstControlId;
  if (index >= 0 && index < StartFrm::kControlCount) {
    controls[index] = window;
  }
  return TRUE;
}

}  // namespace

int ControlId(StartFrm::Control control) {
  return kFirstControlId + static_cast<int>(control);
}

std::ostream& operator<<(std::ostream& os, const KeyBoxState& state) {
  const auto tick = [](LRESULT check) {
    return check == BST_CHECKED ? "ticked" : check == BST_UNCHECKED ? "unticked" : "unreadable";
  };
  return os << "key box \"" << state.text << "\", Ctrl " << tick(state.ctrl) << ", Alt "
            << tick(state.alt) << ", Shift " << tick(state.shift);
}

std::string CursorLine(POINT p) {
  return "当前鼠标位置:  X:" + std::to_string(p.x) + "   Y:" + std::to_string(p.y);
}

std::wstring Program::Path() {
  return Environment(L"HOVLARK_EXE");
}

::testing::AssertionResult Program::Start(DWORD timeoutMs) {
  const std::wstring exe = Path();
  if (exe.empty()) {
    return ::testing::AssertionFailure() << "HOVLARK_EXE does not name Hovlark.exe";
  }
  return StartFrom(exe, timeoutMs);
}

::testing::AssertionResult Program::StartFrom(const std::wstring& exe, DWORD timeoutMs,
                                              const wchar_t* workingDirectory) {
  const double started = NowMs();
  if (auto ok = process_.Start(exe, L"", workingDirectory); !ok) {
    return ok;
  }
  HWND form = nullptr;
  if (auto shown = process_.WaitForWindow(kFormClass, timeoutMs, &form); !shown) {
    return shown;
  }
  startMs_ = NowMs() - started;
  return Attach(form);
}

::testing::AssertionResult Program::Attach(HWND form) {
  form_ = form;
  thread_ = GetWindowThreadProcessId(form_, nullptr);
  EnumChildWindows(form_, CollectChild, reinterpret_cast<LPARAM>(controls_));
  for (int c = 0; c < StartFrm::kControlCount; ++c) {
    if (controls_[c] == nullptr) {
      return ::testing::AssertionFailure() << "the window has no control with id "
                                           << ControlId(static_cast<StartFrm::Control>(c));
    }
  }
  return ::testing::AssertionSuccess();
}

HWND Program::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread_, &info) ? info.hwndFocus : nullptr;
}

::testing::AssertionResult Program::WaitForFocus(StartFrm::Control control, DWORD timeoutMs) const {
  const HWND want = Control(control);
  HWND focus = nullptr;
  if (WaitUntil([&] { return (focus = Focus()) == want; }, timeoutMs)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the focus should be on " << Describe(want) << " but is on " << Describe(focus);
}

::testing::AssertionResult Program::BringToFront() const {
  if (GetForegroundWindow() == form_) {
    return ::testing::AssertionSuccess();
  }
  POINT caption;
  if (!FindTitleBarPoint(form_, HTCAPTION, &caption)) {
    return ::testing::AssertionFailure() << "found no title bar to click";
  }
  if (auto clicked = ClickAt(caption); !clicked) {
    return clicked;
  }
  if (!WaitUntil([&] { return GetForegroundWindow() == form_; })) {
    return ::testing::AssertionFailure()
           << "after a click on its title bar the foreground window is "
           << Describe(GetForegroundWindow());
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Program::WaitForPostedInput() const {
  // First the system: once it has processed the input, what the input posts (a hotkey's
  // WM_HOTKEY) waits in the program's queue. Then the program: a thread takes posted messages
  // in the order they were posted, so a marker posted now is handled after them. The marker is
  // a new text limit for the key box, which the key box then reports; the old limit goes back.
  // A sent message would prove nothing: it is handled before anything posted.
  if (auto processed = WaitForInputProcessed(); !processed) {
    return processed;
  }
  const HWND keyBox = Control(StartFrm::txtMainKey);
  DWORD_PTR limit = 0;
  if (!Send(keyBox, EM_GETLIMITTEXT, 0, 0, &limit)) {
    return ::testing::AssertionFailure() << "the key box does not answer EM_GETLIMITTEXT";
  }
  const DWORD_PTR marker = limit + 1;
  if (!PostMessageW(keyBox, EM_SETLIMITTEXT, marker, 0)) {
    return ::testing::AssertionFailure() << "PostMessage failed, error " << GetLastError();
  }
  DWORD_PTR now = limit;
  const bool handled =
      WaitUntil([&] { return Send(keyBox, EM_GETLIMITTEXT, 0, 0, &now) && now == marker; });
  Send(keyBox, EM_SETLIMITTEXT, limit, 0);
  if (!handled) {
    return ::testing::AssertionFailure() << "the program did not get to a message posted to it";
  }
  return ::testing::AssertionSuccess();
}

LRESULT Program::Checked(StartFrm::Control control) const {
  DWORD_PTR result = 0;
  if (!Send(Control(control), BM_GETCHECK, 0, 0, &result)) {
    return -1;
  }
  return static_cast<LRESULT>(result);
}

KeyBoxState Program::KeyBox() const {
  return {TextOf(Control(StartFrm::txtMainKey)), Checked(StartFrm::Check1_0),
          Checked(StartFrm::Check1_1), Checked(StartFrm::Check1_2)};
}

KeyBoxState Program::WaitForKeyBox(const KeyBoxState& expected, DWORD timeoutMs) const {
  KeyBoxState last;
  WaitUntil([&] { return (last = KeyBox()) == expected; }, timeoutMs);
  return last;
}

std::string Program::Report() const {
  return TextOf(Control(StartFrm::imgState));
}

std::string Program::ReportLine(std::size_t index) const {
  const auto lines = SplitLines(Report());
  return index < lines.size() ? lines[index] : std::string();
}

bool Program::Sampling(POINT probe, DWORD waitMs) const {
  // A place the report does not show yet, so that only a new sample can bring it there.
  if (ReportLine(1) == CursorLine(probe)) {
    ++probe.x;
  }
  // No waiting for the cursor to stay (see MoveCursor): the report itself shows where the
  // program found it.
  SetCursorPos(probe.x, probe.y);
  const std::string want = CursorLine(probe);
  return WaitUntil([&] { return ReportLine(1) == want; }, waitMs);
}

::testing::AssertionResult Program::NotSampling(POINT probe) const {
  if (ReportLine(1) == CursorLine(probe)) {
    ++probe.x;
  }
  if (auto moved = MoveCursor(probe); !moved) {
    return moved;
  }
  // The sampling timer's WM_TIMER is the last message a thread gets: only when nothing sent,
  // posted or typed is waiting, and once its period has run out. Its period is 10 ms, which
  // Windows rounds up to its clock tick (15.6 ms), so a tick falls due within 26 ms of the move.
  // A message sent after that is handled first, and the timer's message right after it, before
  // anything sent later: once a second message comes back, a sample at the new place would be
  // on the panel.
  constexpr double kTickDueMs = 10 + 16;
  const double movedAt = NowMs();
  while (NowMs() - movedAt <= kTickDueMs) {
    Sleep(static_cast<DWORD>(kTickDueMs - (NowMs() - movedAt)) + 1);
  }
  for (int i = 0; i < 2; ++i) {
    if (!Answers(kWaitMs)) {
      return ::testing::AssertionFailure() << "the program does not answer";
    }
  }
  if (const std::string line = ReportLine(1); line == CursorLine(probe)) {
    return ::testing::AssertionFailure()
           << "sampling is on: the report followed the cursor (\"" << line << "\")";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Program::ConfirmByMessage(bool ctrl, bool alt, bool shift,
                                                     const std::wstring& keyText) const {
  // BM_CLICK is sent: it returns once the click, and with it the command, has been handled.
  const bool sent =
      Send(Control(StartFrm::Check1_0), BM_SETCHECK, ctrl ? BST_CHECKED : BST_UNCHECKED, 0) &&
      Send(Control(StartFrm::Check1_1), BM_SETCHECK, alt ? BST_CHECKED : BST_UNCHECKED, 0) &&
      Send(Control(StartFrm::Check1_2), BM_SETCHECK, shift ? BST_CHECKED : BST_UNCHECKED, 0) &&
      Send(Control(StartFrm::txtMainKey), WM_SETTEXT, 0,
           reinterpret_cast<LPARAM>(keyText.c_str())) &&
      Send(Control(StartFrm::Command1), BM_CLICK, 0, 0);
  if (!sent) {
    return ::testing::AssertionFailure()
           << "the program did not answer while a hotkey was confirmed";
  }
  return ::testing::AssertionSuccess();
}

bool Program::Answers(DWORD timeoutMs) const {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(form_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &ignored) != 0;
}

DWORD Program::Close(DWORD timeoutMs) {
  if (form_ != nullptr && IsWindow(form_)) {
    PostMessageW(form_, WM_CLOSE, 0, 0);
  }
  return process_.WaitForExit(timeoutMs);
}

}  // namespace testsupport
