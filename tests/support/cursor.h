// The one way the test programs move the mouse cursor.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

namespace testsupport {

// Puts the cursor at `to` and returns once the system reports it there as the program under
// test will read it; fails when it does not stay.
::testing::AssertionResult MoveCursor(POINT to);
// Puts the cursor on the centre of the window's client area (of its whole rectangle when it has
// no client area) and returns that point; a failure to get there fails the test.
POINT CursorOnto(HWND window);
// Puts the cursor on the middle of the window's title bar and returns that point.
POINT CursorOntoTitleBar(HWND window);

}  // namespace testsupport
