// The GNOME desktop's connection: the session bus, the extension's name on it, and what the
// extension sends.
#include <gio/gio.h>

#include <string>

#include "platform/linux/gnome/gnome.h"
#include "platform/linux/session_bus_linux.h"

extern const char kGnomeInterfaceXml[];

namespace platform::gnome {
namespace {

constexpr char kName[] = "org.hovlark.Shell";
constexpr char kPath[] = "/org/hovlark/Shell";
constexpr char kInterface[] = "org.hovlark.Shell";
// The interface version this program speaks; an extension that reports less is too old.
constexpr guint32 kVersion = 1;

struct Session {
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;  // the interface, as the extension has it
  guint watch = 0;
  guint signals = 0;
  std::string owner;  // the extension's unique name while it serves the program
  PushedPointer pointer;
  HandleTable handles;
};

Session& S() {
  static Session session;
  return session;
}

const GDBusInterfaceInfo* Interface() {
  return S().node ? S().node->interfaces[0] : nullptr;
}

// The type of a method's reply or a signal's arguments, from the interface file: "(iitus)".
std::string TypeOf(const GDBusArgInfo* const* args) {
  std::string type = "(";
  for (; args && *args; ++args) {
    type += (*args)->signature;
  }
  return type + ")";
}

GVariant* CallOwner(const std::string& owner, const char* method, GVariant* args,
                    std::string* errorName) {
  const GDBusMethodInfo* info =
      g_dbus_interface_info_lookup_method(const_cast<GDBusInterfaceInfo*>(Interface()), method);
  if (!info || owner.empty()) {
    if (args) {
      g_variant_unref(g_variant_ref_sink(args));
    }
    return nullptr;
  }
  const std::string replyType = TypeOf(info->out_args);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      S().bus, owner.c_str(), kPath, kInterface, method, args, G_VARIANT_TYPE(replyType.c_str()),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (error) {
    if (errorName) {
      gchar* name = g_dbus_error_get_remote_error(error);
      *errorName = name ? name : "";
      g_free(name);
    }
    g_error_free(error);
  }
  return reply;
}

// The extension answers only the process that registered; a run killed before this one has
// gone from the bus, so the extension takes the new one.
Start Register(const std::string& owner) {
  std::string error;
  GVariant* reply = CallOwner(owner, "Register", nullptr, &error);
  if (!reply) {
    return error == "org.hovlark.Shell.Error.Refused" ? Start::kBusy : Start::kTooOld;
  }
  guint32 version = 0;
  g_variant_get(reply, "(u)", &version);
  g_variant_unref(reply);
  return version >= kVersion ? Start::kServing : Start::kTooOld;
}

void OnPointer(GVariant* args) {
  TakePointer(args);
}

void OnSignal(GDBusConnection* /*bus*/, const gchar* sender, const gchar* /*path*/,
              const gchar* /*interface*/, const gchar* signal, GVariant* args, gpointer /*data*/) {
  // Anyone on the bus can send a signal to the program: only the extension speaks for the Shell.
  if (sender == nullptr || S().owner != sender) {
    return;
  }
  const GDBusSignalInfo* info =
      g_dbus_interface_info_lookup_signal(const_cast<GDBusInterfaceInfo*>(Interface()), signal);
  if (!info || !g_variant_is_of_type(args, G_VARIANT_TYPE(TypeOf(info->args).c_str()))) {
    return;
  }
  if (g_strcmp0(signal, "Pointer") == 0) {
    OnPointer(args);
  } else if (g_strcmp0(signal, "HotKeyPressed") == 0) {
    HotKeyPressed();
  }
}

// The extension (back) on the bus: after a screen lock the Shell enables it again, and it
// knows nothing of the program until it registers again.
void OnAppeared(GDBusConnection* /*bus*/, const gchar* /*name*/, const gchar* owner,
                gpointer /*data*/) {
  if (S().owner == owner) {
    return;
  }
  if (Register(owner) != Start::kServing) {
    S().owner.clear();
    return;
  }
  S().owner = owner;
  ResumeHotKeys();
  ResumeSampling();
}

void OnVanished(GDBusConnection* /*bus*/, const gchar* /*name*/, gpointer /*data*/) {
  // Disabled (the screen locked, say): it gave back the grab and stopped pushing.
  S().owner.clear();
  S().pointer = {};
}

}  // namespace

// --- gnome.h

Start Connect() {
  Session& s = S();
  // Asked now, not left to the watch: the start-up tells the user what is missing.
  const std::string owner = NameOwner(kName);
  if (owner.empty()) {
    return Start::kMissing;
  }
  const Start start = Register(owner);
  if (start != Start::kServing) {
    return start;
  }
  s.owner = owner;
  // From now on the extension is followed: it goes at every screen lock and comes back after.
  // A program that works without it (on X11 windows only) leaves it alone.
  if (s.watch == 0) {
    s.watch = g_bus_watch_name_on_connection(s.bus, kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             OnAppeared, OnVanished, nullptr, nullptr);
  }
  return start;
}

bool Running() {
  if (!S().bus) {
    S().bus = SessionBus();
  }
  return S().bus && NameHasOwner(kShell);
}

Start Begin() {
  Session& s = S();
  if (!s.bus && !Running()) {
    return Start::kMissing;
  }
  if (!s.node) {
    s.node = g_dbus_node_info_new_for_xml(kGnomeInterfaceXml, nullptr);
    if (!s.node || !s.node->interfaces || !s.node->interfaces[0]) {
      return Start::kMissing;
    }
  }
  if (s.signals == 0) {
    s.signals =
        g_dbus_connection_signal_subscribe(s.bus, nullptr, kInterface, nullptr, kPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, nullptr, nullptr);
  }
  const Start start = Connect();
  if (start != Start::kMissing) {
    return start;
  }
  switch (ListedState()) {
    case Listed::kDisabled: return Start::kDisabled;
    case Listed::kBroken:
    case Listed::kActive:  // enabled, yet it does not serve: it failed
      return Start::kTooOld;
    default: return Start::kMissing;
  }
}

void End() {
  Session& s = S();
  if (!s.bus) {
    return;
  }
  EndHotKeys();
  if (Serving() && Sampling()) {
    if (GVariant* reply = Call("SetSampling", g_variant_new("(b)", FALSE))) {
      g_variant_unref(reply);
    }
  }
  if (s.watch != 0) {
    g_bus_unwatch_name(s.watch);
    s.watch = 0;
  }
  if (s.signals != 0) {
    g_dbus_connection_signal_unsubscribe(s.bus, s.signals);
    s.signals = 0;
  }
  // Whatever was left, the extension gives back once the program's name leaves the bus.
  g_dbus_connection_flush_sync(s.bus, nullptr, nullptr);
}

GDBusConnection* Bus() {
  return S().bus;
}

bool Serving() {
  return !S().owner.empty();
}

GVariant* Call(const char* method, GVariant* args, std::string* errorName) {
  return CallOwner(S().owner, method, args, errorName);
}

const PushedPointer& Pointer() {
  return S().pointer;
}

void ForgetPointer() {
  S().pointer = {};
}

void TakePointer(GVariant* state) {
  gint32 x = 0, y = 0;
  guint64 window = 0;
  guint32 xid = 0;
  const gchar* title = nullptr;
  g_variant_get(state, "(iitu&s)", &x, &y, &window, &xid, &title);
  PushedPointer& p = S().pointer;
  p.known = true;
  p.point = {x, y};
  p.window = S().handles.HandleOf(window, xid);
  p.title = title;
}

HandleTable& Handles() {
  return S().handles;
}

}  // namespace platform::gnome
