#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/kwin/handles_kwin.h"
#include "platform/linux/pushed_pointer_linux.h"
#include "platform/types.h"

// The KWin desktop: KDE Plasma's Wayland session, reached through KWin on the session bus.
// KWin's scripts see every window (Wayland and Xwayland alike) and push what the program asks
// for to a receiver of its own on the bus; KDE's global shortcut service, inside KWin, holds
// the hotkey. The program's own window stays an X11 window on Xwayland.
namespace platform::kwin {

// --- Start and end (dbus_kwin.cpp)

// Whether KWin answers on the session bus.
bool Running();
// Connects to the session bus, sets up the receiver and gives back what a run that was killed
// left in KWin. False when the bus or KWin cannot be reached: the X11 desktop is used then.
bool Start();
// Unloads the scripts and unregisters the shortcuts still held. Pinned windows stay pinned.
void End();

// --- The calls of user32.h

int GetCursorPos(Point* point);
WindowHandle WindowFromPoint(Point point);
WindowHandle GetParent(WindowHandle window);
int GetWindowTextA(WindowHandle window, char* buffer, int capacity);
void SamplingSwitched(bool on);
int SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                 unsigned flags);
int RegisterHotKey(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                   std::int32_t virtualKey);
int UnregisterHotKey(WindowHandle window, std::int32_t id);

// --- What the files of this desktop share: the connection (dbus_kwin.cpp)

GDBusConnection* Bus();
// KWin's name on the session bus.
inline constexpr char kKWin[] = "org.kde.KWin";
// How long a call to KWin or to the shortcut service may take. Both answer within milliseconds
// (a one-shot script in 14 ms at most, seen on a loaded machine); a busy KWin gets a few
// seconds, as long as any answer the program waits for.
inline constexpr int kCallTimeoutMs = 3000;

// Calls a method of a service on the session bus and waits for the reply modally (the window
// repaints, what the user does is held, at most kCallTimeoutMs); nullptr when none came.
GVariant* CallAndWait(const char* service, const char* path, const char* interface,
                      const char* method, GVariant* args, const char* replyType);

// The latest word from KWin about the pointer and the window under it.
const PushedPointer& Pointer();
void ForgetPointer();
// KWin cannot tell: no window under the pointer, which stays where it was last seen.
void FailPointer();
HandleTable& Handles();
// Whether process `pid` has ended: what it left behind is nobody's.
bool ProcessGone(long pid);

// --- KWin scripts (scripts_kwin.cpp)

// Unloads what runs that were killed left loaded, and makes the folder of this run's script
// files; the scripts will answer `receiverName` on the bus.
bool StartScripts(const std::string& receiverName);
// Unloads every script still loaded.
void EndScripts();
// A one-shot script's answer has come.
void ScriptAnswered(int token, int result);
// A script threw, or KWin said why it could not run it.
void ScriptFailed(int token, const std::string& detail);
// Tells the user, once, that sampling cannot see the windows (dbus_kwin.cpp).
void SayScriptsFailed();

// Runs `job`, an expression calling one of the one-shot jobs of scripts/common.js, in a script
// of its own and waits for its value, modally, for at most a few seconds; nothing when the
// script cannot run, throws, or KWin does not answer in time.
std::optional<int> RunOnce(const std::string& job);
// Loads the script that pushes every change of the pointer or of the window under it, and runs
// it; unloads it again. Neither waits for KWin.
void StartPushing();
void StopPushing();
// Whether the pushing script is wanted: sampling is on.
bool Pushing();

// The global shortcut service (hotkeys_kwin.cpp): listens for presses and unregisters what a
// killed run left; at the end, unregisters what is still held.
bool StartHotKeys();
void EndHotKeys();

// Quotes text for a script: a JavaScript string literal of `text`, which holds only the
// characters of a UUID or a number.
std::string Quoted(std::string_view text);

}  // namespace platform::kwin
