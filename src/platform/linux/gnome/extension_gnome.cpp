// Hovlark's extension as GNOME Shell lists it (the Shell's extensions interface): whether it is
// there at all, and enabling it when the user agrees.
#include <gio/gio.h>

#include "platform/linux/gnome/gnome.h"
#include "platform/linux/gtk/modal_loop_gtk.h"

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
// How often the program looks whether the extension it enabled serves yet.
constexpr guint kEnableTickMs = 50;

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
  // The Shell loads it from its main loop, after the call has returned: asked again at every
  // tick, for as long as any answer is waited for, the window repainting meanwhile.
  struct Wait {
    GMainLoop* loop;
    bool serving;
  } wait = {g_main_loop_new(nullptr, FALSE), false};
  const guint tick = g_timeout_add(
      kEnableTickMs,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Wait*>(data);
        if (Connect() != Start::kServing) {
          return G_SOURCE_CONTINUE;
        }
        w->serving = true;
        g_main_loop_quit(w->loop);
        return G_SOURCE_REMOVE;
      },
      &wait);
  gtk::RunModalLoop(wait.loop);
  if (!wait.serving) {
    g_source_remove(tick);
  }
  g_main_loop_unref(wait.loop);
  return wait.serving;
}

}  // namespace platform::gnome
