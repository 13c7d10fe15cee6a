// Hovlark's extension as GNOME Shell lists it (the Shell's extensions interface): whether it is
// there at all, and enabling it when the user agrees.
#include <gio/gio.h>

#include "platform/linux/gnome/gnome.h"

namespace platform::gnome {

const char kUuid[] = HOVLARK_GNOME_UUID;

namespace {

constexpr char kExtensionsPath[] = "/org/gnome/Shell";
constexpr char kExtensionsInterface[] = "org.gnome.Shell.Extensions";
// The Shell's states of an extension (ExtensionState in the Shell's own code). GNOME 43 calls 1
// and 2 ENABLED and DISABLED, GNOME 45 and later ACTIVE and INACTIVE; later ones add the
// passing states 7 and 8 (deactivating, activating).
constexpr double kActive = 1;
constexpr double kInactive = 2;
constexpr double kError = 3;
constexpr double kOutOfDate = 4;
constexpr double kInitialized = 6;
constexpr double kActivating = 8;
// Enabling loads the extension in the Shell's main loop, after the call has returned.
constexpr gint64 kEnableWaitUs = 5 * G_USEC_PER_SEC;

}  // namespace

Listed ListedState() {
  GVariant* reply = g_dbus_connection_call_sync(
      Bus(), kShell, kExtensionsPath, kExtensionsInterface, "GetExtensionInfo",
      g_variant_new("(s)", kUuid), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr, nullptr);
  if (!reply) {
    return Listed::kUnknown;
  }
  GVariant* info = g_variant_get_child_value(reply, 0);
  // An extension the Shell does not know comes back as an empty dictionary. The state is a
  // double on the bus.
  double state = -1;
  const bool listed = g_variant_lookup(info, "state", "d", &state);
  g_variant_unref(info);
  g_variant_unref(reply);
  if (!listed) {
    return Listed::kMissing;
  }
  if (state == kActive || state == kActivating) {
    return Listed::kActive;
  }
  if (state == kInactive || state == kInitialized) {
    return Listed::kDisabled;
  }
  if (state == kError || state == kOutOfDate) {
    return Listed::kBroken;
  }
  return Listed::kDisabled;
}

bool Enable() {
  GVariant* reply = g_dbus_connection_call_sync(
      Bus(), kShell, kExtensionsPath, kExtensionsInterface, "EnableExtension",
      g_variant_new("(s)", kUuid), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
      nullptr, nullptr);
  if (!reply) {
    return false;
  }
  gboolean done = FALSE;
  g_variant_get(reply, "(b)", &done);
  g_variant_unref(reply);
  if (!done) {
    return false;
  }
  // The name comes through the watch, which registers the program; until then, the loop runs.
  // A tick wakes the loop now and then to look at the clock.
  const gint64 deadline = g_get_monotonic_time() + kEnableWaitUs;
  const guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!Serving() && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return Serving();
}

}  // namespace platform::gnome
