#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>

#include "platform/linux/gnome/handles_gnome.h"
#include "platform/linux/pushed_pointer_linux.h"
#include "platform/types.h"

// The GNOME desktop: GNOME Shell's Wayland session, reached through Hovlark's own Shell
// extension on the session bus (org.hovlark.Shell.xml). Only the Shell sees every window,
// Wayland and Xwayland alike, and takes a key from all of them; the extension does that for the
// program and pushes what the probe needs while it samples. The program's own window stays an
// X11 window on Xwayland.
namespace platform::gnome {

// --- Start and end (dbus_gnome.cpp)

// Whether GNOME Shell answers on the session bus.
bool Running();
// What became of the start: the extension serves, or why not.
// kBusy: another run of the program has it.
enum class Start { kServing, kMissing, kDisabled, kTooOld, kBusy };
// Connects to the session bus and registers with the extension; when it serves, follows it
// from then on (it goes and comes back at every screen lock).
Start Begin();
// Registers with the extension if it serves now, and follows it from then on.
Start Connect();
// Gives back the hotkey, stops the pushing and stops listening. Pinned windows stay pinned.
void End();

// --- The extension as the Shell lists it (extension_gnome.cpp)

// Where the Shell has the extension: not at all (not installed, or installed after the Shell
// started), disabled, failed or written for another GNOME, or running.
enum class Listed { kUnknown, kMissing, kDisabled, kBroken, kActive };
Listed ListedState();
// Asks the Shell to enable the extension and waits a few seconds for it to serve.
bool Enable();
// The extension's folder name.
extern const char kUuid[];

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

// --- What the files of this desktop share: the connection (dbus_gnome.cpp)

GDBusConnection* Bus();
inline constexpr char kShell[] = "org.gnome.Shell";
// How long a call into the Shell may take. The extension answers within milliseconds; a busy
// Shell gets a few seconds, as long as any answer the program waits for.
inline constexpr int kCallTimeoutMs = 3000;
// Whether the extension serves the program now (it goes while the screen is locked).
bool Serving();
// Calls a method of the extension and waits for the reply, checked against the interface;
// nullptr on any error, whose D-Bus name goes to `errorName` when given.
GVariant* Call(const char* method, GVariant* args, std::string* errorName = nullptr);

// The latest word from the extension about the pointer and the window under it.
const PushedPointer& Pointer();
void ForgetPointer();
// Takes the extension's (iitus) answer as the pointer's state.
void TakePointer(GVariant* state);
HandleTable& Handles();

// --- Pushing (window_tree_gnome.cpp) and the hotkey (hotkeys_gnome.cpp)

bool Sampling();
// The extension came (back): the hotkey is grabbed again and the pushing asked for again.
void ResumeSampling();
void ResumeHotKeys();
void HotKeyPressed();
void EndHotKeys();

}  // namespace platform::gnome
