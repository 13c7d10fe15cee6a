"""What the end-to-end tests on GNOME share: the test bed's own extension (virtual input devices,
and Eval, a look inside the Shell), the windows as the Shell has them, Hovlark's extension as
the Shell runs it, and the two target windows (a native Wayland one and an X11 one on Xwayland).

Runs inside scripts/gnome-harness.sh: a headless GNOME Shell with Xwayland on a session bus of
its own, with the accessibility bus running and the test extension serving.
"""

import json
import os
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "linux"))
sys.path.insert(0, str(HERE.parent / "kwin"))

from gi.repository import Gio, GLib  # noqa: E402
from Xlib import X, error  # noqa: E402
from kwin_support import WaylandTarget, evdev  # noqa: E402,F401
from x11_support import (TARGET_TITLE, X11, Hovlark, TargetWindow,  # noqa: E402,F401
                         wait_until)

TEST_NAME, TEST_PATH, TEST_INTERFACE = (
    "org.hovlark.ShellTest", "/org/hovlark/ShellTest", "org.hovlark.ShellTest")
NAME, PATH, INTERFACE = "org.hovlark.Shell", "/org/hovlark/Shell", "org.hovlark.Shell"
UUID = os.environ.get("HOVLARK_GNOME_UUID", "hovlark@hovlark.example")

KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_LEFTALT, KEY_LEFTMETA = 29, 42, 56, 125


