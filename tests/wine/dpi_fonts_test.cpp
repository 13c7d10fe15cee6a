// A change of DPI as the Windows backend handles it, watched in-process where a font handle can
// be read: every control is handed its new font while the one it holds is still alive, the new
// fonts have the new size, and the old ones are deleted afterwards.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <span>
#include <vector>

#include "../common/program_state.h"
#include "app/start_frm.h"
#include "platform/forms.h"
#include "support/wait.h"

namespace testsupport {
namespace {

constexpr UINT_PTR kWatchId = 0x5F0;

// What one control saw of WM_SETFONT.
struct FontChange {
  int count = 0;
  HFONT before = nullptr;
  bool beforeAlive = false;
  HFONT after = nullptr;
};

LRESULT CALLBACK WatchSetFont(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR data) {
  if (message == WM_SETFONT) {
    auto& change = *reinterpret_cast<FontChange*>(data);
    change.before = reinterpret_cast<HFONT>(DefSubclassProc(control, WM_GETFONT, 0, 0));
    change.beforeAlive = GetObjectType(change.before) == OBJ_FONT;
    change.after = reinterpret_cast<HFONT>(wParam);
    ++change.count;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

HWND ControlOf(forms::Form& form, int control) {
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(form.ControlHandle(control)));
}

// The height the font of `points` points has at 144 DPI, as LOGFONT gives it.
LONG HeightAt144(int points) {
  return -MulDiv(points, 144, 72);
}

TEST(HovlarkDpiFonts, EveryControlGetsItsNewFontBeforeTheOldOneIsDeleted) {
  ResetProgramState();
  DiscardMessages();
  forms::Form& form = StartFrm::Instance().form();
  const auto window = reinterpret_cast<HWND>(static_cast<INT_PTR>(form.hWnd()));
  ASSERT_NE(window, nullptr);
  form.Show();

  std::vector<FontChange> changes(StartFrm::kControlCount);
  for (int i = 0; i < StartFrm::kControlCount; ++i) {
    ASSERT_TRUE(SetWindowSubclass(ControlOf(form, i), WatchSetFont, kWatchId,
                                  reinterpret_cast<DWORD_PTR>(&changes[static_cast<size_t>(i)])));
  }
  RECT suggested;
  ASSERT_TRUE(GetWindowRect(window, &suggested));
  suggested.right = suggested.left + (suggested.right - suggested.left) * 3 / 2;
  suggested.bottom = suggested.top + (suggested.bottom - suggested.top) * 3 / 2;
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));

  const std::span<const forms::ControlSpec> layout = StartFrm::Layout();
  for (int i = 0; i < StartFrm::kControlCount; ++i) {
    const FontChange& change = changes[static_cast<size_t>(i)];
    const forms::ControlSpec& spec = layout[static_cast<size_t>(i)];
    SCOPED_TRACE(spec.name);
    RemoveWindowSubclass(ControlOf(form, i), WatchSetFont, kWatchId);
    EXPECT_EQ(change.count, 1);
    EXPECT_TRUE(change.beforeAlive) << "the font it held was deleted before it got the new one";
    LOGFONTW font{};
    ASSERT_EQ(GetObjectW(change.after, sizeof font, &font), static_cast<int>(sizeof font))
        << "the new font is no font";
    // 24 points for the two large buttons, the default 9 points for the rest.
    EXPECT_EQ(font.lfHeight, HeightAt144(spec.font ? spec.font->points : 9));
    EXPECT_NE(GetObjectType(change.before), static_cast<DWORD>(OBJ_FONT))
        << "the old font was not deleted";
  }

  StartFrm::DestroyInstance();
  DiscardMessages();
  ResetProgramState();
}

}  // namespace
}  // namespace testsupport
