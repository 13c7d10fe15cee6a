"""What the end-to-end tests of the native program share: starting and ending it, finding its
controls the way assistive technology does (AT-SPI), real input through XTest, window properties,
the target window helper, and waits that poll for an effect until a deadline.

Runs inside scripts/x11-harness.sh: DISPLAY is a private display under openbox, with the
accessibility bus running. HOVLARK_EXE names the program under test.
"""

import os
import queue
import re
import select
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import warnings
from pathlib import Path

# pyatspi calls libatspi's older names for the interfaces; nothing to do about it here.
warnings.filterwarnings("ignore", category=DeprecationWarning, module=r"pyatspi\b.*")

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402
from Xlib import X, XK, display, error, protocol  # noqa: E402
from Xlib.ext import record, xtest  # noqa: E402

HERE = Path(__file__).resolve().parent
TARGET_HELPER = HERE / "target_window.py"
TARGET_TITLE = "悬停测试窗口"
WINDOW_TITLE = "Hovlark --hovlark.example"

# How long a wait for something the program or the window manager does may take. Generous: the
# machines that run the tests are shared and slow at times; a passing wait returns at once.
WAIT = 15.0
# The program samples every 10 ms while sampling is on.
TIMER_INTERVAL = 0.010


# ---------------------------------------------------------------------------------------------
# Waiting


