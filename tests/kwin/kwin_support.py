"""What the end-to-end tests on KWin share: KWin scripts loaded, run and unloaded through D-Bus,
a receiver on the session bus for what those scripts send back, global shortcuts through
KGlobalAccel, real input through KWin's fake-input protocol, and the two target windows (a
native Wayland one and an X11 one on Xwayland).

Runs inside scripts/kwin-harness.sh: a headless KWin with Xwayland on a session bus of its own,
with the accessibility bus running. HOVLARK_KWIN_FAKE_INPUT names the fake-input tool.
"""

import itertools
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "linux"))

from gi.repository import Gio, GLib  # noqa: E402
from Xlib import X  # noqa: E402
from Xlib.ext import xtest  # noqa: E402
from x11_support import (TARGET_TITLE, X11, HelperProcess, Hovlark, TargetWindow,  # noqa: E402,F401
                         wait_until)

WAYLAND_TARGET = HERE / "wayland_target.py"

# ---------------------------------------------------------------------------------------------
# Keys: evdev codes for fake input (linux/input-event-codes.h), Qt key codes for KGlobalAccel.

KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_LEFTALT, KEY_LEFTMETA = 29, 42, 56, 125
KEY_F1, KEY_F11 = 59, 87


def evdev_f(n):
    """The evdev code of function key Fn (F1 to F12)."""
    return KEY_F1 + n - 1 if n <= 10 else KEY_F11 + n - 11


# A Qt key code is the key (Qt::Key) or'ed with the modifier bits (Qt::KeyboardModifier);
# KGlobalAccel takes a shortcut as a list of them (up to four keys of a sequence).
QT_SHIFT, QT_CTRL, QT_ALT, QT_META = 0x02000000, 0x04000000, 0x08000000, 0x10000000
QT_KEY_F1 = 0x01000030


def qt_f(n):
    """Qt::Key_Fn."""
    return QT_KEY_F1 + n - 1


# ---------------------------------------------------------------------------------------------
# The session bus


class Bus:
    """The session bus, with a name of our own and a record of what is sent to it.

    Every method call addressed to the name is answered at once and recorded, with its arrival
    time (time.monotonic), as are the signals matched with listen(). Recording happens in
    GDBus's worker thread, so the tests need no main loop of their own."""

    NAME = "org.hovlark.KWinTest"

    def __init__(self, own_name=True):
        self.connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self._lock = threading.Lock()
        self._messages = []
        self._filter = self.connection.add_filter(self._on_message)
        if not own_name:
            return
        reply = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", (self.NAME, 4)))
        if reply[0] != 1:  # DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
            raise RuntimeError(f"could not own {self.NAME}: reply {reply[0]}")

    def close(self):
        self.connection.remove_filter(self._filter)

    def _on_message(self, connection, message, incoming):
        if not incoming:
            return message
        kind = message.get_message_type()
        if kind == Gio.DBusMessageType.METHOD_CALL and message.get_destination() == self.NAME:
            self._record(message)
            connection.send_message(message.new_method_reply(), Gio.DBusSendMessageFlags.NONE)
            return None
        if kind == Gio.DBusMessageType.SIGNAL and message.get_sender() != "org.freedesktop.DBus":
            self._record(message)
        return message

    def _record(self, message):
        body = message.get_body()
        entry = {
            "time": time.monotonic(),
            "member": message.get_member(),
            "path": message.get_path(),
            "signature": message.get_signature(),
            "args": body.unpack() if body is not None else (),
        }
        with self._lock:
            self._messages.append(entry)

    def messages(self, member=None, since=0):
        """What came, in order of arrival; since: a mark() taken earlier."""
        with self._lock:
            return [m for m in self._messages[since:] if member is None or m["member"] == member]

    def mark(self):
        with self._lock:
            return len(self._messages)

    def clear(self):
        with self._lock:
            self._messages.clear()

    def call(self, service, path, interface, method, args=None, reply_type=None, timeout_ms=10000):
        reply = self.connection.call_sync(
            service, path, interface, method, args,
            GLib.VariantType(reply_type) if reply_type else None,
            Gio.DBusCallFlags.NONE, timeout_ms, None)
        return reply.unpack() if reply is not None else ()

    def listen(self, rule):
        """Records the signals that match a D-Bus match rule."""
        self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "AddMatch", GLib.Variant("(s)", (rule,)))


# ---------------------------------------------------------------------------------------------
# KWin scripts

