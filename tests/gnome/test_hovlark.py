#!/usr/bin/python3
"""The program on GNOME's Wayland session with its extension, driven as a user drives it: keys
typed into the key box and the hotkey pressed through the Shell's virtual keyboard (with a
native Wayland window holding the focus), the pointer moved over a native Wayland window titled
"悬停测试窗口", over an X11 one and over the bare desktop, windows moved and closed under a still
pointer, those windows pinned and released, a combination the Shell holds, another program
calling the extension, the extension disabled and enabled again as at a screen lock, and the
program closed or killed. The panel and message boxes are read through the accessibility bus;
keep-above, the grab and what the extension holds through the Shell itself. Each test starts the
program afresh."""

import os
import signal
import unittest

import gnome_support as support
from gi.repository import GLib

HOTKEY = ("Control_L", "Shift_L", "F9")
HOTKEY_TEXT = "Ctrl+Shift,120"  # F9 is virtual key 120
HOTKEY_ACCELERATOR = "<Control><Shift>F9"
X11_TITLE = "悬停测试窗口（X11）"
OWN_HANDLES = 0x40000000  # a Wayland window's handle is a number of the program's own, above X ids
DESKTOP_POINT = (1200, 760)  # nothing is there: the targets sit left, the program in the middle
KEY_LEFTBRACE = 26  # evdev code of the key right of P
CENTRE = (640, 400)  # the middle of the screen, where the program's window and new ones open


def report_of(title, handle):
    return [f"当前鼠标指定:{title}", f"其句柄为:{handle}", "是否为窗口:True"]


class GnomeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shell = support.Shell()
        cls.input = support.SessionInput(cls.shell)
        cls.wayland = support.WaylandTarget("300x200")
        cls.wayland_window = cls.place(cls.wayland.pid, 20, 60)
        cls.x11_target = support.TargetWindow("300x200+20+400", title=X11_TITLE)
        cls.x11_window = cls.place(cls.x11_target.process.pid, 20, 400)

    @classmethod
    def place(cls, pid, x, y):
        return cls.shell.place(cls.shell.wait_window_of_pid(pid), x, y)

    @classmethod
    def tearDownClass(cls):
        cls.x11_target.end()
        cls.wayland.end()
        cls.input.close()

    def setUp(self):
        self.program = self.start_program()

    def start_program(self):
        program = support.Hovlark(self.input)
        self.addCleanup(program.end)
        support.wait_until(lambda: (self.shell.service() or {}).get("client"),
                           "the program registered with the extension")
        return program

    # Steps ---------------------------------------------------------------------------------

    def confirm_hotkey(self, program=None):
        program = program or self.program
        program.type_hotkey(*HOTKEY, expect="120")
        return program.confirm()

    def inside(self, window, dx=40, dy=60):
        x, y, _, _ = window["frame"]
        return x + dx, y + dy

    def press_hotkey(self):
        self.shell.tap(*(support.evdev(k) for k in HOTKEY))

    def press_hotkey_over(self, window):
        """Gives the window the focus with a click, then presses the hotkey: the Shell hears it
        whichever window has the focus."""
        self.shell.focus_with_click(window, *self.inside(window, 30, 50))
        self.press_hotkey()

    def wait_sampling(self, on):
        """Sampling is on once the program has asked the extension to push, off once it asked
        it to stop."""
        support.wait_until(lambda: self.shell.service()["sampling"] == on,
                           f"the extension {'pushing' if on else 'no longer pushing'}")

    def sample(self, window, program=None):
        """Switches sampling on over the window, waits until the report names it, switches
        sampling off again; returns the report's lines."""
        program = program or self.program
        self.press_hotkey_over(window)
        point = self.inside(window)
        self.shell.move(*point)
        lines = program.wait_report(
            lambda lines: lines[1] == f"当前鼠标位置:  X:{point[0]}   Y:{point[1]}" and
            lines[2] == f"当前鼠标指定:{window['title']}", f"a sample of {window['title']}")
        self.press_hotkey()
        self.wait_sampling(False)
        return lines

    def own_title(self, program=None):
        return self.shell.window_of_pid((program or self.program).pid)["title"]

    def command(self, ident, program=None):
        """Clicks 置顶 or 取消 and returns what its message box says, once closed."""
        program = program or self.program
        program.click(ident)
        box = program.wait_dialog()
        program.close_dialog(box)
        return box.title, box.texts

    # Tests ---------------------------------------------------------------------------------

    def test_capture_and_confirmation(self):
        self.assertEqual(self.program.type_hotkey(*HOTKEY, expect="120"),
                         ("120", (True, False, True)))
        self.assertEqual(self.program.confirm(), f"确认热键:{HOTKEY_TEXT}")
        self.assertNotEqual(self.shell.service()["action"], 0)
        self.assertFalse(self.shell.can_grab(HOTKEY_ACCELERATOR),
                         "the hotkey must be held by the program")
        # The help box says nothing of Xwayland here: every window is in reach.
        self.program.click("Label2")
        box = self.program.wait_dialog()
        self.program.close_dialog(box)
        self.assertEqual(box.title, "热键设置")
        self.assertFalse(any("Xwayland" in t or "扩展" in t for t in box.texts), box.texts)
        self.assertNotIn("XWayland", self.program.output())

    def test_hotkey_starts_and_stops_sampling_while_a_wayland_window_has_the_focus(self):
        self.confirm_hotkey()
        self.press_hotkey_over(self.wayland_window)
        for dx in (40, 80):
            point = self.inside(self.wayland_window, dx, 60)
            self.shell.move(*point)
            self.program.wait_report(
                lambda lines: lines[1] == f"当前鼠标位置:  X:{point[0]}   Y:{point[1]}",
                f"the report to follow the pointer to {point}")
        self.press_hotkey()
        self.wait_sampling(False)
        stopped = self.program.report()
        # The pointer moves on; the report stays, once every sample that a running timer would
        # have taken is due.
        self.shell.move(*self.inside(self.wayland_window, 120, 60))
        self.assertEqual(self.program.settled_report(), stopped)

    def test_report_over_each_target_and_the_desktop(self):
        self.confirm_hotkey()
        lines = self.sample(self.wayland_window)
        handle = int(lines[3].split(":")[1])
        self.assertGreaterEqual(handle, OWN_HANDLES)
        self.assertEqual(lines[2:], report_of(support.TARGET_TITLE, handle))
        # The same window, the same handle.
        self.assertEqual(self.sample(self.wayland_window)[3], f"其句柄为:{handle}")

        lines = self.sample(self.x11_window)
        self.assertEqual(lines[2:], report_of(X11_TITLE, self.x11_target.toplevel))

        # The bare desktop: no window, as over the desktop of Windows' shell with nothing on it.
        self.press_hotkey_over(self.wayland_window)
        self.shell.move(*DESKTOP_POINT)
        self.program.wait_report(lambda lines: lines[2:] == report_of("", 0),
                                 "the report over the bare desktop")
        self.press_hotkey()
        self.wait_sampling(False)

        # A later Wayland window gets a handle of its own, not the first one's.
        later = support.WaylandTarget("200x150", title="后来的窗口")
        self.addCleanup(later.end)
        window = self.place(later.pid, 900, 60)
        later_handle = int(self.sample(window)[3].split(":")[1])
        self.assertGreaterEqual(later_handle, OWN_HANDLES)
        self.assertNotEqual(later_handle, handle)

    def test_report_follows_windows_that_move_close_open_and_retitle_under_a_still_pointer(self):
        self.confirm_hotkey()
        moving = support.WaylandTarget("200x150", title="会移动的窗口")
        self.addCleanup(moving.end)
        window = self.place(moving.pid, 900, 300)
        self.press_hotkey_over(window)
        point = self.inside(window)
        self.shell.move(*point)
        self.program.wait_report(lambda lines: lines[2] == "当前鼠标指定:会移动的窗口",
                                 "the report over the window")
        moving.ask("title 改了名的窗口")
        self.program.wait_report(lambda lines: lines[2] == "当前鼠标指定:改了名的窗口",
                                 "the report to follow the new title")
        self.shell.move_window(window, 900, 500)
        self.program.wait_report(lambda lines: lines[2:] == report_of("", 0),
                                 "the report over the desktop the window left")
        self.shell.move_window(window, 900, 300)
        self.program.wait_report(lambda lines: lines[2] == "当前鼠标指定:改了名的窗口",
                                 "the report over the window that came back")
        moving.quit()
        self.program.wait_report(lambda lines: lines[2:] == report_of("", 0),
                                 "the report once the window has closed")
        # New windows open in the middle of the screen, over the program's own: one that opens
        # under the still pointer, then is minimised.
        self.shell.move(*CENTRE)
        self.program.wait_report(lambda lines: lines[2] == f"当前鼠标指定:{self.own_title()}",
                                 "the report over the program's own window")
        opening = support.WaylandTarget("200x150", title="新开的窗口")
        self.addCleanup(opening.end)
        self.program.wait_report(lambda lines: lines[2] == "当前鼠标指定:新开的窗口",
                                 "the report over the window that opened under the pointer")
        window = self.shell.wait_window_of_pid(opening.pid)
        self.shell.eval(f"{self.shell._window(window)}.minimize();")
        self.program.wait_report(lambda lines: lines[2] == f"当前鼠标指定:{self.own_title()}",
                                 "the report over what the minimised window uncovered")
        self.press_hotkey()
        self.wait_sampling(False)

    def test_pin_and_release_read_back_through_the_shell(self):
        self.confirm_hotkey()
        for window in (self.wayland_window, self.x11_window):
            with self.subTest(window["title"]):
                self.addCleanup(self.shell.set_keep_above, window, False)
                self.sample(window)
                self.assertEqual(self.command("cmdSetTop"), ("置顶", ["设置成功！"]))
                self.assertIs(self.shell.keep_above(window), True)
                # The cycle that ends the command sampled the button: point at the window again.
                self.sample(window)
                self.assertEqual(self.command("cmdCancel"), ("置顶", ["设置成功！"]))
                self.assertIs(self.shell.keep_above(window), False)

    def test_a_closed_target_cannot_be_pinned(self):
        self.confirm_hotkey()
        closing = support.WaylandTarget("200x150", title="即将关闭")
        window = self.place(closing.pid, 900, 60)
        self.sample(window)
        closing.quit()
        support.wait_until(lambda: self.shell.window_of_pid(closing.pid) is None,
                           "the target gone from the Shell")
        self.assertEqual(self.command("cmdSetTop"), ("置顶", ["设置失败！"]))

    def test_a_combination_the_shell_holds_gives_none_and_frees_the_earlier_one(self):
        self.assertEqual(self.confirm_hotkey(), f"确认热键:{HOTKEY_TEXT}")
        # Alt+F2 never reaches the key box (the Shell takes it, for its run dialog): F2 typed
        # alone, the Alt box ticked by hand.
        self.program.type_hotkey("F2", expect="113")
        self.program.set_box(1, True)
        self.assertEqual(self.program.confirm(), "确认热键:无")
        self.assertEqual(self.shell.service()["action"], 0)
        self.assertTrue(self.shell.can_grab(HOTKEY_ACCELERATOR),
                        "the earlier hotkey was not given back")

    def test_another_program_is_refused_and_hears_no_title(self):
        self.confirm_hotkey()
        stranger = support.Stranger()
        self.addCleanup(stranger.close)
        refused = "org.hovlark.Shell.Error.Refused"
        window_id = self.wayland_window["id"]
        for method, args in (("Register", None), ("Probe", None),
                             ("SetSampling", GLib.Variant("(b)", (True,))),
                             ("SetKeepAbove", GLib.Variant("(tb)", (window_id, True))),
                             ("GrabHotKey", GLib.Variant("(s)", ("<Control>F12",))),
                             ("UngrabHotKey", None)):
            with self.subTest(method):
                self.assertEqual(stranger.call(method, args), refused)
        self.assertFalse(self.shell.keep_above(self.wayland_window))
        self.assertNotEqual(self.shell.service()["action"], 0, "the stranger freed the hotkey")
        # While the program samples, the pushes go to it alone.
        self.sample(self.wayland_window)
        self.sample(self.x11_window)
        self.assertEqual(stranger.heard, [])

    def test_the_hotkey_works_again_after_the_extension_was_disabled_and_enabled(self):
        self.confirm_hotkey()
        action = self.shell.service()["action"]
        self.shell.set_extension_enabled(False)
        support.wait_until(lambda: not self.shell.has_bus_name(support.NAME),
                           "the extension's name gone")
        self.assertTrue(self.shell.can_grab(HOTKEY_ACCELERATOR),
                        "a disabled extension still holds the hotkey")
        self.shell.set_extension_enabled(True)
        support.wait_until(lambda: (self.shell.service() or {}).get("action"),
                           "the program to hold its hotkey again")
        self.assertIsNotNone(action)
        lines = self.sample(self.wayland_window)
        self.assertEqual(lines[2], f"当前鼠标指定:{support.TARGET_TITLE}")
        self.assertEqual(self.command("cmdSetTop"), ("置顶", ["设置成功！"]))

    def test_the_hotkey_is_the_key_typed_on_a_german_layout(self):
        self.addCleanup(self.set_layout, "us")
        self.set_layout("de")
        # The key right of P gives ü there: whatever code the key box shows for it, that key is
        # the hotkey, not the key that gives a US layout's character of that code.
        self.program.focus_key_box()
        self.shell.tap(support.KEY_LEFTCTRL, KEY_LEFTBRACE)
        # Ctrl alone shows its own code (17) first: the key's code comes with its press.
        code = support.wait_until(lambda: self.program.key_box()[0] not in ("", "17") and
                                  self.program.key_box()[0], "the key's code in the key box")
        self.assertEqual(self.program.confirm(), f"确认热键:Ctrl,{code}")
        # Ctrl and that very key start and stop sampling, whichever window has the focus.
        self.shell.move(*self.inside(self.wayland_window, 30, 50))
        self.shell.click()
        self.shell.tap(support.KEY_LEFTCTRL, KEY_LEFTBRACE)
        self.wait_sampling(True)
        self.shell.tap(support.KEY_LEFTCTRL, KEY_LEFTBRACE)
        self.wait_sampling(False)

    def set_layout(self, layout):
        """Makes `layout` the Shell's only keyboard layout, and waits until Xwayland types with
        it (the key right of P gives ü on a German layout, [ on a US one)."""
        self.shell.eval(f"""
        new Gio.Settings({{schema_id: 'org.gnome.desktop.input-sources'}})
            .set_value('sources', new GLib.Variant('a(ss)', [['xkb', '{layout}']]));""")
        keysym = 0xFC if layout == "de" else 0x5B  # udiaeresis, bracketleft
        # Asked of the server each time: python-xlib's own table is the one it started with.
        support.wait_until(
            lambda: self.input.display.get_keyboard_mapping(KEY_LEFTBRACE + 8, 1)[0][0] == keysym,
            f"Xwayland to type with the {layout} layout")

    def test_exit_gives_everything_back(self):
        self.confirm_hotkey()
        self.press_hotkey_over(self.wayland_window)
        self.wait_sampling(True)
        self.input.ask_close(self.program.window)
        self.assertEqual(self.program.wait_exit(), 0)
        support.wait_until(lambda: self.shell.service()["client"] is None,
                           "the extension to forget the program")
        self.assertEqual(self.shell.service(), {"state": 1, "client": None, "action": 0,
                                                "sampling": False})
        self.assertTrue(self.shell.can_grab(HOTKEY_ACCELERATOR))

    def test_a_killed_run_leaves_nothing_and_the_next_run_is_served(self):
        self.confirm_hotkey()
        self.press_hotkey_over(self.wayland_window)
        self.wait_sampling(True)
        os.kill(self.program.pid, signal.SIGKILL)
        self.program.wait_exit()
        support.wait_until(lambda: self.shell.service()["client"] is None,
                           "the extension to forget the killed program")
        self.assertEqual(self.shell.service(), {"state": 1, "client": None, "action": 0,
                                                "sampling": False})
        self.assertTrue(self.shell.can_grab(HOTKEY_ACCELERATOR))

        program = self.start_program()
        self.assertEqual(self.confirm_hotkey(program), f"确认热键:{HOTKEY_TEXT}")
        self.assertEqual(self.sample(self.wayland_window, program)[2],
                         f"当前鼠标指定:{support.TARGET_TITLE}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
