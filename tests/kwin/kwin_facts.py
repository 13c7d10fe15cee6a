#!/usr/bin/python3
"""Shows, on the KWin of this machine, what the KWin desktop relies on: the scripting API, the
pushes of a script to a program on the session bus (how often and how fast), keep-above,
global shortcuts (conflicts, what a killed client leaves behind, how to clean up), the
accessibility bus. Prints one line per fact; run it inside scripts/kwin-harness.sh:

  scripts/kwin-harness.sh -- env HOVLARK_KWIN_FAKE_INPUT=build/linux/tests/kwin/kwin-fake-input \\
      /usr/bin/python3 -B tests/kwin/kwin_facts.py
"""

import json
import os
import signal
import statistics
import subprocess
import sys
import time
import warnings

warnings.filterwarnings("ignore", category=DeprecationWarning)

from kwin_support import (  # noqa: E402
    KEY_LEFTALT, KEY_LEFTCTRL, KEY_LEFTMETA, KEY_LEFTSHIFT, POINTER_SCRIPT, QT_ALT, QT_CTRL,
    QT_META, QT_SHIFT, Bus, FakeInput, GlobalShortcut, KWinScript, TargetWindow, WaylandTarget,
    evaluate, evdev_f, qt_f, wait_until, wait_window_of_pid, window_of_pid, windows)


def fact(name, value):
    print(f"{name}: {value}", flush=True)


def scripting(bus):
    fact("kwin-wayland package", subprocess.run(
        ["dpkg-query", "-W", "-f", "${Version}", "kwin-wayland"], capture_output=True,
        text=True).stdout)
    api = evaluate(bus, """
var names = {};
for (var k in workspace) names[k] = typeof workspace[k];
var c = workspace.clientList()[0], window = {};
if (c) for (var k in c) window[k] = typeof c[k];
return {workspace: names, window: window};
""")
    for name in ("cursorPos", "clientList", "stackingOrder", "windowList", "windowAt",
                 "getClient", "cursorPosChanged", "clientAdded", "clientRemoved"):
        fact(f"workspace.{name}", api["workspace"].get(name, "absent"))
    for name in ("caption", "internalId", "windowId", "frameGeometry", "stackingOrder",
                 "keepAbove", "pid", "minimized", "deleted", "managed", "desktopWindow",
                 "dock", "onAllDesktops", "desktop", "captionChanged", "stackingOrderChanged",
                 "keepAboveChanged", "windowClosed", "frameGeometryChanged"):
        fact(f"window.{name}", api["window"].get(name, "absent"))
    name = f"hovlark-facts-{os.getpid()}"
    first = KWinScript(bus, "", name)
    try:
        second = bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                          __import__("gi.repository.GLib", fromlist=["GLib"]).Variant(
                              "(ss)", (str(first.path), name)), "(i)")[0]
        fact("loadScript of a name already loaded", f"id {second}")
    finally:
        fact("unloadScript of a loaded script", first.close())
    fact("isScriptLoaded after unload", first.loaded())
    fact("unloadScript of a name not loaded", first.close())
    fact("callDBus argument types (int, 1.5, true, string, [1,2])", evaluate_types(bus))
    times = []
    for _ in range(20):
        start = time.monotonic()
        evaluate(bus, "return workspace.clientList().length;")
        times.append((time.monotonic() - start) * 1000)
    fact("a one-shot script (load, run, answer, unload) in ms: median, max",
         f"{statistics.median(times):.1f}, {max(times):.1f}")


def evaluate_types(bus):
    bus.clear()
    with KWinScript(bus, 'push("Types", 42, 1.5, true, "text", [1, 2]);'):
        message = wait_until(lambda: bus.messages("Types"), "the pushed types")[0]
    return message["signature"]


def targets_and_stacking(bus, wayland, x11):
    for w in windows(bus):
        fact("window", json.dumps(w, ensure_ascii=False))
    second = WaylandTarget(size="200x150")
    try:
        mine = wait_window_of_pid(bus, second.pid)
        fact("caption of a second window with the same title", mine["caption"])
        fact("its code points", " ".join(f"{ord(ch):04x}" for ch in mine["caption"][-5:]))
    finally:
        second.quit()
    order = lambda: {w["pid"]: w["stackingOrder"] for w in windows(bus)}  # noqa: E731
    before = order()
    low = min(before, key=before.get)
    lowest = window_of_pid(bus, low)
    evaluate(bus, f'windowById("{lowest["internalId"]}").keepAbove = true; return 0;')
    fact("stackingOrder before and after keepAbove on the lowest window",
         f"{before} -> {order()}")
    evaluate(bus, f'windowById("{lowest["internalId"]}").keepAbove = false; return 0;')
    fact("stackingOrder after keepAbove is released", order())


