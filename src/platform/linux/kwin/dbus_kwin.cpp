// The KWin desktop's connection: the session bus, and the receiver that KWin's scripts answer.
#include <gio/gio.h>
#include <signal.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "platform/forms.h"
#include "platform/linux/gtk/message_box_gtk.h"
#include "platform/linux/gtk/modal_loop_gtk.h"
#include "platform/linux/kwin/kwin.h"
#include "platform/linux/kwin/scripts/kwin_scripts.h"
#include "platform/linux/session_bus_linux.h"

namespace platform::kwin {
namespace {

// The object path where KWin's scripts call Pointer, Done and Failed; Start registers the receiver
// here before starting the scripts.
constexpr char kReceiverPath[] = "/org/hovlark/Probe";

// One per process: the bus from Running(), the receiver's registration id (0 when none), and what
// the scripts last pushed.
struct Session {
  GDBusConnection* bus = nullptr;
  guint receiver = 0;
  std::string kwinOwner;  // KWin's unique name on the bus
  PushedPointer pointer;
  HandleTable handles;
};

Session& S() {
  static Session session;
  return session;
}

// --- The receiver

void OnPointer(GVariant* args) {
  gint32 x = 0, y = 0, windowId = 0;
  const gchar* internalId = nullptr;
  const gchar* caption = nullptr;
  // The &s forms borrow strings owned by args, so they are valid only during this call.
  g_variant_get(args, "(ii&si&s)", &x, &y, &internalId, &windowId, &caption);
  PushedPointer& p = S().pointer;
  p.known = true;
  p.point = {x, y};
  // The window id arrives as a signed D-Bus int and is reinterpreted as unsigned, keeping its
  // bits.
  p.window = S().handles.HandleOf(static_cast<std::uint32_t>(windowId), internalId);
  p.title = caption;
}

void OnDone(GVariant* args) {
  gint32 token = 0, result = 0;
  g_variant_get(args, "(ii)", &token, &result);
  ScriptAnswered(token, result);
}

void OnFailed(GVariant* args) {
  gint32 token = 0;
  const gchar* detail = nullptr;
  g_variant_get(args, "(i&s)", &token, &detail);
  ScriptFailed(token, detail);
}

void OnMethodCall(GDBusConnection* /*bus*/, const gchar* sender, const gchar* /*path*/,
                  const gchar* /*interface*/, const gchar* method, GVariant* args,
                  GDBusMethodInvocation* invocation, gpointer /*data*/) {
  // Only KWin's scripts speak for KWin: any client of the bus could call here.
  if (sender == nullptr || S().kwinOwner != sender) {
    // Before Start() records KWin's owner, kwinOwner is empty and every caller is refused.
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.AccessDenied", "only KWin's scripts answer here");
    return;
  }
  if (g_strcmp0(method, "Pointer") == 0) {
    OnPointer(args);
  } else if (g_strcmp0(method, "Done") == 0) {
    OnDone(args);
  } else if (g_strcmp0(method, "Failed") == 0) {
    OnFailed(args);
  }
  // Every accepted call, one with an unknown method name too, gets an empty reply so the script's
  // call completes.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

// --- kwin.h

bool Running() {
  // Keeps the bus even when KWin is absent; Start() then skips Running() and fails at the owner
  // lookup.
  S().bus = SessionBus();
  return S().bus && NameHasOwner(kKWin);
}

bool Start() {
  Session& s = S();
  if (!s.bus && !Running()) {
    return false;
  }
  // Passed to the scripts so they know where to call the receiver back.
  const gchar* unique = g_dbus_connection_get_unique_name(s.bus);
  if (!unique || !g_dbus_is_unique_name(unique)) {
    return false;
  }
  s.kwinOwner = NameOwner(kKWin);
  if (s.kwinOwner.empty()) {
    return false;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kProbeXml, nullptr);
  if (!node) {
    return false;
  }
  static const GDBusInterfaceVTable vtable = {OnMethodCall, nullptr, nullptr, {}};
  s.receiver = g_dbus_connection_register_object(s.bus, kReceiverPath, node->interfaces[0], &vtable,
                                                 nullptr, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  if (s.receiver == 0) {
    return false;
  }
  // The receiver is registered first, so the scripts' first answers have somewhere to land; hot
  // keys start only if the scripts did.
  return StartScripts(unique) && StartHotKeys();
}

void End() {
  Session& s = S();
  if (!s.bus) {
    return;
  }
  // Scripts and hot keys end while the receiver is still registered; nothing is done when no bus
  // was ever obtained.
  EndHotKeys();
  EndScripts();
  if (s.receiver != 0) {
    g_dbus_connection_unregister_object(s.bus, s.receiver);
    s.receiver = 0;
  }
}

GDBusConnection* Bus() {
  return S().bus;
}

GVariant* CallAndWait(const char* service, const char* path, const char* interface,
                      const char* method, GVariant* args, const char* replyType) {
  // Owned jointly by the wait and the reply callback: if the deadline passes first, a late
  // callback still finds the loop alive, and the last owner frees loop and reply.
  struct Call {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GVariant* reply = nullptr;
    bool waiting = true;
    ~Call() {
      g_main_loop_unref(loop);
      if (reply) {
        g_variant_unref(reply);
      }
    }
  };
  // Shared with the reply's callback, which may come after the wait gave up.
  auto call = std::make_shared<Call>();
  g_dbus_connection_call(
      Bus(), service, path, interface, method, args, G_VARIANT_TYPE(replyType),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Call>> held(
            static_cast<std::shared_ptr<Call>*>(data));
        Call& c = **held;
        c.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (c.waiting) {
          g_main_loop_quit(c.loop);
        }
      },
      new std::shared_ptr<Call>(call));
  gtk::RunModalLoop(call->loop);
  // A later reply is stored in Call and freed with it, without quitting the loop again.
  call->waiting = false;
  // The caller owns the reply; null on timeout, error, or a reply that came too late.
  return std::exchange(call->reply, nullptr);
}

const PushedPointer& Pointer() {
  return S().pointer;
}

void ForgetPointer() {
  S().pointer = {};
}

// An answer that found no window: known, with window 0 and no title, unlike ForgetPointer's
// not-yet-answered state.
void FailPointer() {
  PushedPointer& p = S().pointer;
  p.known = true;
  p.window = 0;
  p.title.clear();
}

void SayScriptsFailed() {
  forms::gtk::ShowMessageBoxSoon(
      u"KWin 没有运行本程序的脚本，无法读取鼠标下的窗口，置顶和取消也无法使用。\r\n"
      u"请确认 KWin 的脚本功能可用，然后再按一次热键重试。",
      forms::kMbIconExclamation, u"Hovlark");
}

HandleTable& Handles() {
  return S().handles;
}

bool ProcessGone(long pid) {
  // Signal 0 only checks; ESRCH means no such process, EPERM counts as alive, and a pid of 0 or
  // below never counts as gone.
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace platform::kwin
