// One sampling cycle (StartFrm::Timer1_Timer: probe, then report) against the simulated
// desktop: its time, and the heap allocations it makes once warm, counted by the global
// operator new of this binary. The target for allocations is none.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/start_frm.h"
#include "platform/sim/sim.h"
#include "probe/main_module.h"

namespace {

// One UI thread, as in the program; the benchmark runs single-threaded too.
std::uint64_t g_allocations = 0;

void* Allocate(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  ++g_allocations;
  const auto alignment = static_cast<std::size_t>(align);
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  if (void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded)) {
    return p;
  }
  throw std::bad_alloc();
}

// Where the cursor rests while the cycle runs.
enum class Under { TitledTopLevel, ChildControl, Nothing };

// A desktop with the program's window and another application's window with a Chinese title,
// the cursor resting on one of them, and the program's hotkey confirmed, as while sampling.
StartFrm& PrepareDesktop(Under under) {
  const std::uint64_t atStart = g_allocations;
  sim::Reset();
  StartFrm::DestroyInstance();
  MainModule::TargetTitle.clear();
  const platform::WindowHandle other =
      sim::AddWindow({0, 0, 300, 200}, 0, "\xCE\xDE\xB1\xEA\xCC\xE2 - \xBC\xC7\xCA\xC2\xB1\xBE");
  StartFrm& frm = StartFrm::Instance();
  frm.form().Show();
  MainModule::ConfirmedHotKey = u"Ctrl+Alt,65";
  sim::SetRecording(false);  // the call log would allocate for every system call

  const sim::Window* imgState = sim::Find(frm.form().ControlHandle(StartFrm::imgState));
  switch (under) {
    case Under::TitledTopLevel: sim::SetCursor({10, 10}); break;
    case Under::ChildControl:
      sim::SetCursor({imgState->rect.left + 5, imgState->rect.top + 5});
      break;
    case Under::Nothing: sim::SetCursor({sim::kScreenWidth - 1, sim::kScreenHeight - 1}); break;
  }
  benchmark::DoNotOptimize(other);
  // Warm: the title and the report reach their full length before anything is counted.
  for (int i = 0; i < 3; ++i) {
    frm.Timer1_Timer();
  }
  // Creating the window allocates; if nothing was counted, the count below means nothing.
  if (g_allocations == atStart) {
    std::fprintf(stderr, "the replaced operator new counted nothing\n");
    std::abort();
  }
  return frm;
}

// Reports the allocations since `before` per cycle, and clears the desktop for the next run.
void EndRun(benchmark::State& state, std::uint64_t before) {
  const std::uint64_t allocations = g_allocations - before;
  state.counters["allocs/cycle"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  StartFrm::DestroyInstance();
  sim::Reset();
}

void SamplingCycle(benchmark::State& state, Under under) {
  StartFrm& frm = PrepareDesktop(under);
  const std::uint64_t before = g_allocations;
  for (auto _ : state) {
    frm.Timer1_Timer();
  }
  EndRun(state, before);
}

// The cursor moving by a pixel at every sample, so that every report differs from the last.
void SamplingCycleMoving(benchmark::State& state) {
  StartFrm& frm = PrepareDesktop(Under::TitledTopLevel);
  int x = 10;
  const std::uint64_t before = g_allocations;
  for (auto _ : state) {
    x = x == 10 ? 11 : 10;
    sim::SetCursor({x, 10});
    frm.Timer1_Timer();
  }
  EndRun(state, before);
}

BENCHMARK_CAPTURE(SamplingCycle, titled_top_level, Under::TitledTopLevel);
BENCHMARK_CAPTURE(SamplingCycle, child_control, Under::ChildControl);
BENCHMARK_CAPTURE(SamplingCycle, no_window, Under::Nothing);
BENCHMARK(SamplingCycleMoving);

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

BENCHMARK_MAIN();
