// KWin scripts: written to files of the program's own, loaded, run and unloaded through KWin's
// scripting interface, and waited for when their answer is needed now.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "platform/linux/gtk/modal_loop_gtk.h"
#include "platform/linux/kwin/kwin.h"

namespace platform::kwin {
namespace {

// Script files live in $XDG_RUNTIME_DIR/<kFolderPrefix><pid>, one for each script that may be
// loaded, named after it: a run that was killed leaves its folder, and the next run unloads
// what the files name.
constexpr char kFolderPrefix[] = "hovlark-kwin-";

// What every script starts with; see RunOnce in kwin.h.
constexpr char kPrelude[] = R"js(
function send() {
  var call = [receiver, "/org/hovlark/Probe", "org.hovlark.Probe"];
  for (var i = 0; i < arguments.length; ++i) call.push(arguments[i]);
  callDBus.apply(null, call);
}
function shown(c) {
  if (c.minimized || c.deleted) return false;
  return c.onAllDesktops || typeof c.desktop !== "number" || c.desktop === workspace.currentDesktop;
}
// KWin 5 has no windowAt: the highest in the stacking order among the windows whose frame,
// decoration included, holds the point.
function windowAt(p, gone) {
  var best = null, list = workspace.clientList();
  for (var i = 0; i < list.length; ++i) {
    var c = list[i], g = c.frameGeometry;
    if (c === gone || !shown(c) || p.x < g.x || p.y < g.y || p.x >= g.x + g.width ||
        p.y >= g.y + g.height)
      continue;
    if (!best || c.stackingOrder > best.stackingOrder) best = c;
  }
  return best;
}
function facts(p, w) {
  return [p.x, p.y, w ? w.internalId.toString() : "", w && w.windowId ? w.windowId : 0,
          w ? String(w.caption) : ""];
}
function sendFacts(f) { send("Pointer", f[0], f[1], f[2], f[3], f[4]); }
function report(p, w) { sendFacts(facts(p, w)); }
function answer(n) { send("Done", token, n); }
function find(windowId, internalId) {
  var list = workspace.clientList();
  for (var i = 0; i < list.length; ++i) {
    var c = list[i];
    if (c.deleted) continue;
    if (windowId ? c.windowId === windowId : c.internalId.toString() === internalId) return c;
  }
  return null;
}
)js";

// Pushes the pointer and the window under it whenever either may have changed: the pointer
// moved, or a window came, went, moved, changed its stacking or its caption under a still
// pointer (KWin signals no change of the window under the pointer by itself). Only changes go
// out, at most one each 10 ms, the sampling period: a mouse that reports 1000 times a second
// would otherwise wake the program 1000 times a second for samples it never shows. A change
// goes at once when none went in the last 10 ms, else at the end of them, the latest only.
constexpr char kPushing[] = R"js(
var last = null, held = null, pace = new QTimer();
pace.singleShot = true;
pace.interval = 10;
pace.timeout.connect(function () {
  if (!held) return;
  sendFacts(held);
  held = null;
  pace.start();
});
function update(gone) {
  var p = workspace.cursorPos, f = facts(p, windowAt(p, gone)), now = f.join("\n");
  if (now === last) return;
  last = now;
  if (pace.active) {
    held = f;
    return;
  }
  sendFacts(f);
  pace.start();
}
function changed() { update(null); }
function watch(c) {
  c.captionChanged.connect(changed);
  c.frameGeometryChanged.connect(changed);
  c.stackingOrderChanged.connect(changed);
  if (c.minimizedChanged) c.minimizedChanged.connect(changed);
}
workspace.clientList().forEach(watch);
workspace.clientAdded.connect(function (c) { watch(c); update(null); });
workspace.clientRemoved.connect(function (c) { update(c); });
workspace.cursorPosChanged.connect(changed);
if (workspace.currentDesktopChanged) workspace.currentDesktopChanged.connect(changed);
changed();
)js";

struct Waiting {
  int token;
  GMainLoop* loop;
};

