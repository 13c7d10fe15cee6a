// RegisterHotKey on KWin: a global shortcut of KDE's shortcut service (KGlobalAccel, inside
// KWin), which hears the keys whichever window has the focus, Wayland windows' too. Its
// presses come as signals on the session bus and become WM_HOTKEY through the window's
// procedure slot, as the X11 desktop's key grabs do.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/kwin/keys_kwin.h"
#include "platform/linux/kwin/kwin.h"
#include "platform/linux/window_procs_linux.h"
#include "platform/linux/x11/server_keymap_x11.h"
#include "platform/user32.h"
#include "platform/window_proc_slots.h"

namespace platform::kwin {
namespace {

constexpr char kService[] = "org.kde.kglobalaccel";
constexpr char kPath[] = "/kglobalaccel";
constexpr char kInterface[] = "org.kde.KGlobalAccel";
// One component for every run; each run's actions carry its process id, so that two runs
// side by side keep their own hotkeys and a run can tell what a killed one left.
constexpr char kComponent[] = "hovlark";
constexpr char kComponentName[] = "Hovlark";
constexpr char kActionName[] = "开始/停止捕捉鼠标信息";
constexpr char kActionPrefix[] = "hotkey-";
// SetPresent | NoAutoloading: these keys, now, not the ones the service kept from a run before.
constexpr guint32 kSetPresentNoAutoloading = 2 | 4;

struct Registration {
  WindowHandle window;
  std::int32_t id;
  std::string action;
  LParam lParam;  // as WM_HOTKEY carries it: the modifiers, and the virtual key above them
};

guint g_presses = 0;

std::vector<Registration>& Registrations() {
  static std::vector<Registration> registrations;
  return registrations;
}

// Calls the shortcut service and waits for the reply; nullptr when there is none. While the
// program runs, the window repaints meanwhile; at the start, before there is a window, and at
// the end, a plain wait.
bool g_running = false;

GVariant* Call(const char* method, GVariant* args, const char* replyType) {
  if (g_running) {
    return CallAndWait(kService, kPath, kInterface, method, args, replyType);
  }
  return g_dbus_connection_call_sync(Bus(), kService, kPath, kInterface, method, args,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                     kCallTimeoutMs, nullptr, nullptr);
}

GVariant* ActionId(const std::string& action) {
  const gchar* const parts[] = {kComponent, action.c_str(), kComponentName, kActionName};
  return g_variant_new_strv(parts, 4);
}

// Also removes the action from the service's saved settings.
bool Unregister(const std::string& action) {
  GVariant* reply = Call("unregister", g_variant_new("(ss)", kComponent, action.c_str()), "(b)");
  gboolean done = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &done);
    g_variant_unref(reply);
  }
  return done;
}

// The keys the service gave the action: the first of them, 0 for none; nothing when the
// service did not answer.
std::optional<std::int32_t> SetShortcut(const std::string& action, std::int32_t key) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
  g_variant_builder_add(&keys, "i", key);
  GVariant* reply =
      Call("setShortcut",
           g_variant_new("(@asaiu)", ActionId(action), &keys, kSetPresentNoAutoloading), "(ai)");
  if (!reply) {
    return std::nullopt;
  }
  GVariant* given = g_variant_get_child_value(reply, 0);
  gsize count = 0;
  const auto* values =
      static_cast<const gint32*>(g_variant_get_fixed_array(given, &count, sizeof(gint32)));
  const std::int32_t first = count > 0 ? values[0] : 0;
  g_variant_unref(given);
  g_variant_unref(reply);
  return first;
}

