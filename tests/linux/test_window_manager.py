#!/usr/bin/python3
"""The program on desktops whose window manager is missing, dead, or slow to answer. Runs under
scripts/x11-harness.sh --no-wm: each test starts (and stops, continues or kills) its own openbox.

- Without a running window manager, 置顶 and 取消 report failure whatever hints and states were
  left behind, the window is still centred, and a subwindow is never reported as a top-level
  window.
- With a window manager stopped (SIGSTOP) for about a second around a click, the answer that
  comes once it goes on is reported, and the panel keeps repainting meanwhile; stopped for
  longer than the program waits, the answer is failure. A start with the window manager stopped
  does not hang, and one stopped for a moment still gives a window centred with its frame.
"""

import os
import signal
import subprocess
import threading
import time
import unittest

from Xlib import X, Xatom, display, error, protocol

import x11_support as support

HOTKEY = ("Control_L", "Shift_L", "F9")
HOTKEY_TEXT = "Ctrl+Shift,120"
ABOVE = "_NET_WM_STATE_ABOVE"

HELP_TEXT = ("本程序设置/取消置顶窗体时需要用户用鼠标指引，并按下这里填写的热键！\n\n"
             "设置好热键之后，按下设置的热键就可以开始/停止捕捉鼠标信息")

# How long the window manager stays stopped in the scenarios: about a second is "a little late";
# the program gives up after a few seconds, so "too late" is left to the program's own deadline.
SHORT_STOP = 1.0
# How long another client waits for the X server's answer before taking openbox to hold a grab.
GRAB_CHECK = 1.0


class WindowManager:
    """openbox on the test display, started by the test."""

    def __init__(self, x11):
        self.x11 = x11
        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        support.wait_until(lambda: self.check_window() is not None,
                           "openbox to manage the screen")
        # openbox names its own window before it has finished starting, and until then drops
        # the requests it gets: it is ready once it answers one.
        probe = x11.root.create_window(0, 0, 1, 1, 0, 0, window_class=X.InputOnly)
        try:
            support.wait_until(lambda: self._answers(probe), "openbox to answer requests")
        finally:
            probe.destroy()
            x11.display.sync()

    def _answers(self, window):
        if self.x11.property(window.id, "_NET_FRAME_EXTENTS") is not None:
            return True
        event = protocol.event.ClientMessage(
            window=window, client_type=self.x11.atom("_NET_REQUEST_FRAME_EXTENTS"),
            data=(32, [0, 0, 0, 0, 0]))
        self.x11.root.send_event(event, event_mask=X.SubstructureRedirectMask |
                                 X.SubstructureNotifyMask)
        self.x11.display.sync()
        return False

    def check_window(self):
        """The window manager's own window when one runs (EWMH: the root names it and it names
        itself), else None."""
        named = self.x11.property(self.x11.root.id, "_NET_SUPPORTING_WM_CHECK")
        if not named:
            return None
        itself = self.x11.property(named[0], "_NET_SUPPORTING_WM_CHECK")
        return named[0] if itself and itself[0] == named[0] else None

    def _state(self):
        try:
            with open(f"/proc/{self.pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            return None

    def stop(self):
        """Stops openbox at a moment when it holds no grab of the X server. openbox grabs the
        server for a moment while it takes on a window; stopped inside such a moment it would
        hold every other client, the test's own requests included, for as long as it stays
        stopped. So the stop counts only once another connection gets an answer; until then
        openbox goes on, finishes what it was doing, and is stopped again."""
        while True:
            os.kill(self.pid, signal.SIGSTOP)
            support.wait_until(lambda: self._state() == "T", "openbox to be stopped")
            answered = threading.Event()

            def ask():
                other = display.Display()
                other.get_input_focus()
                answered.set()
                other.close()

            threading.Thread(target=ask, daemon=True).start()
            # The grab holds the request as long as openbox is stopped; the server answers any
            # other at once. Past this, the request is held, not slow: go on and try again.
            if answered.wait(GRAB_CHECK):
                return time.monotonic()
            os.kill(self.pid, signal.SIGCONT)
            support.wait_until(answered.is_set, "the X server to answer once openbox goes on")

    def resume(self):
        os.kill(self.pid, signal.SIGCONT)

    def kill(self):
        """Ends it as a crash would: the hints it set on the root and on its clients stay."""
        check = self.check_window()
        self.process.kill()
        self.process.wait()
        support.wait_until(lambda: not self.x11.exists(check), "openbox's own window to go")
        # The keyboard focus went with openbox's windows; X's own default without a window
        # manager is the window under the pointer, where the keys go again.
        self.x11.display.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime)
        self.x11.display.sync()

    def end(self):
        if self.process.poll() is None:
            self.resume()
            self.process.terminate()
            self.process.wait()