# KWin 6 renamed the window list (and the active window); the tests' own scripts ask both ways.
WINDOW_LIST = ("(typeof workspace.windowList === 'function' ? workspace.windowList() "
               ": workspace.clientList())")
ACTIVE_WINDOW = "(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient)"

_script_numbers = itertools.count(1)


class KWinScript:
    """A KWin script (JavaScript) loaded from a file and run; unloaded by close().

    In the script, push(member, args...) calls a method of the test's Bus, the way a program's
    own receiver would be called."""

    PRELUDE = (
        'function push() {\n'
        '  var args = ["%s", "/", "%s"];\n'
        '  for (var i = 0; i < arguments.length; ++i) args.push(arguments[i]);\n'
        '  callDBus.apply(null, args);\n'
        '}\n' % (Bus.NAME, Bus.NAME))

    def __init__(self, bus, source, name=None):
        self.bus = bus
        self.name = name or f"hovlark-test-{os.getpid()}-{next(_script_numbers)}"
        folder = Path(os.environ.get("HOVLARK_KWIN_WORKDIR", tempfile.gettempdir()))
        self.path = folder / f"{self.name}.js"
        self.path.write_text(self.PRELUDE + source, encoding="utf-8")
        self.id = bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                           GLib.Variant("(ss)", (str(self.path), self.name)), "(i)")[0]
        if self.id < 0:
            raise RuntimeError(f"KWin refused to load {self.path}: id {self.id}")
        # KWin 5 puts the script at /<id>, KWin 6 at /Scripting/Script<id>.
        for path in (f"/{self.id}", f"/Scripting/Script{self.id}"):
            try:
                bus.call("org.kde.KWin", path, "org.kde.kwin.Script", "run")
                break
            except GLib.Error as error:
                if "UnknownObject" not in error.message and "UnknownMethod" not in error.message:
                    raise
        else:
            raise RuntimeError(f"no object of script {self.id} to run")

    def loaded(self):
        return self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                             "isScriptLoaded", GLib.Variant("(s)", (self.name,)), "(b)")[0]

    def close(self):
        unloaded = self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                 "unloadScript", GLib.Variant("(s)", (self.name,)), "(b)")[0]
        self.path.unlink(missing_ok=True)
        return unloaded

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def evaluate(bus, expression_body, timeout=15.0):
    """Runs a one-shot script whose body returns a JSON-serialisable value; returns that value.
    The body sees `workspace` and the helper windowById(internalId)."""
    token = f"result-{os.getpid()}-{next(_script_numbers)}"
    source = (
        "function windowById(id) {\n"
        "  var list = " + WINDOW_LIST + ";\n"
        "  for (var i = 0; i < list.length; ++i)\n"
        "    if (list[i].internalId.toString() === id) return list[i];\n"
        "  return null;\n"
        "}\n"
        "var result;\n"
        "try { result = {value: (function () {\n" + expression_body + "\n})()}; }\n"
        "catch (e) { result = {error: String(e)}; }\n"
        f'push("Result", "{token}", JSON.stringify(result));\n')
    with KWinScript(bus, source):
        message = wait_until(
            lambda: next((m for m in bus.messages("Result") if m["args"][0] == token), None),
            "the script's result", timeout)
    result = json.loads(message["args"][1])
    if "error" in result:
        raise RuntimeError(f"the script failed: {result['error']}")
    return result.get("value")


WINDOWS_BODY = """
var list = """ + WINDOW_LIST + """, out = [];
for (var i = 0; i < list.length; ++i) {
  var c = list[i], g = c.frameGeometry;
  out.push({caption: c.caption, internalId: c.internalId.toString(),
            windowId: c.windowId === undefined ? null : c.windowId, pid: c.pid,
            frame: [g.x, g.y, g.width, g.height], stackingOrder: c.stackingOrder,
            keepAbove: c.keepAbove});
}
return out;
"""


def kwin6(bus):
    """Whether the session's KWin is KWin 6: its scripts give no X ids."""
    return evaluate(bus, "return typeof workspace.windowList === 'function';")


def active_caption(bus):
    return evaluate(bus, f"var c = {ACTIVE_WINDOW}; return c ? c.caption : null;")


def windows(bus):
    """Every window KWin manages: caption, internalId, windowId (X11 only), pid, frame
    [x, y, w, h], stackingOrder, keepAbove."""
    return evaluate(bus, WINDOWS_BODY)


def window_of_pid(bus, pid):
    return next((w for w in windows(bus) if w["pid"] == pid), None)