// A registration the service did not answer in time may still be carried out once it gets to
// it: this unregistration, sent after it, is carried out after it, whenever that is.
void UnregisterLater(const std::string& action) {
  g_dbus_connection_call(Bus(), kService, kPath, kInterface, "unregister",
                         g_variant_new("(ss)", kComponent, action.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void OnPressed(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
               const gchar* /*interface*/, const gchar* /*signal*/, GVariant* args,
               gpointer /*data*/) {
  if (!g_variant_is_of_type(args, G_VARIANT_TYPE("(ssx)"))) {
    return;
  }
  const gchar* component = nullptr;
  const gchar* action = nullptr;
  gint64 timestamp = 0;
  g_variant_get(args, "(&s&sx)", &component, &action, &timestamp);
  for (const Registration& r : Registrations()) {
    if (g_strcmp0(component, kComponent) == 0 && r.action == action) {
      // A copy: the window procedure may unregister and so change the list.
      const Registration press = r;
      DeliverMessage(press.window, kWmHotKey, static_cast<WParam>(press.id), press.lParam);
      return;
    }
  }
}

// A killed run's shortcut stays active, keeps its keys from everyone else and would come back
// with the service's saved settings: unregister the actions of runs that are gone.
void CleanUpShortcuts() {
  const gchar* const component[] = {kComponent};
  GVariant* reply = Call("allActionsForComponent",
                         g_variant_new("(@as)", g_variant_new_strv(component, 1)), "(aas)");
  if (!reply) {
    return;  // no such component: nothing was left
  }
  GVariantIter* actions = nullptr;
  g_variant_get(reply, "(aas)", &actions);
  std::vector<std::string> gone;
  while (GVariant* actionId = g_variant_iter_next_value(actions)) {
    gsize count = 0;
    const gchar** parts = g_variant_get_strv(actionId, &count);
    if (count >= 2 && g_str_has_prefix(parts[1], kActionPrefix)) {
      char* end = nullptr;
      const long pid = std::strtol(parts[1] + sizeof kActionPrefix - 1, &end, 10);
      if (end != nullptr && *end == '-' && ProcessGone(pid)) {
        gone.emplace_back(parts[1]);
      }
    }
    g_free(parts);
    g_variant_unref(actionId);
  }
  g_variant_iter_free(actions);
  g_variant_unref(reply);
  for (const std::string& action : gone) {
    Unregister(action);
  }
}

// The character Shift makes on the key of `virtualKey` on the layout the keyboard types in now:
// Xwayland's keymap, which KWin keeps the same as its own. 0 when the keymap has no such key.
std::int32_t LayoutShifted(std::int32_t virtualKey) {
  const x11::Keymap& keymap = x11::ServerKeymap();
  const int group = x11::ActiveGroup();
  for (const unsigned keyCode : x11::KeyCodesOf(keymap, virtualKey, group)) {
    for (const x11::KeyRow& row : keymap.rows) {
      if (row.keyCode == keyCode && row.group == group && row.level == 1) {
        if (const std::int32_t shifted = ShiftedQtKey(row.keySym)) {
          return shifted;
        }
      }
    }
  }
  return 0;
}

}  // namespace

bool StartHotKeys() {
  g_presses = g_dbus_connection_signal_subscribe(
      Bus(), kService, "org.kde.kglobalaccel.Component", "globalShortcutPressed", nullptr,
      kComponent, G_DBUS_SIGNAL_FLAGS_NONE, OnPressed, nullptr, nullptr);
  CleanUpShortcuts();
  g_running = true;
  return true;
}

void EndHotKeys() {
  g_running = false;
  for (const Registration& r : Registrations()) {
    Unregister(r.action);
  }
  Registrations().clear();
  if (g_presses != 0) {
    g_dbus_connection_signal_unsubscribe(Bus(), g_presses);
    g_presses = 0;
  }
}

int RegisterHotKey(WindowHandle window, std::int32_t id, std::int32_t modifiers,
                   std::int32_t virtualKey) {
  const std::int32_t key = QtKeyFromHotKey(
      modifiers, virtualKey, (modifiers & kModShift) != 0 ? LayoutShifted(virtualKey) : 0);
  auto& registrations = Registrations();
  // As on Windows: one registration per window and identifier.
  if (window == 0 || key == kNoQtKey || g_presses == 0 ||
      std::any_of(registrations.begin(), registrations.end(),
                  [&](const Registration& r) { return r.window == window && r.id == id; })) {
    return 0;
  }
  const std::string action = kActionPrefix + std::to_string(getpid()) + "-" + std::to_string(id);
  GVariant* reply = Call("doRegister", g_variant_new("(@as)", ActionId(action)), "()");
  if (!reply) {
    UnregisterLater(action);
    return 0;
  }
  g_variant_unref(reply);
  const std::optional<std::int32_t> given = SetShortcut(action, key);
  if (!given) {
    UnregisterLater(action);
    return 0;
  }
  // A combination another component holds comes back as 0.
  if (*given != key) {
    Unregister(action);
    return 0;
  }
  registrations.push_back({window, id, action, HotKeyLParam(modifiers, virtualKey)});
  return 1;
}

int UnregisterHotKey(WindowHandle window, std::int32_t id) {
  auto& registrations = Registrations();
  const auto it =
      std::find_if(registrations.begin(), registrations.end(),
                   [&](const Registration& r) { return r.window == window && r.id == id; });
  if (it == registrations.end() || !Unregister(it->action)) {
    return 0;  // the shortcut may still be held: keep delivering it
  }
  registrations.erase(it);
  return 1;
}

}  // namespace platform::kwin