class PlainWindow:
    """A top-level window with a subwindow, made on the test's own connection; nothing manages
    it unless a window manager runs."""

    def __init__(self, x11, x, y, width=300, height=200, title="无管理窗口"):
        self.x11 = x11
        d = x11.display
        screen = d.screen()
        self.toplevel = screen.root.create_window(x, y, width, height, 0, screen.root_depth,
                                                  background_pixel=screen.white_pixel)
        self.subwindow = self.toplevel.create_window(width // 4, height // 4, width // 2,
                                                     height // 2, 0, screen.root_depth,
                                                     background_pixel=screen.black_pixel)
        self.toplevel.change_property(x11.atom("_NET_WM_NAME"), x11.atom("UTF8_STRING"), 8,
                                      title.encode())
        self.subwindow.map()
        self.toplevel.map()
        d.sync()
        support.wait_until(lambda: self.toplevel.get_attributes().map_state == X.IsViewable,
                           "the plain window to be viewable")

    def leave_hints(self):
        """What a window manager that has gone leaves on a window it managed: WM_STATE and an
        "above" state."""
        self.toplevel.change_property(self.x11.atom("WM_STATE"), self.x11.atom("WM_STATE"), 32,
                                      [1, 0])
        self.toplevel.change_property(self.x11.atom("_NET_WM_STATE"), Xatom.ATOM, 32,
                                      [self.x11.atom(ABOVE)])
        self.x11.display.sync()

    def point(self, where):
        ox, oy = self.x11.origin(self.toplevel.id)
        return (ox + 10, oy + 10) if where == "window" else (ox + 150, oy + 100)

    def destroy(self):
        try:
            self.toplevel.destroy()
            self.x11.display.sync()
        except error.BadWindow:
            pass


def position_line(point):
    return f"当前鼠标位置:  X:{point[0]}   Y:{point[1]}"


def windows_of(x11, pid, window=None, depth=3):
    """The viewable windows of process pid (by _NET_WM_PID) at most `depth` levels below the
    root: with a window manager, clients sit inside its frames."""
    window = window if window is not None else x11.root
    found = []
    try:
        children = window.query_tree().children
    except error.BadWindow:
        return found
    for child in children:
        try:
            if (list(x11.property(child.id, "_NET_WM_PID") or []) == [pid] and
                    child.get_attributes().map_state == X.IsViewable):
                found.append(child.id)
            elif depth > 1:
                found += windows_of(x11, pid, child, depth - 1)
        except error.BadWindow:
            continue
    return found


