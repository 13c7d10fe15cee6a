// The window-procedure slot of a backend whose system keeps none, seen through the calls of
// user32.h on the simulated desktop.
#include <gtest/gtest.h>

#include "platform/sim/sim.h"
#include "platform/user32.h"

namespace {

// Answers 7 to every message, so a message that reaches it is told apart from the window's own
// procedure.
platform::LResult Other(platform::WindowHandle, std::uint32_t, platform::WParam, platform::LParam) {
  return 7;
}

struct SlotCase {
  const char* what;
  bool windowExists;
  int index;
  bool otherProc;  // else a null procedure
  // A function rather than a value, so the expected old procedure is read when each case runs.
  platform::WndProcAddress (*answer)();
  bool replaced;
};

platform::WndProcAddress None() {
  return 0;
}

const SlotCase kSlotCases[] = {
    {"a procedure takes the window's place and the old one comes back", true, platform::kGwlWndProc,
     true, &sim::OwnWndProc, true},
    {"a null procedure would leave the window without one: refused", true, platform::kGwlWndProc,
     false, &None, false},
    {"another index holds no procedure", true, -21, true, &None, false},
    {"a window that is gone has no slot", false, platform::kGwlWndProc, true, &None, false},
};

TEST(WindowProcSlots, SetWindowLongReplacesOnlyARealProcedureOfAWindowThatIsThere) {
  for (const SlotCase& c : kSlotCases) {
    SCOPED_TRACE(c.what);
    sim::Reset();
    const platform::WindowHandle window = sim::AddWindow({0, 0, 10, 10});
    // The offset handle stands for a window that is not there.
    const platform::WindowHandle target = c.windowExists ? window : window + 4;
    const platform::WndProcAddress proc = c.otherProc ? platform::WndProcAddressOf(&Other) : 0;

    EXPECT_EQ(platform::SetWindowLongA(target, c.index, proc), c.answer());
    // The real window's slot and the way it answers a message both show whether the replacement
    // took effect. An unreplaced window is expected to answer 0x10400 from its own procedure.
    EXPECT_EQ(platform::GetWindowLongA(window, platform::kGwlWndProc),
              c.replaced ? proc : sim::OwnWndProc());
    EXPECT_EQ(sim::SendMessage(window, 0x0400, 0, 0), c.replaced ? 7 : 0x10400);
  }
}

}  // namespace