def wait_window_of_pid(bus, pid):
    """The window of process pid, once KWin lists it."""
    return wait_until(lambda: window_of_pid(bus, pid), f"KWin to list the window of process {pid}")


def set_keep_above(bus, internal_id, above):
    """Sets keep-above on a window and returns what KWin reads back (None: no such window)."""
    return evaluate(bus, f"""
var c = windowById({json.dumps(internal_id)});
if (!c) return null;
c.keepAbove = {'true' if above else 'false'};
return c.keepAbove;
""")


def move_window(bus, internal_id, x, y):
    """Moves a window's frame to x,y (KWin places new windows in the middle of the screen);
    returns its frame [x, y, w, h] as KWin reads it back."""
    return evaluate(bus, f"""
var c = windowById({json.dumps(internal_id)}), g = c.frameGeometry;
c.frameGeometry = {{x: {x}, y: {y}, width: g.width, height: g.height}};
g = c.frameGeometry;
return [g.x, g.y, g.width, g.height];
""")


def set_window_property(bus, internal_id, name, value):
    """Sets a property of a window (minimized, say) through a script."""
    evaluate(bus, f"windowById({json.dumps(internal_id)}).{name} = {json.dumps(value)};")


def send_to_desktop(bus, internal_id, position):
    """Puts a window on the desktop at position (1, 2, ...) alone: KWin 6 takes a list of desktop
    objects, KWin 5.27 a number."""
    evaluate(bus, f"""
var w = windowById({json.dumps(internal_id)});
if (typeof workspace.windowList === "function") w.desktops = [workspace.desktops[{position} - 1]];
else w.desktop = {position};
""")


class KeyboardLayouts:
    """KWin's keyboard layouts (org.kde.keyboard): the harness gives the session US and German."""

    def __init__(self, bus):
        self.bus = bus

    def current(self):
        return self.bus.call("org.kde.keyboard", "/Layouts", "org.kde.KeyboardLayouts",
                             "getLayout", None, "(u)")[0]

    def set(self, index):
        self.bus.call("org.kde.keyboard", "/Layouts", "org.kde.KeyboardLayouts", "setLayout",
                      GLib.Variant("(u)", (index,)))
        wait_until(lambda: self.current() == index, f"layout {index} to be the current one")


class VirtualDesktops:
    """KWin's virtual desktops through /VirtualDesktopManager, the same on KWin 5.27 and 6."""

    PATH, INTERFACE = "/VirtualDesktopManager", "org.kde.KWin.VirtualDesktopManager"

    def __init__(self, bus):
        self.bus = bus

    def _get(self, name):
        return self.bus.call("org.kde.KWin", self.PATH, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", (self.INTERFACE, name)), "(v)")[0]

    def desktops(self):
        """(position, id, name) of each desktop."""
        return self._get("desktops")

    def current(self):
        return self._get("current")

    def set_current(self, ident):
        self.bus.call("org.kde.KWin", self.PATH, "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", (self.INTERFACE, "current", GLib.Variant("s", ident))))
        wait_until(lambda: self.current() == ident, f"desktop {ident} to become the current one")

    def create(self, name):
        """Adds a desktop at the end; returns its id."""
        before = {d[1] for d in self.desktops()}
        self.bus.call("org.kde.KWin", self.PATH, self.INTERFACE, "createDesktop",
                      GLib.Variant("(us)", (len(before), name)))
        return wait_until(lambda: next((d[1] for d in self.desktops() if d[1] not in before), None),
                          "the new desktop")

    def remove(self, ident):
        self.bus.call("org.kde.KWin", self.PATH, self.INTERFACE, "removeDesktop",
                      GLib.Variant("(s)", (ident,)))


# What a program that samples the window under the pointer needs pushed: on every move of the
# pointer, its position and the topmost window whose frame holds it (KWin 5 has no windowAt:
# the highest stackingOrder among the windows that hold the point, minimised ones left out).
POINTER_SCRIPT = """
function windowAt(p) {
  var best = null, list = """ + WINDOW_LIST + """;
  for (var i = 0; i < list.length; ++i) {
    var c = list[i], g = c.frameGeometry;
    if (c.minimized || p.x < g.x || p.y < g.y || p.x >= g.x + g.width || p.y >= g.y + g.height)
      continue;
    if (!best || c.stackingOrder > best.stackingOrder) best = c;
  }
  return best;
}
workspace.cursorPosChanged.connect(function () {
  var p = workspace.cursorPos, w = windowAt(p);
  push("Pointer", p.x, p.y, w ? w.internalId.toString() : "", w ? w.caption : "");
});
"""


