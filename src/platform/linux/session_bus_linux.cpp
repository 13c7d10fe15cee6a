/*
 * Connects to the session bus at most once per run and asks the bus daemon itself whether a name
 * has an owner and which unique name owns it. SessionBus keeps whatever Connect returned, and
 * AskBus sends each question through that connection with the shared timeout. With no bus or no
 * reply, the answers fall back to false or to the empty string.
 */
#include "platform/linux/session_bus_linux.h"

namespace platform {
namespace {

GDBusConnection* Connect() {
  // Without the address, the bus is the user's own socket or none.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
    // Without this socket no connection is tried at all.
    const std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
    if (!g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) {
      return nullptr;
    }
  }
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// Asks the bus itself about `name`; nullptr when it did not answer.
GVariant* AskBus(const char* method, const char* name, const char* replyType) {
  GDBusConnection* bus = SessionBus();
  if (!bus) {
    return nullptr;
  }
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, g_variant_new("(s)", name),
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                     kBusCallTimeoutMs, nullptr, nullptr);
}

}  // namespace

GDBusConnection* SessionBus() {
  // A function-local static: Connect runs on the first call only, and a nullptr result is kept as
  // well, so a missing bus is never retried.
  static GDBusConnection* const bus = Connect();
  return bus;
}

bool NameHasOwner(const char* name) {
  GVariant* reply = AskBus("NameHasOwner", name, "(b)");
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

std::string NameOwner(const char* name) {
  GVariant* reply = AskBus("GetNameOwner", name, "(s)");
  if (!reply) {
    return {};
  }
  const gchar* owner = nullptr;
  // "&s" borrows the string inside the reply, so it is copied into result before the reply is
  // released.
  g_variant_get(reply, "(&s)", &owner);
  std::string result = owner;
  g_variant_unref(reply);
  return result;
}

}  // namespace platform
