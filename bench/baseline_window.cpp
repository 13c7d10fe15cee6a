// Baseline for the Wine benchmarks: a bare window with its message loop and nothing else.
// baseline_timer.cpp builds the same window with an empty 10 ms timer.
#include <windows.h>

namespace {

constexpr wchar_t kClass[] = L"HovlarkBenchBaseline";
constexpr UINT_PTR kTimerId = 1;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kTimerId) {
        return 0;
      }
      break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  if (!RegisterClassExW(&wc)) {
    return 1;
  }
  // The size of Hovlark's window, so that both cost the same to draw.
  const HWND window = CreateWindowExW(0, kClass, L"Hovlark benchmark baseline",
                                      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                      CW_USEDEFAULT, 357, 236, nullptr, nullptr, instance, nullptr);
  if (!window) {
    return 1;
  }
#ifdef BASELINE_TIMER_MS
  if (!SetTimer(window, kTimerId, BASELINE_TIMER_MS, nullptr)) {
    return 1;
  }
#endif
  ShowWindow(window, show);
  UpdateWindow(window);

  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) {
      return 1;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