class PointerWatch(KWinScript):
    """POINTER_SCRIPT loaded. point() moves the pointer and gives what the script pushed."""

    def __init__(self, bus):
        super().__init__(bus, POINTER_SCRIPT)

    def point(self, fake, x, y, timeout=15.0):
        """Moves the pointer to x,y through fake input; returns (internalId, caption) of the
        window the script reported under it ("" for none)."""
        # A script's answer is a sync point: KWin sends on one connection, in order, so every
        # push of an earlier move has come before it. A move to where the pointer already is
        # makes no push: go one pixel away first.
        where = evaluate(self.bus, "return [workspace.cursorPos.x, workspace.cursorPos.y];")
        if where == [x, y]:
            mark = self.bus.mark()
            fake.move(x + 1, y)
            self._pushed(x + 1, y, mark, timeout)
        mark = self.bus.mark()
        fake.move(x, y)
        return self._pushed(x, y, mark, timeout)

    def _pushed(self, x, y, since, timeout):
        message = wait_until(
            lambda: next((m for m in self.bus.messages("Pointer", since)
                          if m["args"][:2] == (x, y)), None),
            f"a push for the pointer at {x},{y}", timeout)
        return message["args"][2], message["args"][3]


# ---------------------------------------------------------------------------------------------
# Global shortcuts


class GlobalShortcut:
    """One action of a component of KGlobalAccel (the global shortcut service inside KWin)."""

    SERVICE, PATH, INTERFACE = "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel"
    # KGlobalAccel::SetShortcutFlag: SetPresent (2) | NoAutoloading (4): take these keys now,
    # not the ones stored from an earlier run.
    SET_PRESENT_NO_AUTOLOADING = 2 | 4

    def __init__(self, bus, component, action, friendly=None):
        self.bus = bus
        self.component, self.action = component, action
        # actionId: component unique name, action unique name, their friendly names.
        self.action_id = [component, action, friendly or component, friendly or action]
        self._call("doRegister", GLib.Variant("(as)", (self.action_id,)))
        self.path = self._call("getComponent", GLib.Variant("(s)", (component,)), "(o)")[0]

    def _call(self, method, args, reply_type=None):
        return self.bus.call(self.SERVICE, self.PATH, self.INTERFACE, method, args, reply_type)

    def set_keys(self, keys):
        """Asks for the keys (Qt key codes); returns the keys actually given."""
        return self._call("setShortcut",
                          GLib.Variant("(asaiu)", (self.action_id, list(keys),
                                                   self.SET_PRESENT_NO_AUTOLOADING)),
                          "(ai)")[0]

    def keys(self):
        return self._call("shortcut", GLib.Variant("(as)", (self.action_id,)), "(ai)")[0]

    def listen(self):
        self.bus.listen(f"type='signal',sender='{self.SERVICE}',path='{self.path}',"
                        "interface='org.kde.kglobalaccel.Component',member='globalShortcutPressed'")

    def presses(self):
        return [m for m in self.bus.messages("globalShortcutPressed")
                if m["path"] == self.path and m["args"][:2] == (self.component, self.action)]

    def unregister(self):
        return self._call("unregister", GLib.Variant("(ss)", (self.component, self.action)),
                          "(b)")[0]


# ---------------------------------------------------------------------------------------------
# Input


class FakeInput:
    """The fake-input tool, kept running: each command returns once KWin has handled it."""

    def __init__(self):
        tool = os.environ.get("HOVLARK_KWIN_FAKE_INPUT")
        if not tool:
            raise RuntimeError("HOVLARK_KWIN_FAKE_INPUT does not name the fake-input tool")
        self.process = subprocess.Popen([tool, "-"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)

    def _send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"fake input {line!r}: {answer or 'the tool ended'}")

    def move(self, x, y):
        self._send(f"move {x} {y}")

    def press(self, code):
        self._send(f"press {code}")

    def release(self, code):
        self._send(f"release {code}")

    def tap(self, *codes):
        """Presses the keys in order and releases them in reverse: a chord."""
        self._send("tap " + " ".join(str(c) for c in codes))

    def click(self):
        """The left button pressed and released where the pointer is."""
        self._send("click")

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


# ---------------------------------------------------------------------------------------------
# Target windows