def wait_until(condition, what, timeout=WAIT, interval=0.02):
    """Polls condition() until it gives a true value, and returns that value. Fails with `what`
    and the last value seen when the deadline passes."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"waited {timeout:.0f} s for {what}; last seen: {value!r}")
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------
# X11: input through XTest and window properties


class X11:
    def __init__(self):
        self.display = display.Display()
        if not self.display.has_extension("XTEST"):
            raise RuntimeError("the X server has no XTEST extension")
        self.root = self.display.screen().root

    def close(self):
        self.display.close()

    def atom(self, name):
        return self.display.intern_atom(name)

    def atom_name(self, atom):
        return self.display.get_atom_name(atom)

    # Input ---------------------------------------------------------------------------------

    def keycode(self, name):
        keysym = XK.string_to_keysym(name)
        keycode = self.display.keysym_to_keycode(keysym) if keysym else 0
        if not keycode:
            raise ValueError(f"no key for {name}")
        return keycode

    def press_chord(self, *names):
        """Presses the keys in order and releases them in the opposite order, as a user types a
        combination: press_chord("Control_L", "Shift_L", "F9")."""
        codes = [self.keycode(n) for n in names]
        for code in codes:
            xtest.fake_input(self.display, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.display, X.KeyRelease, code)
        self.display.sync()

    def key_places(self):
        """The keycode of each place on the keyboard, by XKB's names ("AD01" is where QWERTY has
        Q, "LFSH" the left Shift key), as the server's keymap names them. A layout changes what
        a place types, never its keycode."""
        if not hasattr(self, "_places"):
            keymap = subprocess.run(["xkbcomp", "-xkb", os.environ["DISPLAY"], "-"],
                                    capture_output=True, text=True, check=True).stdout
            self._places = {name: int(code) for name, code in
                            re.findall(r"^\s*<(\w+)>\s*=\s*(\d+);", keymap, re.MULTILINE)}
        return self._places

    def press_places(self, *places):
        """Presses the physical keys at these places (see key_places) in order and releases them
        in the opposite order, whatever the layout makes of them: press_places("LCTL", "AE11")."""
        for place in places:
            self.place_down(place)
        for place in reversed(places):
            self.place_up(place)

    def place_down(self, place):
        """Presses the key at `place` and holds it (see key_places)."""
        xtest.fake_input(self.display, X.KeyPress, self.key_places()[place])
        self.display.sync()

    def place_up(self, place):
        xtest.fake_input(self.display, X.KeyRelease, self.key_places()[place])
        self.display.sync()

    def move(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=int(x), y=int(y))
        self.display.sync()
        wait_until(lambda: self.pointer() == (int(x), int(y)), f"the pointer at {x},{y}")

    def pointer(self):
        reply = self.root.query_pointer()
        return reply.root_x, reply.root_y

    def click(self, x, y, button=1):
        self.move(x, y)
        xtest.fake_input(self.display, X.ButtonPress, button)
        xtest.fake_input(self.display, X.ButtonRelease, button)
        self.display.sync()

    def click_until(self, x, y, done, what):
        """A click whose effect is awaited: done() becomes true."""
        self.click(x, y)
        return wait_until(done, what)

    # Windows -------------------------------------------------------------------------------

    def window(self, wid):
        return self.display.create_resource_object("window", wid)

    def exists(self, wid):
        try:
            self.window(wid).get_attributes()
            return True
        except error.BadWindow:
            return False

    def property(self, wid, name, kind=X.AnyPropertyType):
        try:
            prop = self.window(wid).get_full_property(self.atom(name), kind)
        except error.BadWindow:
            return None
        return None if prop is None else prop.value

    def title(self, wid):
        value = self.property(wid, "_NET_WM_NAME", self.atom("UTF8_STRING"))
        if value is None:
            return None
        return value.decode() if isinstance(value, bytes) else bytes(value).decode()

    def wm_state(self, wid):
        """The names of the atoms in the window's _NET_WM_STATE."""
        value = self.property(wid, "_NET_WM_STATE")
        return {self.atom_name(a) for a in (value if value is not None else [])}

    def supported(self):
        return {self.atom_name(a) for a in self.property(self.root.id, "_NET_SUPPORTED") or []}

    def clients(self):
        return list(self.property(self.root.id, "_NET_CLIENT_LIST") or [])

    def client_of_pid(self, pid):
        """A managed, viewable top-level window of process pid, or None."""
        for wid in self.clients():
            if list(self.property(wid, "_NET_WM_PID") or []) != [pid]:
                continue
            try:
                if self.window(wid).get_attributes().map_state == X.IsViewable:
                    return wid
            except error.BadWindow:
                continue
        return None

    def origin(self, wid):
        """The top-left corner of the window's inside, in screen pixels."""
        reply = self.window(wid).translate_coords(self.root, 0, 0)
        return -reply.x, -reply.y

    def size(self, wid):
        geometry = self.window(wid).get_geometry()
        return geometry.width, geometry.height

    def frame_extents(self, wid):
        value = self.property(wid, "_NET_FRAME_EXTENTS")
        return tuple(value) if value is not None else (0, 0, 0, 0)

    def screen_size(self):
        screen = self.display.screen()
        return screen.width_in_pixels, screen.height_in_pixels

    def ask_close(self, wid):
        """Asks the window manager to close the window, as its close button does."""
        event = protocol.event.ClientMessage(
            window=self.window(wid), client_type=self.atom("_NET_CLOSE_WINDOW"),
            data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask |
                             X.SubstructureNotifyMask)
        self.display.sync()

    def activate(self, wid):
        """Asks the window manager to make the window the active one, as a click on it or on
        its tab does."""
        event = protocol.event.ClientMessage(
            window=self.window(wid), client_type=self.atom("_NET_ACTIVE_WINDOW"),
            data=(32, [2, X.CurrentTime, 0, 0, 0]))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask |
                             X.SubstructureNotifyMask)
        self.display.sync()

    def set_state(self, wid, name, on):
        """Asks the window manager to add or remove a state (_NET_WM_STATE_ABOVE, say), as the
        window's own program would."""
        event = protocol.event.ClientMessage(
            window=self.window(wid), client_type=self.atom("_NET_WM_STATE"),
            data=(32, [1 if on else 0, self.atom(name), 0, 1, 0]))
        self.root.send_event(event, event_mask=X.SubstructureRedirectMask |
                             X.SubstructureNotifyMask)
        self.display.sync()

    def resources_of(self, pid):
        """The X resources that the clients of process `pid` hold, by type ("WINDOW": 3, ...),
        as the X-Resource extension counts them (xrestop shows the same)."""
        from Xlib.ext import res
        if not self.display.has_extension(res.extname):
            raise RuntimeError("the X server has no X-Resource extension")
        ids = self.display.res_query_client_ids([{"client": 0,
                                                  "mask": res.LocalClientPIDMask}]).ids
        counts = {}
        for client in ids:
            if list(client.value) != [pid]:
                continue
            reply = self.display.res_query_client_resources(client.spec.client)
            for kind in reply.types:
                name = self.atom_name(kind.resource_type)
                counts[name] = counts.get(name, 0) + kind.count
        return counts

    def set_resource(self, line):
        """Merges one X resource line (for instance "Xft.dpi: 144") into the display's
        RESOURCE_MANAGER, which toolkits read when they start. Nothing is done when the display
        has it already: xrdb runs the C preprocessor, which takes tens of milliseconds, and a
        program started next would be timed with them."""
        def entry(text):
            name, _, value = text.partition(":")
            return name.strip(), value.strip()

        current = self.property(self.root.id, "RESOURCE_MANAGER")
        if isinstance(current, bytes):
            current = current.decode("latin-1")
        if current and entry(line) in (entry(held) for held in current.splitlines()):
            return
        subprocess.run(["xrdb", "-merge"], input=line + "\n", text=True, check=True)


