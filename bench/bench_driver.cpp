// Starts the programs of the Wine benchmarks one after another in the one Wine desktop, brings
// each into the state to be measured, and tells scripts/bench.sh (reading its standard output)
// when each measured interval begins and ends; the script reads the process's CPU time and
// memory from Linux's /proc at those moments.
//
//   bench_driver bench SECONDS RUNS BARE.exe TIMER.exe HOVLARK.exe
//       Per run, in a rotating order: the bare window (idle), the window with the empty 10 ms
//       timer, and Hovlark: idle with no hotkey, then sampling at 100 Hz with the cursor still,
//       then with the cursor moving, then idle again once the hotkey has switched sampling off.
//       Then 3 × RUNS more starts of the bare window and Hovlark, as in "starts".
//       Lines written:  shown KIND RUN PID MS | begin KIND RUN PHASE | end KIND RUN PHASE |
//                       memory KIND RUN | closed KIND RUN EXITCODE | error TEXT
//   bench_driver starts RUNS BARE.exe HOVLARK.exe
//       Only the start-up: the bare window and Hovlark started and closed RUNS times each.
//       Lines written:  started KIND RUN PID MS | error TEXT
//   bench_driver soak MINUTES HOVLARK.exe
//       Hovlark sampling for MINUTES with the cursor moving; its GDI and USER objects at the
//       start, every minute and at the end.
//       Lines written:  shown hovlark 1 PID MS | objects MINUTE GDI USER SOURCE | ... |
//                       closed hovlark 1 EXITCODE | error TEXT
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "gui_objects.h"
#include "support/input.h"
#include "support/process.h"
#include "support/program.h"
#include "support/wait.h"

namespace {

using testsupport::NowMs;
using testsupport::Program;

constexpr DWORD kStartTimeoutMs = 60000;
constexpr DWORD kCloseTimeoutMs = 10000;
constexpr DWORD kSettleMs = 3000;
constexpr DWORD kSoakWarmUpMs = 10000;
constexpr DWORD kQuietAfterEndMs = 300;
// A hotkey nothing else in the private desktop holds; no Alt, which would open menus.
constexpr UINT kHotKeyModifiers = MOD_CONTROL | MOD_SHIFT;
constexpr UINT kHotKeyVk = VK_F11;
const wchar_t* const kHotKeyText = L"122";
const char* const kConfirmedLine = "确认热键:Ctrl+Shift,122";
constexpr wchar_t kBaselineClass[] = L"HovlarkBenchBaseline";
// Where the cursor rests while Hovlark samples: the desktop, away from every window, so that
// every sample runs the whole probe (top-level window, title read).
constexpr POINT kRestPoint = {8, 8};

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Printed at the end of a measured interval; the script reads /proc when it sees the line, so
// nothing may happen before it has: the driver keeps still a moment.
void SayEnd(const char* kind, int run, const char* phase) {
  Say("end %s %d %s", kind, run, phase);
  Sleep(kQuietAfterEndMs);
}

int Fail(const std::string& error) {
  Say("error %s", error.c_str());
  return 1;
}

int Fail(const ::testing::AssertionResult& result) {
  return Fail(std::string(result.message()));
}

// Confirms the benchmark hotkey and presses it; succeeds once the report follows the cursor.
::testing::AssertionResult StartSampling(const Program& hovlark) {
  if (auto confirmed = hovlark.ConfirmByMessage(true, false, true, kHotKeyText); !confirmed) {
    return confirmed;
  }
  if (hovlark.ReportLine(0) != kConfirmedLine) {
    return ::testing::AssertionFailure()
           << "the hotkey was not confirmed; report line 1: " << hovlark.ReportLine(0);
  }
  if (auto pressed = testsupport::PressHotKey(kHotKeyModifiers, kHotKeyVk); !pressed) {
    return pressed;
  }
  if (!hovlark.Sampling(kRestPoint, testsupport::kWaitMs)) {
    return ::testing::AssertionFailure() << "sampling did not start after the hotkey was pressed";
  }
  return ::testing::AssertionSuccess();
}

// Starts a baseline window and waits until it is shown and idle.
::testing::AssertionResult StartBaseline(testsupport::ChildProcess& process, const wchar_t* exe,
                                         double* startMs) {
  const double started = NowMs();
  if (auto ok = process.Start(exe); !ok) {
    return ok;
  }
  HWND window = nullptr;
  if (auto shown = process.WaitForWindow(kBaselineClass, kStartTimeoutMs, &window); !shown) {
    return shown;
  }
  *startMs = NowMs() - started;
  return ::testing::AssertionSuccess();
}

// One program of a benchmark run: a baseline, or Hovlark.
struct Started {
  testsupport::ChildProcess baseline;
  Program hovlark;
  bool isHovlark = false;
  double startMs = 0;

