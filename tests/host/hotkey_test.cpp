/*
 * Drives HotKey::ManageHotKey against the simulated desktop and checks both the system calls it
 * logs and the globals it leaves behind: HotKeyRegistered, InterceptorInstalled, the window's
 * procedure, the modifiers, the key, the id and PrevWndProc. Each HotKeyCase runs its arrange step
 * on the started form's window, clears the log, makes one call, then compares the log once
 * WithHandle has put the real handle in for {H}. The other tests press hotkeys and send messages
 * through the installed HotKeyWndProc. They check that it toggles sampling, forgets a hotkey the
 * system took back, passes other messages on with their results, and never chains onto itself over
 * many refused registrations.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim_test.h"

namespace {

using HotKey::ManageHotKey;

// Each field is compared with the HotKey global of the same meaning after the call, except
// windowProc, which is compared with ProcName's text rather than with an address.
struct HotKeyState {
  // A 16-bit platform boolean, so the helpers below write -1 for a hotkey that is held and 0 for
  // one that is not.
  platform::Bool16 registered;
  bool installed;
  const char* windowProc;  // the window's procedure after the call
  std::int32_t modifiers, virtualKey, id;
};

// arrange brings the window to its starting state before the log is cleared, so its own calls are
// never checked; calls holds {H} placeholders that are filled in with the window's handle.
struct HotKeyCase {
  const char* name;
  std::function<void(platform::WindowHandle)> arrange;
  std::int32_t action;
  std::u16string spec;
  std::vector<std::string> calls;
  bool result;
  HotKeyState after;
};

class HotKeyTest : public SimTest {
 protected:
  // Turns a procedure address into the name used in expected states, so a failed expectation shows
  // which procedure the window points at; any address that is neither known procedure gives
  // "other".
  static std::string ProcName(platform::WndProcAddress proc) {
    if (proc == sim::OwnWndProc()) return "OwnWndProc";
    if (proc == platform::WndProcAddressOf(HotKey::HotKeyWndProc)) return "HotKeyWndProc";
    return "other";
  }
};

// Both helpers use id 1, like every case, so arrange steps and the case's own call act on the same
// registration; their results are ignored.
void Register(platform::WindowHandle h, const char16_t* spec) {
  ManageHotKey(HotKey::kRegister, 1, spec, h);
}
void Unregister(platform::WindowHandle h) {
  ManageHotKey(HotKey::kUnregister, 1, u"", h);
}

// The two calls made when the interceptor is installed: the window's current procedure is read
// first, then HotKeyWndProc is put in its place.
const std::vector<std::string> kInstall = {"GetWindowLongA({H},-4)",
                                           "SetWindowLongA({H},-4,HotKeyWndProc)"};

// The calls of a call that installs the interceptor first (unless `installFirst` is false).
std::vector<std::string> WithInstall(std::vector<std::string> rest, bool installFirst = true) {
  // For example, WithInstall({"RegisterHotKey({H},1,0,65)"}) gives three calls: the two install
  // calls, then the registration. With installFirst false, only the registration is left.
  std::vector<std::string> calls = installFirst ? kInstall : std::vector<std::string>{};
  calls.insert(calls.end(), rest.begin(), rest.end());
  return calls;
}

// What ManageHotKey leaves behind, by name.
// Holding: registered, with the interceptor in front of the window's own procedure.
HotKeyState Holding(std::int32_t modifiers, std::int32_t virtualKey) {
  // The modifiers and key are those the spec named, for example Holding(3, 112) after
  // "Ctrl+Alt,112", where Ctrl+Alt is expected as 3.
  return {.registered = -1,
          .installed = true,
          .windowProc = "HotKeyWndProc",
          .modifiers = modifiers,
          .virtualKey = virtualKey,
          .id = 1};
}
// Refused: nothing registered, but the interceptor stays for the next registration.
HotKeyState Refused(std::int32_t virtualKey) {
  // The refused key stays in HotKeyVirtualKey and the id stays 1, while the modifiers read 0.
  return {.registered = 0,
          .installed = true,
          .windowProc = "HotKeyWndProc",
          .modifiers = 0,
          .virtualKey = virtualKey,
          .id = 1};
}
// Released: the window's own procedure back, whatever the system said to the release.
HotKeyState Released(platform::Bool16 stillRegistered) {
  // The modifiers and key go back to 0 but the id stays 1, which is how a released state differs
  // from kUntouched.
  return {.registered = stillRegistered,
          .installed = false,
          .windowProc = "OwnWndProc",
          .modifiers = 0,
          .virtualKey = 0,
          .id = 1};
}
// Untouched: the state the program starts in.
const HotKeyState kUntouched = {.registered = 0,
                                .installed = false,
                                .windowProc = "OwnWndProc",
                                .modifiers = 0,
                                .virtualKey = 0,
                                .id = 0};

// Idle leaves the window as StartedForm gave it; Active registers ",65", so the case starts with a
// hotkey held and the interceptor installed.
void Idle(platform::WindowHandle) {}
void Active(platform::WindowHandle h) {
  Register(h, u",65");
}

// NameOfCase turns each name into the test's name by keeping its letters and digits.
const HotKeyCase kHotKeyCases[] = {
    {.name = "no modifiers from idle",
     .arrange = Idle,
     .action = HotKey::kRegister,
     .spec = u",65",
     .calls = WithInstall({"RegisterHotKey({H},1,0,65)"}),
     .result = true,
     .after = Holding(0, 65)},
    {.name = "Ctrl+Alt",
     .arrange = Idle,
     .action = HotKey::kRegister,
     .spec = u"Ctrl+Alt,112",
     .calls = WithInstall({"RegisterHotKey({H},1,3,112)"}),
     .result = true,
     .after = Holding(3, 112)},
    {.name = "unregistration from active",
     .arrange = Active,
     .action = HotKey::kUnregister,
     .spec = u"",
     .calls = {"SetWindowLongA({H},-4,OwnWndProc)", "UnregisterHotKey({H},1)"},
     .result = true,
     .after = Released(platform::kFalse)},
    {.name = "second confirmation",
     .arrange =
         [](platform::WindowHandle h) {
           // The registration is released before the case runs, so the case expects the
           // interceptor to be installed again from scratch, with both install calls.
           Register(h, u",65");
           Unregister(h);
         },
     .action = HotKey::kRegister,
     .spec = u",65",
     .calls = WithInstall({"RegisterHotKey({H},1,0,65)"}),
     .result = true,
     .after = Holding(0, 65)},
    {.name = "idle unregistration",
     .arrange = Idle,
     .action = HotKey::kUnregister,
     .spec = u"",
     .calls = WithInstall({"SetWindowLongA({H},-4,OwnWndProc)", "UnregisterHotKey({H},1)"}),
     .result = false,
     .after = Released(platform::kFalse)},
    {.name = "refused registration from idle",
     .arrange = [](platform::WindowHandle) { sim::HoldHotKeyElsewhere(0, 65); },
     .action = HotKey::kRegister,
     .spec = u",65",
     .calls = WithInstall({"RegisterHotKey({H},1,0,65)"}),
     .result = false,
     .after = Refused(65)},
    {.name = "registration after a refused one",
     .arrange =
         [](platform::WindowHandle h) {
           // A refused registration leaves the interceptor installed, so the case's registration
           // of 66 logs no install calls; that is why WithInstall gets false here.
           sim::HoldHotKeyElsewhere(0, 65);
           Register(h, u",65");
         },
     .action = HotKey::kRegister,
     .spec = u",66",
     .calls = WithInstall({"RegisterHotKey({H},1,0,66)"}, false),
     .result = true,
     .after = Holding(0, 66)},
    {.name = "refused unregistration",
     .arrange =
         [](platform::WindowHandle h) {
           // The release is made to fail only after the registration, so only the case's own
           // unregistration is refused: the window gets its own procedure back while
           // HotKeyRegistered stays true.
           Register(h, u",65");
           sim::SetUnregisterHotKeyFails(true);
         },
     .action = HotKey::kUnregister,
     .spec = u"",
     .calls = {"SetWindowLongA({H},-4,OwnWndProc)", "UnregisterHotKey({H},1)"},
     .result = false,
     .after = Released(platform::kTrue)},
    {.name = "registration after a refused unregistration installs the interceptor again",
     .arrange =
         [](platform::WindowHandle h) {
           // The failed release restores the window's procedure and clears InterceptorInstalled
           // while the registration remains. Failures are then switched off, so the case's
           // registration shows both install calls again.
           Register(h, u",65");
           sim::SetUnregisterHotKeyFails(true);
           Unregister(h);
           sim::SetUnregisterHotKeyFails(false);
         },
     .action = HotKey::kRegister,
     .spec = u",66",
     .calls = WithInstall({"RegisterHotKey({H},1,0,66)"}),
     .result = true,
     .after = Holding(0, 66)},
    {.name = "key text with no number changes nothing",
     .arrange = [](platform::WindowHandle h) { Register(h, u"Ctrl,65"); },
     .action = HotKey::kRegister,
     .spec = u"Shift,",
     .calls = {},
     .result = false,
     .after = Holding(2, 65)},
    {.name = "pasted letters change nothing",
     .arrange = Idle,
     .action = HotKey::kRegister,
     .spec = u",abc",
     .calls = {},
     .result = false,
     .after = kUntouched},
};

class HotKeyCallTest : public HotKeyTest, public ::testing::WithParamInterface<HotKeyCase> {};

TEST_P(HotKeyCallTest, MakesItsSystemCallsAndLeavesItsState) {
  const HotKeyCase& c = GetParam();
  // StartedForm returns a shown form with an empty log; arrange runs after it, so its calls land
  // in the log before ClearCalls removes them.
  const platform::WindowHandle h = StartedForm().hWnd();
  c.arrange(h);
  sim::ClearCalls();

  EXPECT_EQ(ManageHotKey(c.action, 1, c.spec, h), c.result);

  EXPECT_TRUE(CallsAre(WithHandle(c.calls, h)));
  EXPECT_EQ(HotKey::HotKeyRegistered, c.after.registered);
  EXPECT_EQ(HotKey::InterceptorInstalled, c.after.installed);
  EXPECT_EQ(ProcName(sim::Find(h)->proc), c.after.windowProc);
  EXPECT_EQ(HotKey::HotKeyModifiers, c.after.modifiers);
  EXPECT_EQ(HotKey::HotKeyVirtualKey, c.after.virtualKey);
  EXPECT_EQ(HotKey::HotKeyId, c.after.id);
  // PrevWndProc is what the interceptor forwards to, so while the interceptor is installed it must
  // be the window's own procedure and never HotKeyWndProc itself.
  if (c.after.installed) {
    EXPECT_EQ(ProcName(HotKey::PrevWndProc), "OwnWndProc");
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, HotKeyCallTest, ::testing::ValuesIn(kHotKeyCases), NameOfCase());

TEST_F(HotKeyTest, HotKeyMessageTogglesSamplingAndStillReachesTheWindow) {
  StartFrm& frm = StartedForm();
  ASSERT_TRUE(ManageHotKey(HotKey::kRegister, 1, u"Ctrl+Alt,113", frm.hWnd()));
  sim::ClearCalls();

  // The first press turns the timer on. The log shows the timer being set, the message forwarded
  // through CallWindowProcA, and the window's own procedure receiving the same message.
  ASSERT_TRUE(sim::PressHotKey(platform::kModControl | platform::kModAlt, 113));
  EXPECT_EQ(frm.Timer1Enabled(), platform::kTrue);
  const std::string h = std::to_string(frm.hWnd());
  // The message's text: the handle, message 786, wParam 1 for the id, and lParam with the key in
  // the high 16 bits and the modifiers in the low ones, so (113 << 16) | 3 = 7405571.
  const std::string hotKeyMessage = h + ",786,1," + std::to_string((113 << 16) | 3) + ")";
  EXPECT_TRUE(CallsAre({"Timer1.Enabled=-1", "CallWindowProcA(OwnWndProc," + hotKeyMessage,
                        "OwnWndProc(" + hotKeyMessage}));

  // The second press of the same combination turns the timer back off.
  ASSERT_TRUE(sim::PressHotKey(platform::kModControl | platform::kModAlt, 113));
  EXPECT_EQ(frm.Timer1Enabled(), platform::kFalse);
}

TEST_F(HotKeyTest, AHotKeyTheSystemTookBackIsNoLongerConfirmed) {
  // On X11 a keyboard change can move the hotkey to keys another program holds.
  StartFrm& frm = StartedForm();
  ASSERT_TRUE(ManageHotKey(HotKey::kRegister, 1, u"Ctrl+Alt,113", frm.hWnd()));
  // Set by hand so that the lost-hotkey message can be seen resetting it to kNoHotKey.
  MainModule::ConfirmedHotKey = u"Ctrl+Alt,113";
  sim::ClearCalls();

  // The simulated window procedure answers 0x10000 plus the message number, so this equality shows
  // that the interceptor returns the window's own result.
  EXPECT_EQ(sim::SendMessage(frm.hWnd(), platform::kWmHotKeyLost, 1, 0),
            0x10000 + static_cast<platform::LResult>(platform::kWmHotKeyLost));
  EXPECT_EQ(MainModule::ConfirmedHotKey, MainModule::kNoHotKey);
  EXPECT_EQ(HotKey::HotKeyRegistered, platform::kFalse);
  EXPECT_EQ(frm.Timer1Enabled(), platform::kFalse);
  // The message still reaches the window.
  EXPECT_NE(std::find(sim::Calls().begin(), sim::Calls().end(),
                      "OwnWndProc(" + std::to_string(frm.hWnd()) + ",32769,1,0)"),
            sim::Calls().end());
}

TEST_F(HotKeyTest, OtherMessagesPassThroughWithTheirResult) {
  StartFrm& frm = StartedForm();
  ASSERT_TRUE(ManageHotKey(HotKey::kRegister, 1, u",65", frm.hWnd()));
  const struct {
    std::uint32_t message;
    platform::WParam wParam;
  } messages[] = {{platform::kWmHotKey, 2}, {platform::kWmHotKey, 0}, {0x0010, 1}, {0x0100, 65}};
  for (const auto& m : messages) {
    SCOPED_TRACE(m.message);
    sim::ClearCalls();
    EXPECT_EQ(sim::SendMessage(frm.hWnd(), m.message, m.wParam, 0),
              0x10000 + static_cast<platform::LResult>(m.message));
    EXPECT_EQ(frm.Timer1Enabled(), platform::kFalse);
    // Exactly two calls are logged, and the first is the forwarding through CallWindowProcA; only
    // its prefix is compared.
    ASSERT_EQ(sim::Calls().size(), 2u);
    EXPECT_EQ(sim::Calls()[0].rfind("CallWindowProcA(OwnWndProc,", 0), 0u);
  }
}

TEST_F(HotKeyTest, AlternatingRefusalsNeverStackTheInterceptor) {
  StartFrm& frm = StartedForm();
  const platform::WindowHandle h = frm.hWnd();
  // Shift with key 66 is taken by another program, so every odd iteration's registration is
  // refused.
  sim::HoldHotKeyElsewhere(platform::kModShift, 66);
  // Recording is off for the loop so the log does not grow over a thousand iterations.
  sim::SetRecording(false);
  for (int i = 0; i < 1000; ++i) {
    // The confirmation's pattern: unregister only what was confirmed, then register.
    const bool confirmed = HotKey::HotKeyRegistered != platform::kFalse;
    if (confirmed) {
      Unregister(h);
    }
    const bool refused = i % 2 == 1;
    EXPECT_EQ(ManageHotKey(HotKey::kRegister, 1, refused ? u"Shift,66" : u"Ctrl,65", h), !refused);
    // After every iteration the window points at the interceptor and the interceptor points at the
    // window's own procedure, which means there is only one level of chaining.
    ASSERT_EQ(sim::Find(h)->proc, platform::WndProcAddressOf(HotKey::HotKeyWndProc));
    ASSERT_EQ(HotKey::PrevWndProc, sim::OwnWndProc());
  }
  sim::SetRecording(true);

  // One press toggles once: a stacked interceptor would toggle twice or never return.
  ASSERT_TRUE(ManageHotKey(HotKey::kRegister, 1, u"Ctrl,65", h));
  sim::ClearCalls();
  ASSERT_TRUE(sim::PressHotKey(platform::kModControl, 65));
  EXPECT_EQ(frm.Timer1Enabled(), platform::kTrue);
  EXPECT_EQ(std::count(sim::Calls().begin(), sim::Calls().end(), "Timer1.Enabled=-1"), 1);

  // Releasing must restore the window's own procedure directly and free Ctrl with key 65 for other
  // programs.
  Unregister(h);
  EXPECT_EQ(sim::Find(h)->proc, sim::OwnWndProc());
  EXPECT_TRUE(sim::HotKeyFree(platform::kModControl, 65));
}

}  // namespace