struct Scripts {
  std::string folder;
  std::string receiverName;
  int names = 0;
  int tokens = 0;
  std::string pushing;             // the pushing script's name while sampling is on
  std::set<std::string> oneShots;  // one-shot scripts not answered yet
  std::vector<Waiting> waiting;
  std::vector<std::pair<int, int>> answers;  // token, result
};

Scripts& S() {
  static Scripts scripts;
  return scripts;
}

// --- Script files

std::string PathOf(const std::string& name) {
  return S().folder + "/" + name + ".js";
}

std::string NextName() {
  return "hovlark-" + std::to_string(getpid()) + "-" + std::to_string(++S().names);
}

void RemoveFile(const std::string& name) {
  g_unlink(PathOf(name).c_str());
}

// --- Loading, running and unloading

struct Loading {
  std::string name;
  int token;  // a one-shot script's; 0 for the pushing one
};

// A one-shot script that cannot run: its wait ends now, without an answer.
void GiveUp(int token) {
  for (const Waiting& w : S().waiting) {
    if (w.token == token) {
      g_main_loop_quit(w.loop);
    }
  }
}

bool Wanted(const std::string& name) {
  return name == S().pushing || S().oneShots.count(name) != 0;
}

struct ScriptRun {
  std::string name;
  int token;
  int id;
  bool kwin6;  // KWin 6 puts the script at /Scripting/Script<id>
};

void Run(std::unique_ptr<ScriptRun> running);

void OnRun(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptRun> running(static_cast<ScriptRun*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  const bool elsewhere =
      !running->kwin6 && (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                          g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD));
  g_error_free(error);
  if (elsewhere && Wanted(running->name)) {
    running->kwin6 = true;
    Run(std::move(running));
    return;
  }
  GiveUp(running->token);
}

void Run(std::unique_ptr<ScriptRun> running) {
  std::string path = running->kwin6 ? "/Scripting/Script" : "/";
  path += std::to_string(running->id);
  g_dbus_connection_call(Bus(), kKWin, path.c_str(), "org.kde.kwin.Script", "run", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, OnRun, running.release());
}

void OnLoaded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Loading> loading(static_cast<Loading*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  gint32 id = -1;
  if (reply) {
    g_variant_get(reply, "(i)", &id);
    g_variant_unref(reply);
  }
  if (id < 0) {
    RemoveFile(loading->name);  // not loaded: nothing to unload
    GiveUp(loading->token);
    return;
  }
  // Unloaded meanwhile (sampling went off again): KWin took the unload after the load, and the
  // unload's answer removes the file.
  if (Wanted(loading->name)) {
    Run(std::make_unique<ScriptRun>(ScriptRun{loading->name, loading->token, id, false}));
  }
}

// False when the script cannot even be written.
bool Load(const std::string& name, const std::string& body, int token) {
  const std::string source = "var receiver = \"" + S().receiverName +
                             "\";\nvar token = " + std::to_string(token) + ";\n" + kPrelude +
                             "(function () {\n" + body + "\n})();\n";
  const std::string path = PathOf(name);
  if (!g_file_set_contents(path.c_str(), source.data(), static_cast<gssize>(source.size()),
                           nullptr)) {
    return false;
  }
  g_dbus_connection_call(Bus(), kKWin, "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                         g_variant_new("(ss)", path.c_str(), name.c_str()), G_VARIANT_TYPE("(i)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, OnLoaded,
                         new Loading{name, token});
  return true;
}

void OnUnloaded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> name(static_cast<std::string*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    RemoveFile(*name);
  } else {
    // KWin did not answer: the file stays, and the next start unloads the script.
    g_error_free(error);
  }
}

void Unload(const std::string& name) {
  g_dbus_connection_call(Bus(), kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                         g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, OnUnloaded,
                         new std::string(name));
}

