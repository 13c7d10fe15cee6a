#include "support/cursor.h"

#include "support/wait.h"

namespace testsupport {
namespace {

// Wine answers GetCursorPos from the wineserver's record of the last move for 100 ms after it,
// and from the X server after that. A pointer event of an earlier move that the desktop
// process handles late can put an older place back into the record, so the record and the X
// pointer can disagree; and SetCursorPos to the place the record already holds does not move
// the X pointer at all. A place therefore counts as reached only once GetCursorPos still gives
// it more than those 100 ms after the last SetCursorPos: the answer then comes from the X
// server, where the program under test reads it too. Whenever the answer differs, the cursor
// is put there again, stepping off first so that the X pointer moves.
constexpr ULONGLONG kWineCursorRecordMs = 100;
constexpr ULONGLONG kPastTheRecordMs = kWineCursorRecordMs + 10;

}  // namespace

::testing::AssertionResult MoveCursor(POINT to) {
  ULONGLONG putAt = 0;
  POINT at{};
  const auto put = [&](bool stepOff) {
    if (stepOff) {
      SetCursorPos(to.x + 1, to.y);
    }
    SetCursorPos(to.x, to.y);
    putAt = GetTickCount64();
  };
  put(false);
  // Messages are dispatched meanwhile: this thread's own windows must handle their pointer
  // events, or they too could bring back an older place.
  const bool stayed = WaitUntil([&] {
    if (!GetCursorPos(&at) || at.x != to.x || at.y != to.y) {
      put(true);
      return false;
    }
    return GetTickCount64() - putAt >= kPastTheRecordMs;
  });
  if (!stayed) {
    return ::testing::AssertionFailure() << "the cursor does not stay at (" << to.x << ", " << to.y
                                         << "): it is at (" << at.x << ", " << at.y << ")";
  }
  return ::testing::AssertionSuccess();
}

POINT CursorOnto(HWND window) {
  RECT rect{};
  POINT centre{};
  if (GetClientRect(window, &rect) && rect.right > 0 && rect.bottom > 0) {
    centre = {rect.right / 2, rect.bottom / 2};
    ClientToScreen(window, &centre);
  } else {
    GetWindowRect(window, &rect);
    centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  EXPECT_TRUE(MoveCursor(centre));
  return centre;
}

POINT CursorOntoTitleBar(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  POINT client{0, 0};
  ClientToScreen(window, &client);
  const POINT at{(outer.left + outer.right) / 2, (outer.top + client.y) / 2};
  EXPECT_TRUE(MoveCursor(at));
  return at;
}

}  // namespace testsupport