class Shell:
    """The Shell through the test extension: input, and Eval for a look inside."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(self, method, args=None, reply_type=None, service=TEST_NAME, path=TEST_PATH,
             interface=TEST_INTERFACE, bus=None):
        reply = (bus or self.bus).call_sync(
            service, path, interface, method, args,
            GLib.VariantType(reply_type) if reply_type else None,
            Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack() if reply is not None else ()

    def eval(self, body):
        """Runs a function body inside the Shell (Main, Meta, Shell, Clutter, GLib, Gio and
        global in scope) and returns its value."""
        return json.loads(self.call("Eval", GLib.Variant("(s)", (body,)), "(s)")[0])

    def pointer(self):
        return tuple(self.eval("const [x, y] = global.get_pointer(); return [x, y];"))

    def move(self, x, y):
        """Moves the pointer and waits until the Shell has it there."""
        self.call("Move", GLib.Variant("(ii)", (x, y)))
        wait_until(lambda: self.pointer() == (x, y), f"the pointer at {x},{y}")

    def click(self):
        self.call("Button", GLib.Variant("(b)", (True,)))
        self.call("Button", GLib.Variant("(b)", (False,)))

    def tap(self, *codes):
        """Presses the keys (evdev codes) in order and releases them in reverse: a chord."""
        for code in codes:
            self.call("Key", GLib.Variant("(ub)", (code, True)))
        for code in reversed(codes):
            self.call("Key", GLib.Variant("(ub)", (code, False)))

    # Windows -----------------------------------------------------------------------------

    WINDOWS = """
    return global.get_window_actors().filter(a => a.meta_window).map(a => {
        const w = a.meta_window, r = w.get_frame_rect();
        const d = w.get_description() || '';
        return {title: w.get_title(), id: w.get_id(), pid: w.get_pid(),
                xid: w.get_client_type() === Meta.WindowClientType.X11 ? parseInt(d, 16) : null,
                frame: [r.x, r.y, r.width, r.height], above: w.is_above(),
                focus: w.has_focus(), shown: a.mapped};
    });"""

    def windows(self):
        """Every window the Shell shows, bottom to top: title, id, pid, xid (X11 only), frame
        [x, y, w, h], above, focus, shown (on the screen: the Shell has placed it)."""
        return self.eval(self.WINDOWS)

    def window_of_pid(self, pid):
        return next((w for w in self.windows() if w["pid"] == pid), None)

    def wait_window_of_pid(self, pid):
        return wait_until(lambda: (w := self.window_of_pid(pid)) and w["shown"] and w,
                          f"the Shell to show the window of {pid}")

    def _window(self, window):
        """The Shell's own object for a window of windows(). An X11 window is found by its X id:
        the Shell may manage an X11 window anew, under a new id of its own, while the window
        stays where it is (seen under load on GNOME 48)."""
        if window.get("xid"):
            return ("global.get_window_actors().map(a => a.meta_window).find(w => w && "
                    "w.get_client_type() === Meta.WindowClientType.X11 && "
                    f"parseInt(w.get_description(), 16) === {window['xid']})")
        return f"global.get_window_actors().map(a => a.meta_window).find(w => w && w.get_id() === {window['id']})"

    def move_window(self, window, x, y):
        """Moves a window's frame to x,y; returns its frame as the Shell reads it back."""
        return self.eval(f"""
        const w = {self._window(window)};
        w.move_frame(true, {x}, {y});
        const r = w.get_frame_rect();
        return [r.x, r.y, r.width, r.height];""")

    def place(self, window, x, y):
        """Moves a new window to x,y once the Shell has placed it (a move before that is undone
        by the placing); returns the window with its frame."""
        def moved():
            frame = self.move_window(window, x, y)
            return frame[:2] == [x, y] and frame[2] > 0 and frame
        window["frame"] = wait_until(moved, f"{window['title']} at {x},{y}")
        return window

    def x11_window_at(self, x, y):
        """The X id of the window the Shell shows at x,y (its picking, as a click finds it);
        None over no window, -1 over a Wayland one."""
        return self.eval(f"""
        let a = global.stage.get_actor_at_pos(Clutter.PickMode.REACTIVE, {x}, {y});
        while (a && !(a instanceof Meta.WindowActor)) a = a.get_parent();
        if (!a || !a.meta_window) return null;
        const w = a.meta_window;
        return w.get_client_type() === Meta.WindowClientType.X11 ? parseInt(w.get_description(), 16) : -1;""")

    def set_keep_above(self, window, above):
        return self.eval(f"""
        const w = {self._window(window)};
        if (!w) return null;
        if ({'true' if above else 'false'}) w.make_above(); else w.unmake_above();
        return w.is_above();""")

    def keep_above(self, window):
        return self.eval(f"return {self._window(window)}.is_above();")

    def focus_with_click(self, window, x, y):
        """Gives the window the focus as a user does, with a click at x,y. An X11 window takes
        the click only once the Shell shows it there (Xwayland may map it before the Shell has
        it on the screen), so the click waits for the Shell's own picking to find it."""
        self.move(x, y)
        if window.get("xid"):
            wait_until(lambda: self.x11_window_at(x, y) == window["xid"],
                       f"the Shell to show {window['title']} at {x},{y}")
        self.click()
        self.wait_focus(window)

    def wait_focus(self, window):
        """Waits until the window has the focus; a failure lists what the Shell shows."""
        try:
            wait_until(lambda: self.has_focus(window), f"{window['title']} to take the focus")
        except AssertionError as error:
            raise AssertionError(f"{error}; the Shell shows {self.windows()!r}") from None

    def has_focus(self, window):
        """Whether the window has the focus; False while the Shell does not list it (its actor
        may be on its way back after a restack or a remap)."""
        return self.eval(f"const w = {self._window(window)}; return w ? w.has_focus() : false;")

    # Hovlark's extension -------------------------------------------------------------------

    def service(self):
        """What Hovlark's extension holds: the client's bus name, the grabbed action, whether it
        pushes, and its state in the Shell; None when the Shell does not list it."""
        return self.eval(f"""
        const e = Main.extensionManager.lookup('{UUID}');
        if (!e) return null;
        const s = e.stateObj && (e.stateObj._service || e.stateObj);
        const alive = s && s._exported;
        return {{state: e.state, client: alive ? s._client : null,
                 action: alive ? s._action : 0, sampling: alive ? !!s._sampling : false}};""")

    def set_extension_enabled(self, enabled):
        """Disables or enables Hovlark's extension, as the Shell does at a screen lock and the
        unlock after it."""
        method = "enableExtension" if enabled else "disableExtension"
        return self.eval(f"return Main.extensionManager.{method}('{UUID}');")

    def can_grab(self, accelerator):
        """Whether the combination is free: grabbed and given back at once."""
        return self.eval(f"""
        const action = global.display.grab_accelerator('{accelerator}', Meta.KeyBindingFlags.NONE);
        if (!action) return false;
        global.display.ungrab_accelerator(action);
        return true;""")

    def has_bus_name(self, name):
        return self.call("NameHasOwner", GLib.Variant("(s)", (name,)), "(b)",
                         service="org.freedesktop.DBus", path="/org/freedesktop/DBus",
                         interface="org.freedesktop.DBus")[0]