// Unloads every script that the files of `folder` name, waiting for KWin to take each, and
// removes the folder: at the end of the program, and for the folder of a run that was killed.
// A file stays when KWin did not answer, for the next start to try again.
void UnloadAll(const std::string& folder) {
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (const gchar* file = g_dir_read_name(dir)) {
      std::string name = file;
      if (!g_str_has_suffix(file, ".js")) {
        continue;
      }
      name.resize(name.size() - 3);
      GVariant* reply = g_dbus_connection_call_sync(
          Bus(), kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
          g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
          kCallTimeoutMs, nullptr, nullptr);
      if (reply) {
        g_variant_unref(reply);
        g_unlink((folder + "/" + file).c_str());
      }
    }
    g_dir_close(dir);
  }
  g_rmdir(folder.c_str());
}

// What runs that ended without cleaning up (killed) left loaded.
void CleanUpScripts(const std::string& runtime) {
  GDir* dir = g_dir_open(runtime.c_str(), 0, nullptr);
  if (!dir) {
    return;
  }
  const std::string prefix = kFolderPrefix;
  std::vector<std::string> left;
  while (const gchar* entry = g_dir_read_name(dir)) {
    const std::string folder = entry;
    if (folder.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    char* end = nullptr;
    const long pid = std::strtol(folder.c_str() + prefix.size(), &end, 10);
    if (end != nullptr && *end == '\0' && ProcessGone(pid)) {
      left.push_back(runtime + "/" + folder);
    }
  }
  g_dir_close(dir);
  for (const std::string& folder : left) {
    UnloadAll(folder);
  }
}

}  // namespace

bool StartScripts(const std::string& receiverName) {
  Scripts& s = S();
  s.receiverName = receiverName;
  const std::string runtime = g_get_user_runtime_dir();
  CleanUpScripts(runtime);
  s.folder = runtime + "/" + kFolderPrefix + std::to_string(getpid());
  return g_mkdir_with_parents(s.folder.c_str(), 0700) == 0;
}

void EndScripts() {
  Scripts& s = S();
  s.pushing.clear();
  s.oneShots.clear();
  // Every script file names a script that may still be loaded, the ones whose asynchronous
  // unloading is still on its way included: KWin takes an unload of a name it has no more.
  if (!s.folder.empty()) {
    UnloadAll(s.folder);
  }
}

void ScriptAnswered(int token, int result) {
  // A late answer, after its wait gave up, is dropped.
  for (const Waiting& w : S().waiting) {
    if (w.token == token) {
      S().answers.emplace_back(token, result);
      g_main_loop_quit(w.loop);
    }
  }
}

bool Pushing() {
  return !S().pushing.empty();
}

std::optional<int> RunOnce(const std::string& body) {
  Scripts& s = S();
  const int token = ++s.tokens;
  const std::string name = NextName();
  if (!Load(name, body, token)) {
    return std::nullopt;
  }
  s.oneShots.insert(name);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  s.waiting.push_back({token, loop});
  const auto answered = [&] {
    return std::find_if(s.answers.begin(), s.answers.end(),
                        [&](const auto& a) { return a.first == token; });
  };
  gtk::RunModalLoop(loop);
  std::erase_if(s.waiting, [&](const Waiting& w) { return w.token == token; });
  g_main_loop_unref(loop);
  s.oneShots.erase(name);
  Unload(name);
  const auto it = answered();
  if (it == s.answers.end()) {
    return std::nullopt;
  }
  const int result = it->second;
  s.answers.erase(it);
  return result;
}

void StartPushing() {
  Scripts& s = S();
  if (!s.pushing.empty()) {
    return;
  }
  s.pushing = NextName();
  if (!Load(s.pushing, kPushing, 0)) {
    s.pushing.clear();
  }
}

void StopPushing() {
  Scripts& s = S();
  if (s.pushing.empty()) {
    return;
  }
  const std::string name = s.pushing;
  s.pushing.clear();
  Unload(name);
}

std::string Quoted(std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return g_ascii_isxdigit(c) || c == '{' || c == '}' || c == '-';
  });
  std::string quoted(1, '"');
  if (plain) {
    quoted.append(text);
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace platform::kwin
