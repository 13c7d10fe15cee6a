// Choosing the desktop at start, and what the user is told about it.
#include "platform/linux/desktop_choice_linux.h"

#include <cstdio>

#include "platform/linux/desktop.h"
#include "platform/linux/gnome/gnome.h"
#include "platform/linux/kwin/kwin.h"

namespace platform {
namespace {

// What every limited desktop shares: X11 programs only.
#define HOVLARK_X11_ONLY \
  u"在此之前，本程序只能捕捉和置顶 X11 程序的窗口，热键也只在 X11 程序的窗口处于活动状态时有效。"

constexpr std::u16string_view kXwayland =
    u"注意：这是 Wayland 桌面，本程序经由 Xwayland 运行，只能捕捉和置顶 X11 程序的窗口；"
    u"热键通常也只在 X11 程序的窗口处于活动状态时有效。";
constexpr std::u16string_view kGnomeMissing =
    u"注意：这是 GNOME 的 Wayland 桌面。要捕捉和置顶所有窗口、在任何窗口中使用热键，"
    u"需要本程序随附的 GNOME Shell 扩展“Hovlark”，但 GNOME Shell 尚未载入它。"
    u"刚安装本程序时，请注销并重新登录一次，然后在“扩展”应用中确认“Hovlark”已启用"
    u"。" HOVLARK_X11_ONLY;
constexpr std::u16string_view kGnomeDisabled =
    u"注意：这是 GNOME 的 Wayland 桌面，本程序随附的 GNOME Shell 扩展“Hovlark”已安装但未启用。"
    u"请在“扩展”应用中启用“Hovlark”。" HOVLARK_X11_ONLY;
constexpr std::u16string_view kGnomeAskToEnable =
    u"本程序随附的 GNOME Shell 扩展“Hovlark”已安装但未启用。"
    u"没有它，本程序只能捕捉和置顶 X11 程序的窗口，热键也只在 X11 程序的窗口处于活动状态时有效。"
    u"\r\n\r\n现在启用它吗？";
constexpr std::u16string_view kGnomeTooOld =
    u"注意：这是 GNOME 的 Wayland 桌面，但本程序随附的 GNOME Shell 扩展“Hovlark”"
    u"与本程序的版本不符或无法运行。请重新安装本程序，然后注销并重新登录一次。" HOVLARK_X11_ONLY;

constexpr std::u16string_view kGnomeBusy =
    u"注意：这是 GNOME 的 Wayland 桌面，另一个正在运行的 Hovlark 正在使用本程序的 GNOME Shell "
    u"扩展。"
    u"请先关闭它，再重新启动本程序。" HOVLARK_X11_ONLY;

#undef HOVLARK_X11_ONLY

std::u16string_view g_notice;
std::u16string_view g_start;
bool g_offer = false;

void SayOnTerminal(const char* text) {
  std::fprintf(stderr, "Hovlark: %s\n", text);
}

// GNOME Shell is the compositor: every window through the extension, once it serves.
void ChooseGnome() {
  switch (gnome::Begin()) {
    case gnome::Start::kServing: UseDesktop(kGnomeDesktop); return;
    case gnome::Start::kDisabled:
      g_notice = kGnomeDisabled;
      g_start = kGnomeAskToEnable;
      g_offer = true;
      SayOnTerminal(
          "Hovlark's GNOME Shell extension is disabled; without it only X11 programs' "
          "windows are in reach.");
      return;
    case gnome::Start::kTooOld:
      g_notice = g_start = kGnomeTooOld;
      SayOnTerminal(
          "Hovlark's GNOME Shell extension does not match this program or failed; "
          "reinstall Hovlark, then log out and in once.");
      return;
    case gnome::Start::kBusy:
      g_notice = g_start = kGnomeBusy;
      SayOnTerminal(
          "another Hovlark is using the GNOME Shell extension; until it ends only X11 "
          "programs' windows are in reach.");
      return;
    case gnome::Start::kMissing:
      g_notice = g_start = kGnomeMissing;
      SayOnTerminal(
          "GNOME Shell has not loaded Hovlark's extension; log out and in once after "
          "installing Hovlark. Until then only X11 programs' windows are in reach.");
      return;
  }
}

}  // namespace

void ChooseWaylandDesktop() {
  // Chosen once: an X server that is Xwayland asks again after a Wayland session did.
  static bool chosen = false;
  if (chosen) {
    return;
  }
  chosen = true;
  if (gnome::Running()) {
    ChooseGnome();
    return;
  }
  // KWin's name is on the bus of a Plasma X11 session too: only a Wayland session comes here.
  if (kwin::Running() && kwin::Start()) {
    UseDesktop(kKWinDesktop);
    return;
  }
  g_notice = kXwayland;
  SayOnTerminal(
      "this is a Wayland session. Hovlark runs through XWayland and can only see, "
      "pin and take the hotkey from X11 programs' windows.");
}

std::u16string_view DesktopNotice() {
  return g_notice;
}

std::u16string_view StartNotice() {
  return g_start;
}

bool OfferToEnable() {
  return g_offer;
}

bool EnableExtension() {
  if (!gnome::Enable()) {
    return false;
  }
  UseDesktop(kGnomeDesktop);
  g_notice = {};
  return true;
}

}  // namespace platform