class SlowDisplay:
    """The test display behind a link with a delay: a display of its own (a Unix socket in
    /tmp/.X11-unix) whose bytes reach the real display, and come back, `delay` seconds late
    each way, as over a slow network. `name` is its DISPLAY; the X authority of the real
    display is copied to it. Ends with close()."""

    def __init__(self, delay):
        real = os.environ["DISPLAY"]
        number = next(n for n in range(90, 200) if self._lock(n))
        self.name = f":{number}"
        self.path = f"/tmp/.X11-unix/X{number}"
        self.real_path = f"/tmp/.X11-unix/X{real.lstrip(':').split('.')[0]}"
        cookie = subprocess.run(["xauth", "list", real], capture_output=True, text=True,
                                check=True).stdout.split()
        subprocess.run(["xauth", "add", self.name, cookie[1], cookie[2]], check=True)
        self.delay = delay
        self.sockets = []
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return  # closed
            server = self._connect_real()
            self.sockets += [client, server]
            self._pipe(client, server)
            self._pipe(server, client)

    def _lock(self, number):
        """Takes display `number` as X servers take one, with its lock file, so that a server
        starting meanwhile (another test bed's) neither takes it nor removes its socket."""
        if os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return False
        try:
            fd = os.open(f"/tmp/.X{number}-lock", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            return False
        os.write(fd, f"{os.getpid():10d}\n".encode())
        os.close(fd)
        self.lock = f"/tmp/.X{number}-lock"
        return True

    def _connect_real(self):
        """A connection to the real display as libxcb makes it: through the server's socket in
        the abstract namespace, else through its file. In one full test run the file of the
        test display's socket was gone while the server still ran (which of the other test beds'
        X servers removed it was not found); clients that connect the abstract way never
        noticed."""
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            server.connect("\0" + self.real_path)
        except OSError:
            server.close()
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.real_path)
        return server

    def _pipe(self, source, sink):
        """Sends on to `sink` what comes from `source`, each chunk `delay` after it came."""
        chunks = queue.Queue()

        def read():
            while True:
                try:
                    data = source.recv(65536)
                except OSError:
                    data = b""
                chunks.put((time.monotonic() + self.delay, data))
                if not data:
                    return

        def send():
            while True:
                due, data = chunks.get()
                time.sleep(max(0.0, due - time.monotonic()))
                try:
                    if not data:
                        sink.shutdown(socket.SHUT_WR)
                        return
                    sink.sendall(data)
                except OSError:
                    return

        threading.Thread(target=read, daemon=True).start()
        threading.Thread(target=send, daemon=True).start()

    def close(self):
        self.listener.close()
        for s in self.sockets:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()
        if os.path.exists(self.path):
            os.unlink(self.path)
        os.unlink(self.lock)


class RequestRecorder:
    """Hands every request that the given clients send to the X server to on_request(opcode,
    data, offset, byte_order), through the RECORD extension, on a thread of its own, until
    close(). Clients are named by any resource of theirs, or record.AllClients."""

    def __init__(self, clients, on_request, first_opcode=1, last_opcode=255):
        self.on_request = on_request
        self.control = display.Display()
        self.data = display.Display()
        if not self.control.has_extension("RECORD"):
            raise RuntimeError("the X server has no RECORD extension")
        core = (first_opcode, min(last_opcode, 127)) if first_opcode <= 127 else (0, 0)
        ext = (max(first_opcode, 128), last_opcode, 0, 65535) if last_opcode >= 128 else (0, 0, 0, 0)
        self.context = self.control.record_create_context(0, list(clients), [{
            "core_requests": core, "core_replies": (0, 0), "ext_requests": ext,
            "ext_replies": (0, 0, 0, 0), "delivered_events": (0, 0), "device_events": (0, 0),
            "errors": (0, 0), "client_started": False, "client_died": False,
        }])
        self.control.sync()
        self.thread = threading.Thread(target=self.data.record_enable_context,
                                       args=(self.context, self._recorded), daemon=True)
        self.thread.start()

    def _recorded(self, reply):
        if reply.category != record.FromClient:
            return
        data = reply.data
        order = ">" if reply.client_swapped != (sys.byteorder == "big") else "<"
        at = 0
        # One reply may carry several requests, each with its length in 4-byte units.
        while at + 4 <= len(data):
            length = struct.unpack_from(order + "H", data, at + 2)[0] * 4
            if length == 0:  # BIG-REQUESTS: the length follows
                length = struct.unpack_from(order + "I", data, at + 4)[0] * 4
            self.on_request(data[at], data, at, order)
            at += max(length, 4)

    def close(self):
        if self.thread is None:
            return
        self.thread, thread = None, self.thread
        self.control.record_disable_context(self.context)
        self.control.sync()
        thread.join(WAIT)
        self.control.record_free_context(self.context)
        self.control.close()
        self.data.close()


