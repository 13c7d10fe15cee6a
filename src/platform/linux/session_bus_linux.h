#pragma once

#include <gio/gio.h>

#include <string>

// The session bus as the Wayland desktops (KWin, GNOME Shell) reach their compositor.
namespace platform {

// How long a question to the bus or to a compositor may take: each answers within
// milliseconds, and a busy one gets a few seconds, as long as any answer the program waits for.
inline constexpr int kBusCallTimeoutMs = 3000;

// The session bus, connected once; nullptr when the session has none. Never starts one (GLib
// would run dbus-launch): a session without a bus is no Wayland desktop the program reaches.
GDBusConnection* SessionBus();
// Whether `name` has an owner on the bus.
bool NameHasOwner(const char* name);
// The unique name that owns `name`; empty for none.
std::string NameOwner(const char* name);

}  // namespace platform