  ::testing::AssertionResult Start(const wchar_t* exe, bool asHovlark) {
    isHovlark = asHovlark;
    if (!isHovlark) {
      return StartBaseline(baseline, exe, &startMs);
    }
    auto started = hovlark.StartFrom(exe, kStartTimeoutMs);
    startMs = hovlark.startMs();
    return started;
  }
  testsupport::ChildProcess& process() { return isHovlark ? hovlark.process() : baseline; }
  // Asks the window to close and waits for the program to end.
  ::testing::AssertionResult Close(DWORD* exitCode) {
    if (isHovlark) {
      *exitCode = hovlark.Close(kCloseTimeoutMs);
    } else {
      const HWND window = testsupport::FindTopLevel(baseline.id(), kBaselineClass);
      if (window != nullptr) {
        PostMessageW(window, WM_CLOSE, 0, 0);
      }
      *exitCode = baseline.WaitForExit(kCloseTimeoutMs);
    }
    if (*exitCode == STILL_ACTIVE) {
      return ::testing::AssertionFailure()
             << "the program did not end within " << kCloseTimeoutMs << " ms of WM_CLOSE";
    }
    return ::testing::AssertionSuccess();
  }
};

int Starts(int runs, const wchar_t* bare, const wchar_t* hovlarkExe);

int Bench(DWORD seconds, int runs, const wchar_t* bare, const wchar_t* timer,
          const wchar_t* hovlarkExe) {
  struct Kind {
    const char* name;
    const wchar_t* exe;
  };
  const Kind kinds[] = {{"bare", bare}, {"timer", timer}, {"hovlark", hovlarkExe}};
  for (int run = 1; run <= runs; ++run) {
    for (int k = 0; k < 3; ++k) {
      const Kind& kind = kinds[(run + k) % 3];
      const bool isHovlark = std::strcmp(kind.name, "hovlark") == 0;
      SetCursorPos(kRestPoint.x, kRestPoint.y);
      Started program;
      if (auto started = program.Start(kind.exe, isHovlark); !started) {
        return Fail(started);
      }
      Say("shown %s %d %lu %.1f", kind.name, run, program.process().id(), program.startMs);
      Sleep(kSettleMs);

      const char* firstPhase = std::strcmp(kind.name, "timer") == 0 ? "timer" : "idle";
      Say("begin %s %d %s", kind.name, run, firstPhase);
      Sleep(seconds * 1000);
      SayEnd(kind.name, run, firstPhase);

      if (isHovlark) {
        const Program& hovlark = program.hovlark;
        if (auto sampling = StartSampling(hovlark); !sampling) {
          return Fail(sampling);
        }
        SetCursorPos(kRestPoint.x, kRestPoint.y);
        Sleep(500);
        Say("begin %s %d sampling", kind.name, run);
        Sleep(seconds * 1000);
        SayEnd(kind.name, run, "sampling");
        // The same with the cursor moving a pixel to and fro every 10 ms, so that nearly every
        // sample changes the report and the panel is redrawn.
        Say("begin %s %d moving", kind.name, run);
        const double until = NowMs() + seconds * 1000.0;
        for (int step = 0; NowMs() < until; ++step) {
          SetCursorPos(kRestPoint.x + step % 2, kRestPoint.y);
          Sleep(10);
        }
        SayEnd(kind.name, run, "moving");
        SetCursorPos(kRestPoint.x, kRestPoint.y);
        if (!hovlark.Answers(2000)) {
          return Fail("Hovlark stopped answering while sampling");
        }
        // Sampling switched off again: the timer must be gone, not merely ignored.
        if (auto pressed = testsupport::PressHotKey(kHotKeyModifiers, kHotKeyVk); !pressed) {
          return Fail(pressed);
        }
        // Handled before the cursor moves: otherwise a last sample could still follow it.
        if (auto handled = hovlark.WaitForPostedInput(); !handled) {
          return Fail(handled);
        }
        if (auto off = hovlark.NotSampling(kRestPoint); !off) {
          return Fail(off << " after the hotkey was pressed again");
        }
        Sleep(1000);
        Say("begin %s %d off", kind.name, run);
        Sleep(seconds * 1000);
        SayEnd(kind.name, run, "off");
      }
      Say("memory %s %d", kind.name, run);
      Sleep(200);  // the script reads /proc before the program ends

      DWORD exitCode = 0;
      if (auto closed = program.Close(&exitCode); !closed) {
        return Fail(std::string(kind.name) + ": " + closed.message());
      }
      Say("closed %s %d %lu", kind.name, run, exitCode);
      if (exitCode != 0) {
        return Fail(std::string(kind.name) + " ended with exit code " + std::to_string(exitCode));
      }
    }
  }
  // Start-up times vary a lot from one start to the next: take more of them.
  return Starts(3 * runs, bare, hovlarkExe);
}

int Soak(DWORD minutes, const wchar_t* hovlarkExe) {
  Program hovlark;
  if (auto started = hovlark.StartFrom(hovlarkExe, kStartTimeoutMs); !started) {
    return Fail(started);
  }
  Say("shown hovlark 1 %lu %.1f", hovlark.process().id(), hovlark.startMs());
  if (auto sampling = StartSampling(hovlark); !sampling) {
    return Fail(sampling);
  }
  std::string error;
  auto objects = [&](DWORD minute) {
    GuiObjectCounts counts;
    if (!CountGuiObjects(hovlark.process().id(), counts, error)) {
      return false;
    }
    Say("objects %lu %ld %ld %s", minute, counts.gdi, counts.user, counts.source);
    Sleep(kQuietAfterEndMs);  // the script reads the memory figures meanwhile
    return true;
  };
  // The cursor sweeps the desktop and Hovlark's own window, so that the report, the target's
  // title and the panel change all the time.
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  int step = 0;
  auto sweepUntil = [&](double deadline) {
    while (NowMs() < deadline) {
      SetCursorPos((step * 37) % width, (step * 23) % height);
      ++step;
      Sleep(50);
    }
  };
  // A first sweep fills the caches (glyphs, the panel's back buffer) before the start figures.
  sweepUntil(NowMs() + kSoakWarmUpMs);
  if (!objects(0)) {
    return Fail(error);
  }
  const double start = NowMs();
  for (DWORD minute = 1; minute <= minutes; ++minute) {
    sweepUntil(start + minute * 60000.0);
    if (!hovlark.Answers(5000)) {
      return Fail("Hovlark stopped answering after " + std::to_string(minute) + " minute(s)");
    }
    if (!objects(minute)) {
      return Fail(error);
    }
  }
  const DWORD exitCode = hovlark.Close(kCloseTimeoutMs);
  if (exitCode == STILL_ACTIVE) {
    return Fail("Hovlark did not end within " + std::to_string(kCloseTimeoutMs) +
                " ms of WM_CLOSE");
  }
  Say("closed hovlark 1 %lu", exitCode);
  return exitCode == 0 ? 0 : Fail("Hovlark ended with exit code " + std::to_string(exitCode));
}

// Start-up only: each program started and closed RUNS times, alternating, for a start-up
// figure with less noise than the few runs of the full benchmark give.
int Starts(int runs, const wchar_t* bare, const wchar_t* hovlarkExe) {
  struct Kind {
    const char* name;
    const wchar_t* exe;
  };
  const Kind kinds[] = {{"bare", bare}, {"hovlark", hovlarkExe}};
  for (int run = 1; run <= runs; ++run) {
    for (int k = 0; k < 2; ++k) {
      const Kind& kind = kinds[(run + k) % 2];
      Started program;
      if (auto started = program.Start(kind.exe, std::strcmp(kind.name, "hovlark") == 0);
          !started) {
        return Fail(started);
      }
      Say("started %s %d %lu %.1f", kind.name, run, program.process().id(), program.startMs);
      Sleep(500);
      DWORD exitCode = 0;
      if (auto closed = program.Close(&exitCode); !closed) {
        return Fail(std::string(kind.name) + ": " + closed.message());
      }
      Sleep(300);
    }
  }
  return 0;
}

DWORD Number(const wchar_t* text) {
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(text, &end, 10);
  return end && *end == L'\0' && value > 0 ? static_cast<DWORD>(value) : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 7 && std::wcscmp(argv[1], L"bench") == 0 && Number(argv[2]) && Number(argv[3])) {
    return Bench(Number(argv[2]), static_cast<int>(Number(argv[3])), argv[4], argv[5], argv[6]);
  }
  if (argc == 5 && std::wcscmp(argv[1], L"starts") == 0 && Number(argv[2])) {
    return Starts(static_cast<int>(Number(argv[2])), argv[3], argv[4]);
  }
  if (argc == 4 && std::wcscmp(argv[1], L"soak") == 0 && Number(argv[2])) {
    return Soak(Number(argv[2]), argv[3]);
  }
  std::fprintf(stderr,
               "usage: bench_driver bench SECONDS RUNS BARE.exe TIMER.exe HOVLARK.exe\n"
               "       bench_driver starts RUNS BARE.exe HOVLARK.exe\n"
               "       bench_driver soak MINUTES HOVLARK.exe\n");
  return 2;
}
