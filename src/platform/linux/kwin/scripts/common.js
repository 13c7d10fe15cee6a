// What every script of the program holds. The loader puts two lines before it:
//   var receiver = "…";  the program's unique name on the session bus
//   var token = n;       this script's number, which every answer carries
// and one after it, which starts the script's job.
//
// KWin 6 renamed what KWin 5.27 offers; both shapes of each question stand side by side here,
// chosen by what the running KWin has, never by its version.
var kwin6 = typeof workspace.windowList === "function";

// --- Talking to the program

function send() {
  var call = [receiver, "/org/hovlark/Probe", "org.hovlark.Probe"];
  for (var i = 0; i < arguments.length; ++i) call.push(arguments[i]);
  callDBus.apply(null, call);
}

// The pointer at p over window w (null: none): x, y, the window's internalId ("" for none),
// its X id (0 for a Wayland window, and on KWin 6, whose scripts give none), its caption.
function facts(p, w) {
  return [p.x, p.y, w ? w.internalId.toString() : "", w && w.windowId ? w.windowId : 0,
          w ? String(w.caption) : ""];
}
function sendFacts(f) { send("Pointer", f[0], f[1], f[2], f[3], f[4]); }
function report(p, w) { sendFacts(facts(p, w)); }

// Anything that throws ends in the program as an error it shows, never as a silent script.
function fail(e) { send("Failed", token, String(e && e.stack ? e + "\n" + e.stack : e)); }
function guarded(f) {
  return function () {
    try {
      return f.apply(null, arguments);
    } catch (e) {
      fail(e);
    }
  };
}
// A one-shot script: its job's result, or its error.
function run(job) {
  var result;
  try {
    result = job();
  } catch (e) {
    fail(e);
    return;
  }
  send("Done", token, result);
}

// --- Windows

function windows() { return kwin6 ? workspace.windowList() : workspace.clientList(); }

// Connects f to a signal of obj when obj has it: KWin 5.27 and 6 each lack some.
function connect(obj, signal, f) {
  if (obj[signal] && typeof obj[signal].connect === "function") obj[signal].connect(f);
}
function onWindowAdded(f) { connect(workspace, kwin6 ? "windowAdded" : "clientAdded", f); }
function onWindowRemoved(f) { connect(workspace, kwin6 ? "windowRemoved" : "clientRemoved", f); }

// Whether window w shows on the current desktop and activity.
function onCurrentDesktop(w) {
  if (w.onAllDesktops) return true;
  if (kwin6) {
    var desktops = w.desktops;  // empty: on all of them
    if (desktops.length === 0) return true;
    for (var i = 0; i < desktops.length; ++i) {
      if (desktops[i] === workspace.currentDesktop) return true;
    }
    return false;
  }
  return typeof w.desktop !== "number" || w.desktop === workspace.currentDesktop;
}
function onCurrentActivity(w) {
  var activities = w.activities;  // empty: on all of them
  return !activities || activities.length === 0 ||
         activities.indexOf(workspace.currentActivity) >= 0;
}
function shown(w) {
  if (w.deleted || w.minimized) return false;
  return onCurrentDesktop(w) && onCurrentActivity(w);
}

// The topmost shown window whose frame, decoration included, holds point p; `gone` is a window
// being removed, which KWin may still list. KWin 6 answers this itself (topmost first; it
// takes a point only in the form of its own cursorPos); KWin 5.27 has no such question, so it
// is the highest in the stacking order among the windows that hold the point.
function windowAt(p, gone) {
  if (typeof workspace.windowAt === "function") {
    var point = workspace.cursorPos;
    point.x = p.x;
    point.y = p.y;
    var found = workspace.windowAt(point, 3);
    for (var i = 0; i < found.length; ++i) {
      if (found[i] !== gone && shown(found[i])) return found[i];
    }
    return null;
  }
  var best = null, list = windows();
  for (var j = 0; j < list.length; ++j) {
    var w = list[j], g = w.frameGeometry;
    if (w === gone || !shown(w) || p.x < g.x || p.y < g.y || p.x >= g.x + g.width ||
        p.y >= g.y + g.height)
      continue;
    if (!best || w.stackingOrder > best.stackingOrder) best = w;
  }
  return best;
}

// A window by the keys the program keeps for it: its X id (0: none) or its internalId.
function find(windowId, internalId) {
  var list = windows();
  for (var i = 0; i < list.length; ++i) {
    var w = list[i];
    if (w.deleted) continue;
    if (windowId ? w.windowId === windowId : w.internalId.toString() === internalId) return w;
  }
  return null;
}

// --- The one-shot jobs

// The pointer and the window under it, now.
function probe() {
  var p = workspace.cursorPos;
  report(p, windowAt(p, null));
  return 1;
}

// Sets keep-above and reads it back: 1 when KWin shows the state asked for, 0 when not, -1
// when the window is gone.
function setKeepAbove(windowId, internalId, above) {
  var w = find(windowId, internalId);
  if (!w) return -1;
  w.keepAbove = above;
  return w.keepAbove === above ? 1 : 0;
}
