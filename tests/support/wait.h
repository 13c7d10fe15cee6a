// Waiting for something the test can observe, never for a fixed time.
#pragma once

#include <windows.h>

#include <functional>

namespace testsupport {

// Most waits end within a few milliseconds; the limit only bounds a failing test.
inline constexpr DWORD kWaitMs = 5000;

// Checks `condition` until it holds or `timeoutMs` pass, and returns its last result. Meanwhile
// it dispatches this thread's messages: windows of the test program itself (and the program's
// window, when a module test runs it in-process) answer other threads and processes only
// through their message queue.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kWaitMs);

// Removes every message waiting for this thread, a pending WM_QUIT included: destroying the
// program's window posts one, and a modal loop that meets it ends at once.
void DiscardMessages();

// Milliseconds from a fixed point, with the performance counter's resolution.
double NowMs();

}  // namespace testsupport
