// Hovlark.exe where users and systems push it: Alt+F4 and Alt+Space with the focus in the key
// box, the window moved to a monitor of another scale (WM_DPICHANGED, which Wine never sends by
// itself), and a start on a system set to 144 DPI.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "expected_layout.h"
#include "support/helper.h"
#include "support/input.h"
#include "support/pixels.h"
#include "support/process.h"
#include "support/program.h"
#include "support/wait.h"
#include "support/window_text.h"

namespace testsupport {
namespace {

// A rectangle of the layout table (tests/common/layout.py), for comparing with what the window
// shows.
Place Expected(const expected_layout::Rect& r) {
  return {r.left, r.top, r.width, r.height};
}

// Where two controls overlap at 144 DPI, the later one is hit; beside the shared part, beyond
// the earlier control's 96-DPI size, the earlier one is. Points in Frame2's client area.
struct HitCase {
  const char* what;
  POINT inFrame2;
  StartFrm::Control hit;
};
const HitCase kHitsAt144[] = {
    {.what = "shared by Alt and Shift", .inFrame2 = {149, 37}, .hit = StartFrm::Check1_2},
    {.what = "Alt alone", .inFrame2 = {143, 37}, .hit = StartFrm::Check1_1},
    {.what = "shared by the key box and 确定", .inFrame2 = {409, 37}, .hit = StartFrm::Command1},
    {.what = "the key box alone", .inFrame2 = {407, 35}, .hit = StartFrm::txtMainKey},
};

// The rows of `window`'s pixels on the screen that hold anything but the button face: the
// height of what is drawn there.
int InkHeight(HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) {
    return -1;
  }
  const Pixels pixels = Pixels::OfScreen(r);
  if (!pixels.valid()) {
    return -1;
  }
  // Two pixels in from every side: the panel's sunken edge is no ink.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  int first = -1, last = -1;
  for (int y = 2; y < pixels.height() - 2; ++y) {
    if (pixels.RowHasInk(y, face, 2)) {
      first = first < 0 ? y : first;
      last = y;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// A value in the program's memory, for messages that carry a pointer the system does not copy
// into the receiving process (WM_DPICHANGED, the tool tip's TTM_ messages).
template <typename T>
class Remote {
 public:
  Remote(HANDLE process, const T& value) : process_(process) {
    address_ = VirtualAllocEx(process, nullptr, sizeof value, MEM_COMMIT, PAGE_READWRITE);
    if (address_ && !WriteProcessMemory(process, address_, &value, sizeof value, nullptr)) {
      VirtualFreeEx(process, address_, 0, MEM_RELEASE);
      address_ = nullptr;
    }
  }
  ~Remote() {
    if (address_) {
      VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
  }
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;
  LPARAM lParam() const { return reinterpret_cast<LPARAM>(address_); }
  explicit operator bool() const { return address_ != nullptr; }
  bool Read(T* value) const {
    return ReadProcessMemory(process_, address_, value, sizeof *value, nullptr) != 0;
  }

 private:
  HANDLE process_;
  void* address_ = nullptr;
};

struct ToolTipSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK NoteToolTip(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<ToolTipSearch*>(param);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == search.processId && ClassOf(window) == "tooltips_class32") {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

// The tool tip window of process `processId`, shown or not.
HWND ToolTipOf(DWORD processId) {
  ToolTipSearch search = {processId, nullptr};
  EnumWindows(NoteToolTip, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Every control where the layout puts it at 144 DPI; Label1 sized to its caption in the larger
// font, 1.5 times its size at 96 DPI, give or take a pixel of rounding.
void ExpectControlsAt144(const Program& program, SIZE label1At96) {
  for (const expected_layout::Control& c : expected_layout::kControlsAt144) {
    const HWND control = program.Control(c.id);
    SCOPED_TRACE(testing::Message() << "control " << Describe(control));
    const Place place = PlaceOf(RectInParent(control));
    if (c.place.width != expected_layout::kOwnSize) {
      EXPECT_EQ(place, Expected(c.place));
      continue;
    }
    EXPECT_EQ(place.left, c.place.left);
    EXPECT_EQ(place.top, c.place.top);
    EXPECT_LE(std::abs(place.width * 2 - label1At96.cx * 3), 3) << "at 96 DPI " << label1At96.cx;
    EXPECT_LE(std::abs(place.height * 2 - label1At96.cy * 3), 3) << "at 96 DPI " << label1At96.cy;
  }
}

SIZE SizeOf(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

class HovlarkHardening : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(program.Start()); }

  HWND Control(StartFrm::Control control) const { return program.Control(control); }

  ::testing::AssertionResult FocusOnKeyBox() {
    if (auto front = program.BringToFront(); !front) {
      return front;
    }
    if (auto click = ClickCentreOf(Control(StartFrm::txtMainKey)); !click) {
      return click;
    }
    return program.WaitForFocus(StartFrm::txtMainKey);
  }

  Program program;
};

TEST_F(HovlarkHardening, AltF4InTheKeyBoxClosesTheWindowAndReleasesTheHotKey) {
  Helper helper;
  ASSERT_TRUE(helper.Start({L"Hovlark hardening helper", {0, 0, 120, 80}}));
  ASSERT_TRUE(program.ConfirmByMessage(true, false, true, L"120"));
  ASSERT_EQ(program.ReportLine(0), "确认热键:Ctrl+Shift,120");
  ASSERT_FALSE(helper.Try(MOD_CONTROL | MOD_SHIFT, VK_F9).ok) << "the program holds it";

  ASSERT_TRUE(FocusOnKeyBox());
  ASSERT_TRUE(PressChord({VK_MENU, VK_F4}));
  EXPECT_EQ(program.process().WaitForExit(), 0u) << "STILL_ACTIVE is " << STILL_ACTIVE;
  EXPECT_FALSE(IsWindow(program.form()));
  EXPECT_TRUE(helper.Try(MOD_CONTROL | MOD_SHIFT, VK_F9).ok) << "Unload released the hotkey";
}

TEST_F(HovlarkHardening, AltSpaceInTheKeyBoxOpensTheSystemMenuAndOtherKeysAreStillCaptured) {
  ASSERT_TRUE(FocusOnKeyBox());
  ASSERT_TRUE(PressChord({VK_F5}));
  ASSERT_EQ(program.WaitForKeyBox({"116"}), KeyBoxState{"116"});

  ASSERT_TRUE(PressChord({VK_MENU, VK_SPACE}));
  HWND menu = nullptr;
  EXPECT_TRUE(WaitUntil([&] { return (menu = FindTopLevel(program.process().id(), L"#32768")); }))
      << "no system menu opened";
  // Alt alone is a key like any other; the Space that went to the menu is not in the box.
  EXPECT_EQ(program.KeyBox(), (KeyBoxState{"18", BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED}));

  ASSERT_TRUE(PressChord({VK_ESCAPE}));
  EXPECT_TRUE(WaitUntil([&] { return !FindTopLevel(program.process().id(), L"#32768"); }))
      << "Escape did not close the system menu";
  ASSERT_TRUE(program.WaitForFocus(StartFrm::txtMainKey));
  ASSERT_TRUE(PressChord({VK_MENU, 'X'}));
  EXPECT_EQ(program.WaitForKeyBox({"88", BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED}),
            (KeyBoxState{"88", BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED}));
  EXPECT_TRUE(program.process().Running());
}

// The key box's tool tip belongs to the box's own parent, the frame: with TTF_IDISHWND the tool
// tip sends its notifications to that window.
TEST_F(HovlarkHardening, TheKeyBoxToolTipIsRegisteredWithTheBoxsParent) {
  const HWND tooltip = ToolTipOf(program.process().id());
  ASSERT_NE(tooltip, nullptr) << "the program has no tool tip";
  DWORD_PTR count = 0;
  ASSERT_TRUE(
      SendMessageTimeoutW(tooltip, TTM_GETTOOLCOUNT, 0, 0, SMTO_ABORTIFHUNG, kWaitMs, &count));
  ASSERT_EQ(count, 1u);
  TTTOOLINFOW tool = {};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  const Remote<TTTOOLINFOW> remote(program.process().handle(), tool);
  ASSERT_TRUE(remote) << "no memory in the program for the tool: " << GetLastError();
  DWORD_PTR found = 0;
  ASSERT_TRUE(SendMessageTimeoutW(tooltip, TTM_ENUMTOOLSW, 0, remote.lParam(), SMTO_ABORTIFHUNG,
                                  kWaitMs, &found));
  ASSERT_TRUE(found);
  ASSERT_TRUE(remote.Read(&tool));
  const HWND box = Control(StartFrm::txtMainKey);
  EXPECT_EQ(reinterpret_cast<HWND>(tool.uId), box);
  EXPECT_EQ(tool.hwnd, GetParent(box)) << "registered with " << Describe(tool.hwnd);
  EXPECT_EQ(tool.hwnd, Control(StartFrm::Frame2));
  EXPECT_TRUE(tool.uFlags & TTF_IDISHWND);
}

TEST_F(HovlarkHardening, ADpiChangeScalesEveryControlAndItsFontsAndTakesTheSuggestedRectangle) {
  ASSERT_TRUE(program.BringToFront());
  // The panel with a report in it, drawn at 96 DPI.
  ASSERT_TRUE(program.ConfirmByMessage(false, false, false, L""));
  ASSERT_EQ(program.ReportLine(0), "确认热键:无");
  const HWND panel = Control(StartFrm::imgState);
  int inkAt96 = 0;
  ASSERT_TRUE(WaitUntil([&] { return (inkAt96 = InkHeight(panel)) > 0; })) << "nothing drawn";
  const SIZE label1At96 = SizeOf(Control(StartFrm::Label1));

  RECT window;
  ASSERT_TRUE(GetWindowRect(program.form(), &window));
  const RECT suggested = {window.left - 20, window.top - 10,
                          window.left - 20 + (window.right - window.left) * 3 / 2 + 7,
                          window.top - 10 + (window.bottom - window.top) * 3 / 2 + 5};
  const Remote<RECT> remote(program.process().handle(), suggested);
  ASSERT_TRUE(remote) << "no memory in the program for the rectangle: " << GetLastError();
  DWORD_PTR result = 1;
  ASSERT_TRUE(SendMessageTimeoutW(program.form(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                                  remote.lParam(), SMTO_ABORTIFHUNG, kWaitMs, &result));
  EXPECT_EQ(result, 0u);

  ASSERT_TRUE(GetWindowRect(program.form(), &window));
  EXPECT_EQ(PlaceOf(window), PlaceOf(suggested));
  ExpectControlsAt144(program, label1At96);
  for (const HitCase& c : kHitsAt144) {
    SCOPED_TRACE(c.what);
    POINT screen = c.inFrame2;
    ASSERT_TRUE(ClientToScreen(Control(StartFrm::Frame2), &screen));
    const HWND hit = WindowFromPoint(screen);
    EXPECT_EQ(hit, Control(c.hit)) << "hit " << Describe(hit);
  }

  // The panel draws the same report in the larger font.
  ASSERT_TRUE(program.BringToFront());
  int inkAt144 = 0;
  EXPECT_TRUE(WaitUntil([&] {
    inkAt144 = InkHeight(panel);
    return std::abs(inkAt144 * 2 - inkAt96 * 3) <= inkAt96 / 5;
  })) << "the report is "
      << inkAt144 << " pixels high, at 96 DPI " << inkAt96;
  EXPECT_EQ(program.ReportLine(0), "确认热键:无");
  EXPECT_TRUE(program.Answers(kWaitMs));
}

// The prefix's DPI for one test: programs started meanwhile read 144 from the registry.
class SystemDpi {
 public:
  explicit SystemDpi(DWORD dpi) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = sizeof previous_;
    hadValue_ = RegQueryValueExW(key_, kValue, nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&previous_), &size) == ERROR_SUCCESS;
    set_ = RegSetValueExW(key_, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                          sizeof dpi) == ERROR_SUCCESS;
  }
  ~SystemDpi() {
    if (!key_) {
      return;
    }
    if (hadValue_) {
      RegSetValueExW(key_, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_),
                     sizeof previous_);
    } else {
      RegDeleteValueW(key_, kValue);
    }
    RegCloseKey(key_);
  }
  SystemDpi(const SystemDpi&) = delete;
  SystemDpi& operator=(const SystemDpi&) = delete;
  explicit operator bool() const { return set_; }

 private:
  static constexpr wchar_t kKey[] = L"Control Panel\\Desktop";
  static constexpr wchar_t kValue[] = L"LogPixels";
  HKEY key_ = nullptr;
  DWORD previous_ = 0;
  bool hadValue_ = false;
  bool set_ = false;
};

TEST(HovlarkAt144Dpi, StartsAtOneAndAHalfTimesItsSize) {
  SIZE label1At96;
  {
    Program at96;
    ASSERT_TRUE(at96.Start());
    label1At96 = SizeOf(at96.Control(StartFrm::Label1));
    EXPECT_EQ(at96.Close(), 0u);
  }
  const SystemDpi dpi(144);
  ASSERT_TRUE(dpi) << "could not set LogPixels";
  Program at144;
  ASSERT_TRUE(at144.Start());
  RECT client;
  ASSERT_TRUE(GetClientRect(at144.form(), &client));
  EXPECT_EQ(PlaceOf(client), Expected(expected_layout::kClientAt144));
  ExpectControlsAt144(at144, label1At96);
  EXPECT_EQ(at144.Close(), 0u);
}

}  // namespace
}  // namespace testsupport