# ---------------------------------------------------------------------------------------------
# AT-SPI: the program's controls as a screen reader reads them


# The labels of the report's lines, before the values.
TITLE_LINE = "当前鼠标指定:"
HANDLE_LINE = "其句柄为:"
TOP_LEVEL_LINE = "是否为窗口:"


def report_shows(handle, title=None, top_level=None, point=None):
    """A condition on the report's lines: the sample of window `handle` (and, where given, its
    title, top-level word and the pointer position)."""
    def condition(lines):
        if len(lines) != 5 or lines[3] != f"{HANDLE_LINE}{handle}":
            return False
        if title is not None and lines[2] != f"{TITLE_LINE}{title}":
            return False
        if top_level is not None and lines[4] != f"{TOP_LEVEL_LINE}{top_level}":
            return False
        return point is None or lines[1] == f"当前鼠标位置:  X:{point[0]}   Y:{point[1]}"
    return condition


def centring_gaps(x11, window, size, frame):
    """How far the window with its frame (left, right, top, bottom) stands from each edge of the
    screen, given the window's size; and a description of it for failure messages. A centred
    window has the same gap left and right, and top and bottom, but for an odd pixel."""
    left, right, top, bottom = frame
    width, height = size
    ox, oy = x11.origin(window)
    screen_w, screen_h = x11.screen_size()
    outer = (ox - left, oy - top, width + left + right, height + top + bottom)
    gaps = (outer[0], screen_w - outer[0] - outer[2], outer[1], screen_h - outer[1] - outer[3])
    where = (f"window with its frame at {outer} on {screen_w}x{screen_h}: "
             f"gaps left {gaps[0]}, right {gaps[1]}, top {gaps[2]}, bottom {gaps[3]}")
    return gaps, where


def fresh(accessible):
    """The accessible with its cached properties dropped, so that what is read next is what the
    program shows now."""
    accessible.clear_cache()
    return accessible


def name_of(accessible):
    return fresh(accessible).name


def states_of(accessible):
    return fresh(accessible).getState()


def checked(accessible):
    return states_of(accessible).contains(pyatspi.STATE_CHECKED)


def focused(accessible):
    return states_of(accessible).contains(pyatspi.STATE_FOCUSED)


def text_of(accessible):
    text = fresh(accessible).queryText()
    return text.getText(0, text.characterCount)


def extents(accessible, coords=pyatspi.WINDOW_COORDS):
    box = fresh(accessible).queryComponent().getExtents(coords)
    return (box.x, box.y, box.width, box.height)


def descendants(accessible):
    for child in fresh(accessible):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clear_cache()
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that is going away
            continue
    return None


# ---------------------------------------------------------------------------------------------
# The program under test

CONTROL_IDS = ("Frame2", "Check1(0)", "Check1(1)", "Check1(2)", "Label1", "txtMainKey",
               "Command1", "Label2", "Frame1", "imgState", "Frame3", "cmdSetTop", "cmdCancel")


