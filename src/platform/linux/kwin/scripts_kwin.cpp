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
#include "platform/linux/kwin/scripts/kwin_scripts.h"

namespace platform::kwin {
namespace {

// Script files live in $XDG_RUNTIME_DIR/<kFolderPrefix><pid>, one for each script that may be
// loaded, named after it: a run that was killed leaves its folder, and the next run unloads
// what the files name.
constexpr char kFolderPrefix[] = "hovlark-kwin-";

struct Waiting {
  int token;
  GMainLoop* loop;
};

// Tests of the program's own make every script throw at once (HOVLARK_KWIN_FAULT=throw), or
// one-shot scripts answer a second late (=slow).
enum class Fault { kNone, kThrow, kSlow };

struct Scripts {
  std::string folder;
  std::string receiverName;
  int names = 0;
  int tokens = 0;
  Fault fault = Fault::kNone;
  // KWin 6 puts a loaded script at /Scripting/Script<id>, KWin 5 at /<id>: learnt at the first run.
  bool kwin6Paths = false;
  bool pushingWanted = false;  // sampling is on
  std::string pushing;         // the pushing script's name while it is loaded
  int pushingToken = 0;
  bool pushingFailed = false;      // said once for each start of sampling
  std::set<std::string> oneShots;  // one-shot scripts not answered yet
  // Scripts KWin refused to load: their names may be another's, which must stay loaded.
  std::set<std::string> refused;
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

// What a script is made of: the two lines only the loader knows, the functions every script
// shares, then its job.
std::string Source(int token, const std::string& job) {
  return "var receiver = \"" + S().receiverName + "\";\nvar token = " + std::to_string(token) +
         ";\n" + kCommonJs + job;
}

// --- Failures

void Unload(const std::string& name);

// A one-shot script that cannot run: its wait ends now, without an answer.
void GiveUp(int token) {
  for (const Waiting& w : S().waiting) {
    if (w.token == token) {
      g_main_loop_quit(w.loop);
    }
  }
}

// The pushing script was refused or threw: sampling goes on with no window under the pointer,
// so that the panel does not stand still on an old report, and the user is told once why.
void PushingFailed() {
  Scripts& s = S();
  if (!s.pushingWanted) {
    return;  // sampling went off meanwhile: nothing to say
  }
  if (!s.pushing.empty()) {
    Unload(s.pushing);
    s.pushing.clear();
  }
  FailPointer();
  if (!s.pushingFailed) {
    s.pushingFailed = true;
    SayScriptsFailed();
  }
}

void Failed(int token) {
  if (token != 0 && token == S().pushingToken) {
    PushingFailed();
  } else {
    GiveUp(token);
  }
}

bool Wanted(const std::string& name) {
  return name == S().pushing || S().oneShots.count(name) != 0;
}

// --- Loading, running and unloading

struct ScriptRun {
  std::string name;
  int token;
  int id;
  bool kwin6;  // tried at /Scripting/Script<id>
};

void Run(std::unique_ptr<ScriptRun> running);

void OnRun(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptRun> running(static_cast<ScriptRun*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    S().kwin6Paths = running->kwin6;
    g_variant_unref(reply);
    return;
  }
  const bool elsewhere = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
  const bool wanted = Wanted(running->name);
  if (wanted && elsewhere && running->kwin6 == S().kwin6Paths) {
    g_error_free(error);
    running->kwin6 = !running->kwin6;
    Run(std::move(running));
    return;
  }
  if (wanted) {
    g_printerr("Hovlark: KWin did not run the script: %s\n", error->message);
    Failed(running->token);
  }
  g_error_free(error);
}

void Run(std::unique_ptr<ScriptRun> running) {
  std::string path = running->kwin6 ? "/Scripting/Script" : "/";
  path += std::to_string(running->id);
  g_dbus_connection_call(Bus(), kKWin, path.c_str(), "org.kde.kwin.Script", "run", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, OnRun, running.release());
}

struct Loading {
  std::string name;
  int token;
};

void OnLoaded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Loading> loading(static_cast<Loading*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  gint32 id = -1;
  const bool answered = reply != nullptr;
  std::string detail = "KWin refused to load the script";
  if (reply) {
    g_variant_get(reply, "(i)", &id);
    g_variant_unref(reply);
  } else {
    detail = std::string("KWin did not load the script: ") + error->message;
    g_error_free(error);
  }
  if (id < 0) {
    // Refused: nothing to unload. Not answered in time: KWin may still load it when it gets to
    // it, and the unload that follows, sent after the load, comes after it.
    if (answered) {
      RemoveFile(loading->name);
      S().refused.insert(loading->name);
    }
    if (Wanted(loading->name)) {
      g_printerr("Hovlark: %s\n", detail.c_str());
      Failed(loading->token);
    }
    return;
  }
  // Unloaded meanwhile (sampling went off again): KWin took the unload after the load, and the
  // unload's answer removes the file.
  if (Wanted(loading->name)) {
    Run(std::make_unique<ScriptRun>(ScriptRun{loading->name, loading->token, id, S().kwin6Paths}));
  }
}

// False when the script cannot even be written.
bool Load(const std::string& name, const std::string& source, int token) {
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
    // KWin did not answer: the file stays, and the end or the next start unloads the script.
    g_error_free(error);
  }
}

void Unload(const std::string& name) {
  if (S().refused.erase(name) != 0) {
    return;
  }
  g_dbus_connection_call(Bus(), kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                         g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, OnUnloaded,
                         new std::string(name));
}

// KWin numbers a new script by how many are loaded and reaches it by that number: a script
// loaded while one of ours that came later than an unloaded one is still loaded would share
// its number, and never run. So the pushing script is loaded only while no one-shot script is.
void LoadPushing() {
  Scripts& s = S();
  if (!s.pushingWanted || !s.pushing.empty() || !s.oneShots.empty()) {
    return;
  }
  s.pushing = NextName();
  s.pushingToken = ++s.tokens;
  const std::string job = s.fault == Fault::kThrow
                              ? "guarded(function () { throw new Error(\"test\"); })();\n"
                              : std::string(kPushingJs) + "guarded(start)();\n";
  if (!Load(s.pushing, Source(s.pushingToken, job), s.pushingToken)) {
    s.pushing.clear();
    PushingFailed();
  }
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
  const gchar* fault = g_getenv("HOVLARK_KWIN_FAULT");
  s.fault = g_strcmp0(fault, "throw") == 0  ? Fault::kThrow
            : g_strcmp0(fault, "slow") == 0 ? Fault::kSlow
                                            : Fault::kNone;
  const std::string runtime = g_get_user_runtime_dir();
  CleanUpScripts(runtime);
  s.folder = runtime + "/" + kFolderPrefix + std::to_string(getpid());
  return g_mkdir_with_parents(s.folder.c_str(), 0700) == 0;
}

void EndScripts() {
  Scripts& s = S();
  s.pushingWanted = false;
  s.pushing.clear();
  s.oneShots.clear();
  // Every script file names a script that may still be loaded, the ones whose asynchronous
  // unloading is still on its way included: KWin takes an unload of a name it has no more.
  if (!s.folder.empty()) {
    UnloadAll(s.folder);
    s.folder.clear();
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

void ScriptFailed(int token, const std::string& detail) {
  g_printerr("Hovlark: a KWin script failed: %s\n", detail.c_str());
  Failed(token);
}

bool Pushing() {
  return S().pushingWanted;
}

std::optional<int> RunOnce(const std::string& job) {
  Scripts& s = S();
  const int token = ++s.tokens;
  const std::string name = NextName();
  std::string call = "run(function () { return " + job + "; });\n";
  if (s.fault == Fault::kThrow) {
    call = "run(function () { throw new Error(\"test\"); });\n";
  } else if (s.fault == Fault::kSlow) {
    call =
        "var late = new QTimer();\nlate.singleShot = true;\nlate.interval = 1000;\n"
        "late.timeout.connect(function () { " +
        call + " });\nlate.start();\n";
  }
  if (!Load(name, Source(token, call), token)) {
    return std::nullopt;
  }
  s.oneShots.insert(name);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  s.waiting.push_back({token, loop});
  gtk::RunModalLoop(loop);
  std::erase_if(s.waiting, [&](const Waiting& w) { return w.token == token; });
  g_main_loop_unref(loop);
  s.oneShots.erase(name);
  Unload(name);
  // Sampling switched on while this one waited.
  LoadPushing();
  const auto it = std::find_if(s.answers.begin(), s.answers.end(),
                               [&](const auto& a) { return a.first == token; });
  if (it == s.answers.end()) {
    return std::nullopt;
  }
  const int result = it->second;
  s.answers.erase(it);
  return result;
}

void StartPushing() {
  Scripts& s = S();
  s.pushingWanted = true;
  s.pushingFailed = false;
  LoadPushing();
}

void StopPushing() {
  Scripts& s = S();
  s.pushingWanted = false;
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