class WindowManagerTest(unittest.TestCase):
    def setUp(self):
        self.x11 = support.X11()
        self.addCleanup(self.x11.close)
        self.wm = None

    # Steps -------------------------------------------------------------------------------

    def start_wm(self):
        self.wm = WindowManager(self.x11)
        self.addCleanup(self.wm.end)
        return self.wm

    def start_program(self, **options):
        """Starts the program; its window is its viewable top-level window, found with or
        without a window manager."""
        def window(process):
            def shown():
                if process.poll() is not None:
                    raise AssertionError(f"the program ended with code {process.returncode}")
                wm_running = self.wm is not None and self.wm.check_window() is not None
                if wm_running:
                    return self.x11.client_of_pid(process.pid)
                found = windows_of(self.x11, process.pid, depth=1)
                return found[0] if len(found) == 1 else None
            return support.wait_until(shown, "the program's window on the screen")
        program = support.Hovlark(self.x11, wait_window=options.pop("wait_window", window),
                                  **options)
        self.addCleanup(program.end)
        return program

    def confirm_hotkey(self, program):
        # Through the accessibility interface: without a window manager nothing gives the key
        # box the keyboard focus.
        program.set_box(0, True)
        program.set_box(2, True)
        program.set_key_text("120")
        self.assertEqual(program.confirm(), f"确认热键:{HOTKEY_TEXT}")

    def target_sampled(self):
        """The window manager, the program with its hotkey confirmed, and another client's
        window that the program has sampled last: the target of its buttons."""
        wm = self.start_wm()
        program = self.start_program()
        self.confirm_hotkey(program)
        target = support.TargetWindow("400x300+20+20")
        self.addCleanup(target.end)
        ox, oy = self.x11.origin(target.toplevel)
        self.sample(program, (ox + 10, oy + 10), target.toplevel)
        return wm, program, target

    def sample(self, program, point, handle):
        """Points at `point` with sampling on until the report shows `handle`; sampling off."""
        if program.settled_report().split("\r\n")[1:2] == [position_line(point)]:
            point = (point[0] + 1, point[1])
        self.x11.move(*point)
        self.x11.press_chord(*HOTKEY)
        lines = program.wait_report(lambda lines: len(lines) == 5 and
                                    lines[3] == f"其句柄为:{handle}" and
                                    lines[1] == position_line(point),
                                    f"the report of window {handle} at {point}")
        self.x11.press_chord(*HOTKEY)
        program.wait_sampling_stopped()
        return lines

    def wait_box(self, program):
        """The program's message box once it is shown and on the screen (managed or not)."""
        def ready():
            boxes = program.dialogs()
            windows = [w for w in windows_of(self.x11, program.pid) if w != program.window and
                       getattr(self.x11.window(w).get_wm_transient_for(), "id", None) ==
                       program.window]
            if len(boxes) != 1 or len(windows) != 1:
                return None
            boxes[0].window = windows[0]
            return boxes[0]
        return support.wait_until(ready, "a message box of the program")

    def focus_button(self, program, button):
        """Gives the button the focus, so that Space presses it. The scenarios with a stopped
        window manager press buttons from the keyboard: a mouse click would wait for the window
        manager, which holds the pointer on each click in a window until it has seen it (for
        click-to-focus), and the click would only come once it goes on."""
        support.fresh(program.control(button)).queryComponent().grabFocus()
        support.wait_until(lambda: support.focused(program.control(button)),
                           f"the focus on {button}")

    def press(self, program, button):
        program.click(button)
        return self.wait_box(program)

    def expect_failure(self, program, button):
        box = self.press(program, button)
        program.close_dialog(box)  # first, so that a failed check leaves no box behind
        self.assertEqual((box.title, box.texts, box.icons),
                         ("置顶", ["设置失败！"], ["dialog-warning"]))

    def assert_centred(self, window, frame=(0, 0, 0, 0)):
        gaps, where = support.centring_gaps(self.x11, window, self.x11.size(window), frame)
        self.assertLessEqual(abs(gaps[0] - gaps[1]), 1, where)
        self.assertLessEqual(abs(gaps[2] - gaps[3]), 1, where)

    # No window manager, or one that died ---------------------------------------------------

    def test_without_a_window_manager_the_window_centres_and_subwindows_are_not_top_level(self):
        program = self.start_program()
        self.assert_centred(program.window)

        self.confirm_hotkey(program)
        plain = PlainWindow(self.x11, 20, 20)
        self.addCleanup(plain.destroy)
        for where, handle, top_level in (("window", plain.toplevel.id, "True"),
                                         ("subwindow", plain.subwindow.id, "False")):
            with self.subTest(where=where):
                lines = self.sample(program, plain.point(where), handle)
                self.assertEqual(lines[4], f"是否为窗口:{top_level}")

    def test_hints_left_without_a_running_window_manager_never_read_as_success(self):
        program = self.start_program()
        self.confirm_hotkey(program)
        plain = PlainWindow(self.x11, 20, 20)
        self.addCleanup(plain.destroy)
        plain.leave_hints()
        root = self.x11.root
        supported = self.x11.atom("_NET_SUPPORTED")
        check = self.x11.atom("_NET_SUPPORTING_WM_CHECK")
        root.change_property(supported, Xatom.ATOM, 32,
                             [self.x11.atom(ABOVE), self.x11.atom("_NET_WM_STATE")])
        self.addCleanup(root.delete_property, supported)
        self.addCleanup(root.delete_property, check)
        gone = self.x11.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        gone.destroy()
        cases = (
            # what the root names as the window manager's own window
            ("nothing", None),
            ("a window that is gone", gone.id),
            ("a live window that does not name itself", plain.subwindow.id),
        )
        for what, named in cases:
            if named is None:
                root.delete_property(check)
            else:
                root.change_property(check, Xatom.WINDOW, 32, [named])
            self.x11.display.sync()
            for button in ("cmdSetTop", "cmdCancel"):
                with self.subTest(check=what, button=button):
                    self.sample(program, plain.point("window"), plain.toplevel.id)
                    self.expect_failure(program, button)
                    self.assertIn(ABOVE, self.x11.wm_state(plain.toplevel.id))

    def test_after_the_window_manager_died_pinning_fails_and_subwindows_stay_children(self):
        wm, program, target = self.target_sampled()
        box = self.press(program, "cmdSetTop")
        program.close_dialog(box)
        self.assertEqual(box.texts, ["设置成功！"])

        wm.kill()
        # Its hints stay behind: the list of what it supported, and the target's state.
        self.assertIn(ABOVE, self.x11.supported())
        self.assertIn(ABOVE, self.x11.wm_state(target.toplevel))
        ox, oy = self.x11.origin(target.toplevel)
        for button in ("cmdSetTop", "cmdCancel"):
            with self.subTest(button=button):
                self.sample(program, (ox + 10, oy + 10), target.toplevel)
                self.expect_failure(program, button)
        for point, handle, top_level in (((ox + 10, oy + 10), target.toplevel, "True"),
                                         ((ox + 200, oy + 150), target.subwindow, "False")):
            with self.subTest(sample=handle):
                lines = self.sample(program, point, handle)
                self.assertEqual(lines[4], f"是否为窗口:{top_level}")

    # A slow window manager ------------------------------------------------------------------

    def test_a_late_answer_is_reported_and_the_program_goes_on_while_it_waits(self):
        wm = self.start_wm()
        program = self.start_program()
        # The confirmation's own sampling cycle leaves the program's window (under the click)
        # as the target: the command pins the program itself.
        self.confirm_hotkey(program)
        self.assertEqual(program.report().split("\r\n")[3], f"其句柄为:{program.window}")
        self.focus_button(program, "cmdSetTop")
        self.assertNotIn(ABOVE, self.x11.wm_state(program.window))

        stopped = wm.stop()
        self.x11.press_chord("space")
        # While the program waits for the answer, the hotkey starts sampling and the panel
        # follows the pointer.
        self.x11.press_chord(*HOTKEY)
        for fx in (0.2, 0.8):
            point = program.screen_point("imgState", fx, 0.5)
            self.x11.move(*point)
            program.wait_report(
                lambda lines: lines[1:2] == [position_line(point)],
                "the panel to show the pointer's place while the window manager is stopped")
        self.assertEqual(program.dialogs(), [], "a box came before the window manager answered")
        # The scenario: the window manager stays stopped for about a second.
        time.sleep(max(0.0, stopped + SHORT_STOP - time.monotonic()))
        wm.resume()

        box = self.wait_box(program)
        self.assertEqual((box.title, box.texts), ("置顶", ["设置成功！"]))
        self.assertIn(ABOVE, self.x11.wm_state(program.window))
        self.x11.press_chord(*HOTKEY)  # sampling off, then the box closed
        program.close_dialog(box)

    def test_an_answer_later_than_the_program_waits_is_failure(self):
        wm, program, target = self.target_sampled()
        self.focus_button(program, "cmdSetTop")

        wm.stop()
        self.x11.press_chord("space")
        # The program gives up while the window manager is still stopped; its box is shown
        # (the window manager will put it on the screen once it goes on).
        (box,) = support.wait_until(program.dialogs, "the program to give up and say so")
        self.assertEqual((box.title, box.texts), ("置顶", ["设置失败！"]))
        wm.resume()
        box = self.wait_box(program)
        self.assertEqual((box.title, box.texts), ("置顶", ["设置失败！"]))
        program.close_dialog(box)

    def made_window(self, process):
        """The program's top-level window once it exists: the program asks for its frame right
        after making it, and nothing maps it while the window manager is stopped."""
        def made():
            return [w.id for w in self.x11.root.query_tree().children
                    if list(self.x11.property(w.id, "_NET_WM_PID") or []) == [process.pid] and
                    self.x11.title(w.id) == support.WINDOW_TITLE]
        return support.wait_until(made, "the program's window to be made")[0]

    def test_a_start_with_the_window_manager_stopped_for_a_moment_centres_with_the_frame(self):
        wm = self.start_wm()
        stopped = wm.stop()

        def resumed_once_made(process):
            self.made_window(process)
            time.sleep(max(0.0, stopped + SHORT_STOP - time.monotonic()))  # the scenario
            wm.resume()
            return support.wait_until(lambda: self.x11.client_of_pid(process.pid),
                                      "the program's window on the screen")

        program = self.start_program(wait_window=resumed_once_made)
        frame = self.x11.frame_extents(program.window)
        self.assertGreater(frame[2], 2, "the window manager gave the window no title bar")
        self.assert_centred(program.window, frame)

    def test_a_start_with_the_window_manager_stopped_for_long_does_not_hang(self):
        wm = self.start_wm()
        wm.stop()
        program = self.start_program(wait_window=self.made_window)
        # The program goes on without the frame's answer and shows its window, as the screen
        # reader sees, while the window manager is still stopped.
        frames = [c for c in support.fresh(program.app)
                  if c is not None and c.getRole() == support.pyatspi.ROLE_FRAME]
        self.assertEqual(len(frames), 1)
        support.wait_until(lambda: support.states_of(frames[0]).contains(
            support.pyatspi.STATE_SHOWING), "the program to show its window")
        wm.resume()
        window = support.wait_until(lambda: self.x11.client_of_pid(program.pid),
                                    "the program's window on the screen")
        self.assertEqual(window, program.window)


    # Wayland ------------------------------------------------------------------------------

    def test_help_box_says_what_a_wayland_session_means_and_only_there(self):
        # No Xwayland server here: the session is the variable that says it is Wayland.
        cases = (("X11", None, []),
                 ("Wayland", "wayland-hovlark-test",
                  ["注意：这是 Wayland 桌面，本程序经由 Xwayland 运行，只能捕捉和置顶 X11 程序的"
                   "窗口；热键通常也只在 X11 程序的窗口处于活动状态时有效。"]))
        for session, wayland_display, notice in cases:
            with self.subTest(session=session):
                program = self.start_program(env={"WAYLAND_DISPLAY": wayland_display})
                box = self.press(program, "Label2")
                program.close_dialog(box)
                self.assertEqual(box.title, "热键设置")
                self.assertEqual([t.replace("\r\n", "\n") for t in box.texts],
                                 ["\n\n".join([HELP_TEXT] + notice)])
                program.end()


if __name__ == "__main__":
    unittest.main()