def cursor_pushes(bus, fake):
    with KWinScript(bus, POINTER_SCRIPT):
        fake.move(5, 5)
        wait_until(lambda: any(m["args"][:2] == (5, 5) for m in bus.messages("Pointer")),
                   "the first push")
        latencies = []
        for i in range(100):
            bus.clear()
            x, y = 100 + i, 200 + (i % 7)
            start = time.monotonic()
            fake.move(x, y)
            pushed = wait_until(
                lambda: next((m for m in bus.messages("Pointer") if m["args"][:2] == (x, y)), None),
                "the push")
            latencies.append((pushed["time"] - start) * 1000)
        fact("push after a pointer move (ms, fake-input round trip included): median, 95%, max",
             f"{statistics.median(latencies):.2f}, "
             f"{sorted(latencies)[94]:.2f}, {max(latencies):.2f}")
        bus.clear()
        start = time.monotonic()
        for i in range(500):
            fake.move(10 + i % 300, 10 + i // 300)
        elapsed = time.monotonic() - start
        wait_until(lambda: any(m["args"][:2] == (10 + 499 % 300, 10 + 499 // 300)
                               for m in bus.messages("Pointer")), "the last push")
        fact("pushes for 500 moves as fast as fake input goes",
             f"{len(bus.messages('Pointer'))} in {elapsed:.2f} s")
        bus.clear()
        fake.move(10 + 499 % 300, 10 + 499 // 300)
        fake.move(600, 10)
        wait_until(lambda: any(m["args"][:2] == (600, 10) for m in bus.messages("Pointer")),
                   "the push")
        fact("pushes for a move to where the pointer already is, then a real move",
             len(bus.messages("Pointer")))


def pointer_reports(bus, fake, wayland, x11):
    rows = []
    with KWinScript(bus, POINTER_SCRIPT):
        for pid in (wayland.pid, x11.process.pid):
            w = window_of_pid(bus, pid)
            x, y = w["frame"][0] + 5, w["frame"][1] + 5
            bus.clear()
            fake.move(x, y)
            message = wait_until(
                lambda: next((m for m in bus.messages("Pointer") if m["args"][:2] == (x, y)), None),
                "the push")
            rows.append(f"({x},{y}) -> {message['args'][3]!r} "
                        f"{'same window' if message['args'][2] == w['internalId'] else 'OTHER'}")
    fact("window under the pointer from the pushes", "; ".join(rows))


def shortcuts(bus, fake):
    ctrl_shift_f9 = QT_CTRL | QT_SHIFT | qt_f(9)
    fact("Qt key code of Ctrl+Shift+F9", f"{ctrl_shift_f9} (0x{ctrl_shift_f9:08x})")
    first = GlobalShortcut(bus, "hovlark-facts-a", "probe", "Facts A")
    fact("component object path of hovlark-facts-a", first.path)
    fact("setShortcut on a free combination gives", first.set_keys([ctrl_shift_f9]))
    first.listen()
    fake.tap(KEY_LEFTCTRL, KEY_LEFTSHIFT, evdev_f(9))
    pressed = wait_until(first.presses, "globalShortcutPressed")
    fact("globalShortcutPressed (signature, arguments)",
         f"{pressed[0]['signature']} {pressed[0]['args']}")
    second = GlobalShortcut(bus, "hovlark-facts-b", "probe", "Facts B")
    fact("setShortcut by another component on the held combination gives",
         second.set_keys([ctrl_shift_f9]))
    fact("isGlobalShortcutAvailable for the other component", bus.call(
        GlobalShortcut.SERVICE, GlobalShortcut.PATH, GlobalShortcut.INTERFACE,
        "isGlobalShortcutAvailable", glib_variant("(is)", (ctrl_shift_f9, "hovlark-facts-b")),
        "(b)")[0])
    fact("unregister of the holder", first.unregister())
    fact("setShortcut by the other component after that gives", second.set_keys([ctrl_shift_f9]))
    fact("setShortcut with no keys (release) gives", second.set_keys([]))
    fact("unregister of the other", second.unregister())
    fact("unregister of an unknown action", GlobalShortcut(bus, "hovlark-facts-c", "x").unregister())

    # A client that registers and is killed.
    code = ("import sys, time; sys.path.insert(0, %r)\n"
            "from kwin_support import Bus, GlobalShortcut\n"
            "s = GlobalShortcut(Bus(own_name=False), 'hovlark-facts-killed', 'probe', 'Killed')\n"
            "print(s.set_keys([%d]), flush=True)\n"
            "time.sleep(600)\n") % (os.path.dirname(os.path.abspath(__file__)), ctrl_shift_f9)
    child = subprocess.Popen([sys.executable, "-B", "-c", code], stdout=subprocess.PIPE, text=True)
    fact("the killed client's keys before it was killed", child.stdout.readline().strip())
    child.send_signal(signal.SIGKILL)
    child.wait()
    components = bus.call(GlobalShortcut.SERVICE, GlobalShortcut.PATH, GlobalShortcut.INTERFACE,
                          "allMainComponents", None, "(aas)")[0]
    fact("components after the kill", components)
    other = GlobalShortcut(bus, "hovlark-facts-d", "probe", "Facts D")
    fact("another component's setShortcut on the killed client's keys gives",
         other.set_keys([ctrl_shift_f9]))
    stale = GlobalShortcut(bus, "hovlark-facts-killed", "probe", "Killed")
    stale.listen()
    bus.clear()
    fake.tap(KEY_LEFTCTRL, KEY_LEFTSHIFT, evdev_f(9))
    wait_until(stale.presses, "the stale component's signal")
    fact("the killed client's shortcut still fires", "yes, on " + stale.path)
    fact("the same component registered again keeps its keys", stale.keys())
    fact("cleanup: unregister of the stale action", stale.unregister())
    fact("components after the cleanup", bus.call(
        GlobalShortcut.SERVICE, GlobalShortcut.PATH, GlobalShortcut.INTERFACE,
        "allMainComponents", None, "(aas)")[0])
    fact("then another component's setShortcut gives", other.set_keys([ctrl_shift_f9]))
    other.unregister()


# Hotkeys as Hovlark offers them, in Qt's encoding, and the evdev keys that press them.
KEY_CASES = [
    ("Ctrl+Alt+A", QT_CTRL | QT_ALT | 0x41, (KEY_LEFTCTRL, KEY_LEFTALT, 30)),
    ("Alt+F9", QT_ALT | qt_f(9), (KEY_LEFTALT, evdev_f(9))),
    ("Shift+F12", QT_SHIFT | qt_f(12), (KEY_LEFTSHIFT, evdev_f(12))),
    ("Ctrl+Shift+1 as Key_1", QT_CTRL | QT_SHIFT | 0x31, (KEY_LEFTCTRL, KEY_LEFTSHIFT, 2)),
    ("Ctrl+Shift+1 as Shift|Key_Exclam", QT_CTRL | QT_SHIFT | 0x21, (KEY_LEFTCTRL, KEY_LEFTSHIFT, 2)),
    # The shifted symbol of the layout, with the Shift bit taken away (Qt's own convention).
    ("Ctrl+Shift+1 as Ctrl+Key_Exclam", QT_CTRL | 0x21, (KEY_LEFTCTRL, KEY_LEFTSHIFT, 2)),
    ("Ctrl+Shift+A", QT_CTRL | QT_SHIFT | 0x41, (KEY_LEFTCTRL, KEY_LEFTSHIFT, 30)),
    ("Ctrl+Shift+Home", QT_CTRL | QT_SHIFT | 0x01000010, (KEY_LEFTCTRL, KEY_LEFTSHIFT, 102)),
    ("Meta+Ctrl+F9", QT_META | QT_CTRL | qt_f(9), (KEY_LEFTMETA, KEY_LEFTCTRL, evdev_f(9))),
    ("F9 alone", qt_f(9), (evdev_f(9),)),
]


def key_encodings(bus, fake):
    for name, keys, chord in KEY_CASES:
        shortcut = GlobalShortcut(bus, "hovlark-facts-keys", "probe", "Keys")
        given = shortcut.set_keys([keys])
        shortcut.listen()
        bus.clear()
        fake.tap(*chord)
        try:
            wait_until(shortcut.presses, "a press", timeout=2)
            pressed = "signalled"
        except AssertionError:
            pressed = "NOT signalled"
        fact(f"shortcut {name} (0x{keys:08x})", f"given {[hex(k) for k in given]}, {pressed}")
        shortcut.unregister()


def stale_component_cleanup(bus):
    keys = QT_CTRL | QT_SHIFT | qt_f(10)
    stale = GlobalShortcut(bus, "hovlark-facts-stale", "probe", "Stale")
    stale.set_keys([keys])
    bus.call(GlobalShortcut.SERVICE, GlobalShortcut.PATH, GlobalShortcut.INTERFACE, "setInactive",
             glib_variant("(as)", (stale.action_id,)))
    fact("after setInactive, the keys are available to others", bus.call(
        GlobalShortcut.SERVICE, GlobalShortcut.PATH, GlobalShortcut.INTERFACE,
        "isGlobalShortcutAvailable", glib_variant("(is)", (keys, "someone-else")), "(b)")[0])
    fact("Component.cleanUp after setInactive", bus.call(
        GlobalShortcut.SERVICE, stale.path, "org.kde.kglobalaccel.Component", "cleanUp", None,
        "(b)")[0])
    fact("after cleanUp, the keys are available to others", bus.call(
        GlobalShortcut.SERVICE, GlobalShortcut.PATH, GlobalShortcut.INTERFACE,
        "isGlobalShortcutAvailable", glib_variant("(is)", (keys, "someone-else")), "(b)")[0])
    fact("unregister of an action never registered", bus.call(
        GlobalShortcut.SERVICE, GlobalShortcut.PATH, GlobalShortcut.INTERFACE, "unregister",
        glib_variant("(ss)", ("hovlark-facts-never", "probe")), "(b)")[0])


def caption_pushes(bus, wayland):
    source = """
var list = workspace.clientList();
for (var i = 0; i < list.length; ++i) {
  (function (c) {
    c.captionChanged.connect(function () { push("Caption", c.internalId.toString(), c.caption); });
  })(list[i]);
}
"""
    with KWinScript(bus, source):
        bus.clear()
        wayland.ask("title 新的标题")
        message = wait_until(lambda: bus.messages("Caption"), "captionChanged")[0]
        fact("captionChanged pushes the new caption", message["args"][1])
        wayland.ask("title 悬停测试窗口")


def script_of_a_killed_loader(bus):
    code = ("import sys; sys.path.insert(0, %r)\n"
            "from kwin_support import Bus, KWinScript\n"
            "s = KWinScript(Bus(own_name=False), 'var x = 1;', 'hovlark-facts-orphan')\n"
            "print('loaded', flush=True)\n"
            "import time; time.sleep(600)\n") % os.path.dirname(os.path.abspath(__file__))
    child = subprocess.Popen([sys.executable, "-B", "-c", code], stdout=subprocess.PIPE, text=True)
    child.stdout.readline()
    child.send_signal(signal.SIGKILL)
    child.wait()
    fact("a script whose loader was killed is still loaded", bus.call(
        "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "isScriptLoaded",
        glib_variant("(s)", ("hovlark-facts-orphan",)), "(b)")[0])
    fact("unloadScript of it by name at the next start", bus.call(
        "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
        glib_variant("(s)", ("hovlark-facts-orphan",)), "(b)")[0])


def typing(bus, fake):
    """Keys from fake input reach the active window, Wayland or Xwayland, once a click on it has
    activated it."""
    KEY_A, KEY_B = 30, 48
    for backend in ("wayland", "x11"):
        target = WaylandTarget("300x120", title=f"typing {backend}", backend=backend)
        try:
            w = wait_window_of_pid(bus, target.pid)
            active = evaluate(bus, f'return workspace.activeClient ? '
                                   f'workspace.activeClient.pid === {target.pid} : false;')
            x, y, width, height = w["frame"]
            fake.move(x + width // 2, y + height // 2)
            fake.click()
            wait_until(lambda: evaluate(bus, f'return workspace.activeClient && '
                                             f'workspace.activeClient.pid === {target.pid};'),
                       "the clicked window to be active")
            fake.tap(KEY_A)
            fake.tap(KEY_LEFTSHIFT, KEY_B)
            text = wait_until(lambda: target.ask("text")[5:] == "aB" and "aB",
                              f"the keys typed into the {backend} entry")
            fact(f"typing into a {backend} GTK entry (active when shown: {active}) after a click",
                 repr(text))
        finally:
            target.end()


def glib_variant(kind, value):
    from gi.repository import GLib
    return GLib.Variant(kind, value)


def accessibility(wayland):
    import pyatspi
    from x11_support import application_of, descendants, name_of

    app = wait_until(lambda: application_of(wayland.pid), "the Wayland target on the a11y bus")
    labels = lambda: [name_of(a) for a in descendants(app)  # noqa: E731
                      if a.getRole() == pyatspi.ROLE_LABEL]
    fact("AT-SPI labels of the Wayland target", labels())
    wayland.ask("label 读得到")
    wait_until(lambda: "读得到" in labels(), "the changed label")
    fact("AT-SPI after the label changed", labels())
    frame = next(a for a in descendants(app) if a.getRole() == pyatspi.ROLE_FRAME)
    fact("AT-SPI frame name and screen extents (Wayland: no global position)",
         f"{name_of(frame)!r} {frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)}")


def main():
    bus = Bus()
    fake = FakeInput()
    wayland = WaylandTarget()
    x11 = TargetWindow("300x200+600+400")
    try:
        wait_window_of_pid(bus, wayland.pid)
        scripting(bus)
        targets_and_stacking(bus, wayland, x11)
        pointer_reports(bus, fake, wayland, x11)
        cursor_pushes(bus, fake)
        shortcuts(bus, fake)
        key_encodings(bus, fake)
        stale_component_cleanup(bus)
        caption_pushes(bus, wayland)
        script_of_a_killed_loader(bus)
        typing(bus, fake)
        accessibility(wayland)
    finally:
        x11.quit()
        wayland.quit()
        fake.close()
        bus.close()


if __name__ == "__main__":
    main()