class Stranger:
    """Another program on the session bus: it calls Hovlark's extension and listens for every
    signal of its interface."""

    def __init__(self):
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self._lock = threading.Lock()
        self.heard = []
        self._filter = self.bus.add_filter(self._on_message)
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "AddMatch", GLib.Variant("(s)", (f"type='signal',interface='{INTERFACE}'",)),
                           None, Gio.DBusCallFlags.NONE, 10000, None)

    def _on_message(self, connection, message, incoming):
        if incoming and message.get_interface() == INTERFACE:
            with self._lock:
                self.heard.append((message.get_member(), message.get_body()))
        return message

    def call(self, method, args=None):
        """The extension's answer, or the D-Bus error's name."""
        try:
            self.bus.call_sync(NAME, PATH, INTERFACE, method, args, None,
                               Gio.DBusCallFlags.NONE, 10000, None)
            return "answered"
        except GLib.Error as error:
            return Gio.DBusError.get_remote_error(error)

    def close(self):
        self.bus.remove_filter(self._filter)
        self.bus.close_sync(None)


class SessionInput(X11):
    """The X11 helper of the X11 suite with its input going through the Shell's virtual devices,
    so that it reaches every window of the session, Wayland ones too (XTest on Xwayland reaches
    only X11 clients). The pointer is where the Shell has it."""

    def __init__(self, shell):
        super().__init__()
        self.shell = shell

    def move(self, x, y):
        self.shell.move(x, y)

    def click(self, x, y, button=1):
        """A click on an X11 window (the program's own, its message boxes), once the Shell shows
        there the window that Xwayland has there: a message box just mapped on Xwayland may not
        be on the Shell's screen yet, and the click would go to the window below it."""
        if button != 1:
            raise ValueError("the virtual pointer clicks the left button only")
        # The window first, then the pointer: a pointer moved there before the Shell shows the
        # window rests over whatever was there, and a window that then appears under a still
        # pointer may never be entered: Xwayland would not see the pointer on it.
        client = self.client_at(x, y)
        if client is not None:
            wait_until(lambda: self.shell.x11_window_at(x, y) == client,
                       f"the Shell to show X11 window {client} at {x},{y}")
        if self.shell.pointer() == (x, y):
            self.shell.move(x + 1, y)  # a move to where the pointer is already is no motion
        self.shell.move(x, y)
        wait_until(lambda: super(SessionInput, self).pointer() == (x, y),
                   f"Xwayland to see the pointer at {x},{y}")
        self.shell.click()

    def click_until(self, x, y, done, what):
        """A click whose effect is awaited. On GNOME 48, under load, a click on a message box
        that the Shell showed and Xwayland saw the pointer on has now and then (once in some
        ten full runs) not pressed its button, for a reason not found; then the click is made
        once more, as a user would, and said on stderr so that it shows in the test's log."""
        self.click(x, y)
        try:
            return wait_until(done, what, timeout=5)
        except AssertionError as error:
            print(f"{error}: the Shell shows {self.shell.x11_window_at(x, y)} at {x},{y}, "
                  f"Xwayland has the pointer at {super().pointer()}; clicking again",
                  file=sys.stderr, flush=True)
        self.click(x, y)
        return wait_until(done, what)

    def client_at(self, x, y):
        """The topmost viewable managed X11 window whose inside holds the point, or None."""
        stacking = self.property(self.root.id, "_NET_CLIENT_LIST_STACKING") or []
        for wid in reversed(list(stacking)):
            try:
                if self.window(wid).get_attributes().map_state != X.IsViewable:
                    continue
                (ox, oy), (w, h) = self.origin(wid), self.size(wid)
            except error.BadWindow:
                continue
            if ox <= x < ox + w and oy <= y < oy + h:
                return wid
        return None

    def pointer(self):
        return self.shell.pointer()

    def press_chord(self, *names):
        self.shell.tap(*(evdev(n) for n in names))
