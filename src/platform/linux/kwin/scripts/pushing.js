// Pushes the pointer and the window under it whenever either may have changed: the pointer
// moved, or, under a still pointer, a window came, went, moved, changed its stacking, caption,
// desktop or minimised state, or the current desktop or activity changed, or (KWin 6) "show
// desktop" hid or showed it (KWin signals no change of the window under the pointer by itself). Only changes
// go out, at most one each 10 ms, the sampling period: a mouse that reports 1000 times a second
// would otherwise wake the program 1000 times a second for samples it never shows. A change
// goes at once when none went in the last 10 ms, else at the end of them, the latest only.
var last = null, held = null, pace = new QTimer();
pace.singleShot = true;
pace.interval = 10;

var flush = guarded(function () {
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

var changed = guarded(function () { update(null); });

var windowSignals = ["captionChanged", "frameGeometryChanged", "stackingOrderChanged",
                     "minimizedChanged", "desktopsChanged", "desktopChanged",
                     "activitiesChanged", "hiddenByShowDesktopChanged"];
function watch(w) {
  for (var i = 0; i < windowSignals.length; ++i) connect(w, windowSignals[i], changed);
}

function start() {
  pace.timeout.connect(flush);
  windows().forEach(watch);
  onWindowAdded(guarded(function (w) {
    watch(w);
    update(null);
  }));
  onWindowRemoved(guarded(function (w) { update(w); }));
  connect(workspace, "cursorPosChanged", changed);
  connect(workspace, "currentDesktopChanged", changed);
  connect(workspace, "currentActivityChanged", changed);
  // KWin 5.27 tells of (un)minimising only here.
  connect(workspace, "clientMinimized", changed);
  connect(workspace, "clientUnminimized", changed);
  connect(workspace, "stackingOrderChanged", changed);
  update(null);
}