class Dialog:
    """A message box of the program, as read through AT-SPI."""

    def __init__(self, accessible):
        self.accessible = accessible
        self.title = accessible.name
        parts = list(descendants(accessible))
        # The labels a user sees (a message dialog keeps a hidden one for secondary text).
        self.texts = [p.name for p in parts if p.getRole() == pyatspi.ROLE_LABEL and
                      p.getState().contains(pyatspi.STATE_SHOWING)]
        self.icons = [p.name for p in parts if p.getRole() in (pyatspi.ROLE_ICON, pyatspi.ROLE_IMAGE)]
        self.buttons = [p for p in parts if p.getRole() == pyatspi.ROLE_PUSH_BUTTON]

    def __repr__(self):
        return (f"Dialog(title={self.title!r}, texts={self.texts!r}, icons={self.icons!r}, "
                f"buttons={[b.name for b in self.buttons]!r})")


class Hovlark:
    """One run of the program: started on the test display, found on the screen and on the
    accessibility bus; ended at the end of the test if the test did not end it."""

    def __init__(self, x11, dpi=96, exe=None, wait_window=None, env=None):
        """Starts the program (HOVLARK_EXE unless exe is given) at the resolution dpi, with
        the environment changed by env (a value of None removes the variable). The window is
        waited for by wait_window(process) when given (it returns the window id)."""
        self.x11 = x11
        exe = exe or os.environ.get("HOVLARK_EXE")
        if not exe or not os.access(exe, os.X_OK):
            raise RuntimeError(f"HOVLARK_EXE does not name a program: {exe!r}")
        # The toolkit reads the resolution from the X resources when it starts.
        x11.set_resource(f"Xft.dpi: {dpi}")
        self.dpi = dpi
        self.log = tempfile.TemporaryFile(mode="w+")
        environment = dict(os.environ)
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        self.process = subprocess.Popen([exe], stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, env=environment)
        self.pid = self.process.pid
        if wait_window is not None:
            self.window = wait_window(self.process)
        else:
            self.window = wait_until(self._window, "the program's window on the screen")
        self.app = wait_until(lambda: application_of(self.pid),
                              "the program on the accessibility bus")
        self.controls = wait_until(self._controls, "every control on the accessibility bus")

    def _window(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the program ended with code {self.process.returncode} before "
                                 f"its window was shown:\n{self.output()}")
        return self.x11.client_of_pid(self.pid)

    def _controls(self):
        found = {}
        for accessible in descendants(self.app):
            ident = accessible.get_accessible_id()
            if ident in CONTROL_IDS:
                found[ident] = accessible
        return found if len(found) == len(CONTROL_IDS) else None

    def output(self):
        self.log.seek(0)
        return self.log.read()

    # Reading -------------------------------------------------------------------------------

    def control(self, ident):
        return self.controls[ident]

    def report(self):
        """The status panel's report as the screen reader reads it ("" while blank)."""
        return name_of(self.controls["imgState"])

    def wait_report(self, condition, what):
        """Waits until condition(lines of the report) holds; returns the lines."""
        def check():
            lines = self.report().split("\r\n")
            return lines if condition(lines) else None
        try:
            return wait_until(check, what)
        except AssertionError as e:
            raise AssertionError(f"{e}\nthe report: {self.report()!r}\n{self.state()}") from None

    def settled_report(self):
        """The report once the program has published every sample that was due: the pointer
        was last moved a timer interval ago, and the main loop, which runs a due timer in the
        same iteration as a screen reader's request or before it, has answered two requests
        since. Those two answers are the marker; no stretch of time is taken as proof."""
        time.sleep(2 * TIMER_INTERVAL)
        self.report()
        return self.report()

    def nudge_pointer(self):
        """Moves the pointer by a few pixels, to a point that the report does not show; returns
        the new point."""
        x, y = self.x11.pointer()
        width, _ = self.x11.screen_size()
        point = (x + 3, y) if x + 3 < width else (x - 3, y)
        self.x11.move(*point)
        return point

    def follows(self, point):
        """Whether the settled report shows the pointer at `point`."""
        lines = self.settled_report().split("\r\n")
        return len(lines) == 5 and lines[1] == f"当前鼠标位置:  X:{point[0]}   Y:{point[1]}"

    def assert_not_sampling(self, what):
        """Checks that no sampler runs now: moved, the pointer is not followed by the report."""
        point = self.nudge_pointer()
        if self.follows(point):
            raise AssertionError(f"{what}: the report follows the pointer to {point}\n"
                                 f"{self.state()}")

    def wait_sampling_stopped(self):
        """Waits until sampling has stopped: the report no longer follows the pointer. The
        hotkey that stops it may still be on its way, so the pointer moves until the report
        stays behind. Returns the report."""
        def stopped():
            point = self.nudge_pointer()
            return not self.follows(point) and self.report()
        return wait_until(stopped, "the report to stop following the pointer")

    def state(self):
        """Whether the program still runs, and what it wrote, for failure messages."""
        code = self.process.poll()
        return (f"the program {'still runs' if code is None else f'ended with code {code}'}; "
                f"its output:\n{self.output()}")

    def key_box(self):
        """(text of the key box, (Ctrl, Alt, Shift) ticked)."""
        return (text_of(self.controls["txtMainKey"]),
                tuple(checked(self.controls[f"Check1({i})"]) for i in range(3)))

    def dialogs(self):
        """The program's message boxes that are open now."""
        found = []
        for child in fresh(self.app):
            try:
                if child is None or child.getRole() not in (pyatspi.ROLE_DIALOG,
                                                            pyatspi.ROLE_ALERT):
                    continue
                if child.getState().contains(pyatspi.STATE_SHOWING):
                    found.append(Dialog(child))
            except GLib.Error:
                continue  # a box that is closing and going away while it is read
        return found

    def dialog_windows(self):
        """The program's viewable top-level windows that stand for its main window (message
        boxes), as the window manager manages them."""
        found = []
        for wid in self.x11.clients():
            if wid == self.window or list(self.x11.property(wid, "_NET_WM_PID") or []) != [self.pid]:
                continue
            try:
                owner = self.x11.window(wid).get_wm_transient_for()
                if (owner is not None and owner.id == self.window and
                        self.x11.window(wid).get_attributes().map_state == X.IsViewable):
                    found.append(wid)
            except error.BadWindow:
                continue
        return found

    def wait_dialog(self):
        """Waits for a message box: shown to the screen reader, and managed and mapped by the
        window manager (until then its place on the screen is not settled)."""
        def ready():
            boxes, windows = self.dialogs(), self.dialog_windows()
            if len(boxes) != 1 or len(windows) != 1:
                return None
            boxes[0].window = windows[0]
            return boxes[0]
        return wait_until(ready, "a message box of the program")

    def close_dialog(self, dialog):
        """Closes a message box with a click on its button."""
        (button,) = dialog.buttons
        x, y, w, h = extents(button)
        ox, oy = self.x11.origin(dialog.window)
        # The command goes on once its box is closed (a sampling cycle) and returns to the main
        # loop before the program answers the screen reader again: once the box is gone from
        # the accessibility bus, the command is done.
        self.x11.click_until(ox + x + w // 2, oy + y + h // 2,
                             lambda: not self.dialogs() and not self.dialog_windows(),
                             "the message box to close")

    # Acting --------------------------------------------------------------------------------

    def screen_point(self, ident, fx=0.5, fy=0.5):
        """A point of the control on the screen: its place in the window plus the window's."""
        x, y, w, h = extents(self.controls[ident])
        ox, oy = self.x11.origin(self.window)
        return ox + x + int(w * fx), oy + y + int(h * fy)

    def click(self, ident):
        self.x11.click(*self.screen_point(ident))

    def focus_key_box(self):
        self.click("txtMainKey")
        wait_until(lambda: focused(self.controls["txtMainKey"]), "the focus in the key box")

    def type_hotkey(self, *keys, expect):
        """Types a combination into the key box and waits until the box shows `expect`."""
        self.focus_key_box()
        self.x11.press_chord(*keys)
        return wait_until(lambda: self.key_box()[0] == expect and self.key_box(),
                          f"the key box to show {expect}")

    def set_key_text(self, text):
        """Puts text into the key box the way an assistive tool does, past the key capture."""
        fresh(self.controls["txtMainKey"]).queryEditableText().setTextContents(text)
        wait_until(lambda: text_of(self.controls["txtMainKey"]) == text,
                   f"the key box to hold {text!r}")

    def set_box(self, index, ticked):
        box = self.controls[f"Check1({index})"]
        if checked(box) != ticked:
            self.click(f"Check1({index})")
            wait_until(lambda: checked(box) == ticked, f"Check1({index}) ticked={ticked}")

    def confirm(self):
        """Clicks 确定 and returns the report's first line once the confirmation has run. Sampling
        must be off (the tests wait for that when they switch it off)."""
        before = self.report()
        # The cycle that ends the confirmation reports the pointer position: a click on another
        # point of the button than last time makes the new report differ from the old one.
        point = self.screen_point("Command1")
        if self.x11.pointer() == point:
            point = self.screen_point("Command1", 0.3, 0.5)
        self.x11.click(*point)
        lines = self.wait_report(lambda lines: "\r\n".join(lines) != before and
                                 lines[0].startswith("确认热键:"),
                                 "the report after the confirmation")
        return lines[0]

    def sample(self, point, handle, hotkey):
        """Points at `point` with sampling on (the hotkey's keys pressed) until the report
        shows window `handle` there, then switches sampling off again and waits until the report
        no longer follows the pointer. Returns the report that showed `handle`. Should the
        report show that already (X gives a new client the ids of one that has gone), the
        point moves by a pixel, so that the report comes from this sampling."""
        if report_shows(handle, point=point)(self.report().split("\r\n")):
            point = (point[0] + 1, point[1])
        self.x11.move(*point)
        self.x11.press_chord(*hotkey)
        lines = self.wait_report(report_shows(handle, point=point),
                                 f"the report of window {handle} at {point}")
        self.x11.press_chord(*hotkey)
        self.wait_sampling_stopped()
        return lines

    def wait_exit(self, timeout=WAIT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout:.0f} s") from None

    def end(self):
        """Ends the program if it still runs (at the end of a test)."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class HelperProcess:
    """A helper process of the tests: it takes one command a line and answers each with a line;
    "quit" ends it."""

    what = "the helper"

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.pid = self.process.pid

    def _answer(self):
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError(f"{self.what} ended (code {self.process.wait()})")
        return line.strip()

    def ask(self, command):
        self.send(command)
        return self._answer()

    def send(self, command):
        """Sends a command without waiting for its answer (see answered() and _answer())."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def answered(self):
        """Whether the answer to a command sent is there to be read."""
        return bool(select.select([self.process.stdout], [], [], 0)[0])

    def answer(self):
        return self._answer()

    def quit(self):
        if self.process.poll() is None:
            self.ask("quit")
            self.process.wait(WAIT)
        self.process.stdin.close()
        self.process.stdout.close()

    def end(self):
        try:
            self.quit()
        except (RuntimeError, BrokenPipeError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


class TargetWindow(HelperProcess):
    """The helper process with the window "悬停测试窗口" and its subwindow."""

    what = "the target window helper"

    def __init__(self, geometry="400x300+20+20", title=None, name_kind=None, title_bytes=None,
                 override_redirect=False, wm_class=None, grid=None, may_hide=False):
        """name_kind: how the title is stored (target_window.NAME_KINDS); title_bytes: the raw
        title of the kinds "compound" and "net-bytes"."""
        command = [sys.executable, "-B", str(TARGET_HELPER), "--geometry", geometry]
        if title is not None:
            command += ["--title", title]
        if name_kind is not None:
            command += ["--name-kind", name_kind]
        if title_bytes is not None:
            command += ["--title-hex", title_bytes.hex()]
        if override_redirect:
            command.append("--override-redirect")
        if wm_class is not None:
            command += ["--wm-class", wm_class]
        if grid is not None:
            command += ["--grid", grid]
        if may_hide:
            command.append("--may-hide")
        super().__init__(command)
        words = self._answer().split()
        if len(words) != 3 or words[0] != "ready":
            raise RuntimeError(f"the target window helper said {' '.join(words)!r}")
        self.toplevel, self.subwindow = int(words[1]), int(words[2])

    def grab(self, mods, key):
        return self.ask(f"grab {mods} {key}")

    def try_grab(self, mods, key):
        """"free" or "badaccess": whether another client holds that combination."""
        return self.ask(f"try {mods} {key}")

    def set_title(self, title):
        """A new title for the window, in both of its properties."""
        return self.ask(f"title {title}")

    def subwindow_mapped(self, mapped):
        return self.ask(f"subwindow {'map' if mapped else 'unmap'}")

    def focus(self):
        """Gives the window the keyboard focus."""
        return self.ask("focus")

    def typed(self):
        """The characters typed into the window so far."""
        words = self.ask("typed").split(" ", 1)
        assert words[0] == "typed", words
        return "" if words[1] == "-" else words[1]

    def cells(self):
        """With a grid: the ids of its cells, row by row."""
        return [int(w) for w in self.ask("cells").split()[1:]]

    def held(self):
        """The keycodes of which other clients hold some combination on the root window."""
        words = self.ask("held").split()
        assert words[0] == "held", words
        return {int(w) for w in words[1:]}