class WaylandTarget(HelperProcess):
    """The native Wayland window (GTK 3), titled "悬停测试窗口" unless told otherwise; with
    backend="x11" the same GTK window on Xwayland."""

    what = "the Wayland target"

    def __init__(self, size="400x300", title=None, backend="wayland"):
        command = [sys.executable, "-B", str(WAYLAND_TARGET), "--size", size,
                   f"--backend={backend}"]
        if title is not None:
            command += ["--title", title]
        super().__init__(command)
        words = self._answer().split()
        if len(words) != 2 or words[0] != "ready":
            raise RuntimeError(f"the Wayland target said {' '.join(words)!r}")


# ---------------------------------------------------------------------------------------------
# The program under test


# Evdev codes of the X keysym names the X11 suite's helpers type with.
_EVDEV = {"Control_L": KEY_LEFTCTRL, "Shift_L": KEY_LEFTSHIFT, "Alt_L": KEY_LEFTALT,
          "Super_L": KEY_LEFTMETA, "Return": 28, "Tab": 15, "space": 57, "Escape": 1}
_EVDEV.update({f"F{n}": evdev_f(n) for n in range(1, 13)})
for _row, _first in (("1234567890", 2), ("qwertyuiop", 16), ("asdfghjkl", 30), ("zxcvbnm", 44)):
    _EVDEV.update({key: _first + i for i, key in enumerate(_row)})


def evdev(name):
    return _EVDEV[name]


class SessionInput(X11):
    """The X11 helper of the X11 suite with its input going through KWin's fake input, so that it
    reaches every window of the session, Wayland ones too (XTest on Xwayland reaches only X11
    clients). The pointer is where KWin has it."""

    def __init__(self, fake, bus):
        super().__init__()
        self.fake, self.bus = fake, bus

    def move(self, x, y):
        self.fake.move(x, y)

    def click(self, x, y, button=1):
        """A click on an X11 window (the program's own, its message boxes). The button goes
        only where Xwayland has seen the pointer come: a new window's surface may still be on
        its way from Xwayland to KWin, and a click that KWin sends before Xwayland has the
        pointer on it is lost."""
        if button != 1:
            raise ValueError("fake input clicks the left button only")
        # A move to where the pointer already is moves nothing: a window that has come under it
        # since (the next run of the program in the same place) would never hear of the pointer.
        if self.pointer() == (x, y):
            self.fake.move(x + 1, y)
        self.fake.move(x, y)
        wait_until(lambda: super(SessionInput, self).pointer() == (x, y),
                   f"Xwayland to see the pointer at {x},{y}")
        self.fake.click()

    def click_in_xwayland(self):
        """The left button, straight into Xwayland where its pointer is (XTest): it reaches the
        program's window even while KWin is stopped."""
        xtest.fake_input(self.display, X.ButtonPress, 1)
        xtest.fake_input(self.display, X.ButtonRelease, 1)
        self.display.sync()

    def pointer(self):
        return tuple(evaluate(self.bus, "return [workspace.cursorPos.x, workspace.cursorPos.y];"))

    def press_chord(self, *names):
        self.fake.tap(*(evdev(n) for n in names))


class Scripts:
    """KWin scripts of one run of the program, by the names it gives them
    ("hovlark-<pid>-<n>")."""

    def __init__(self, bus, pid):
        self.bus, self.pid = bus, pid

    def loaded(self, up_to=200):
        """The numbers of the program's scripts that KWin has loaded, among the first up_to."""
        return [n for n in range(1, up_to + 1)
                if self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                 "isScriptLoaded", GLib.Variant("(s)", (f"hovlark-{self.pid}-{n}",)),
                                 "(b)")[0]]


def kwin_pid():
    """The process id of this run's KWin (the harness marks every process of its run)."""
    mark = f"HOVLARK_KWIN_RUN={os.environ['HOVLARK_KWIN_RUN']}".encode()
    for entry in Path("/proc").iterdir():
        try:
            if ((entry / "comm").read_text().strip() == "kwin_wayland" and
                    mark in (entry / "environ").read_bytes().split(b"\0")):
                return int(entry.name)
        except (OSError, ValueError):
            continue
    raise RuntimeError("no KWin of this run")


def hovlark_actions(bus):
    """The actions of the program's component in KGlobalAccel (its hotkeys, one per run)."""
    try:
        ids = bus.call(GlobalShortcut.SERVICE, GlobalShortcut.PATH, GlobalShortcut.INTERFACE,
                       "allActionsForComponent", GLib.Variant("(as)", (["hovlark"],)), "(aas)")[0]
    except GLib.Error as error:
        if "NoSuchComponent" in error.message:
            return []
        raise
    return [i[1] for i in ids]
