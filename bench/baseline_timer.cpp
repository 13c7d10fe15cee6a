// Baseline for the Wine benchmarks: the bare window of baseline_window.cpp with an empty
// 10 ms timer, the rate at which Hovlark samples.
#define BASELINE_TIMER_MS 10
#include "baseline_window.cpp"
