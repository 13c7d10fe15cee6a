#!/usr/bin/python3
"""The program on KDE Plasma's Wayland session, driven as a user drives it: keys typed into the
key box and the hotkey pressed through KWin's fake input (with a native Wayland window holding
the focus), the pointer moved over a native Wayland window titled "悬停测试窗口" and over an X11
one, those windows pinned and released, a hotkey refused because another program holds it, and
the program closed or killed. The panel and message boxes are read through the accessibility
bus; keep-above, KWin's loaded scripts and the global shortcuts through KWin's own D-Bus
interfaces. Each test starts the program afresh."""

import os
import signal
import unittest
from pathlib import Path

import kwin_support as support

HOTKEY = ("Control_L", "Shift_L", "F9")
HOTKEY_TEXT = "Ctrl+Shift,120"  # F9 is virtual key 120
HOTKEY_QT = support.QT_CTRL | support.QT_SHIFT | support.qt_f(9)
OTHER_QT = support.QT_CTRL | support.QT_SHIFT | support.qt_f(11)
X11_TITLE = "悬停测试窗口（X11）"  # two windows of one title would get KWin's " <2>" suffix
OWN_HANDLES = 0x40000000  # a Wayland window's handle is a number of the program's own, above X ids


def report_of(title, handle):
    return [f"当前鼠标指定:{title}", f"其句柄为:{handle}", "是否为窗口:True"]


class KWinTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bus = support.Bus()
        cls.kwin6 = support.kwin6(cls.bus)
        cls.fake = support.FakeInput()
        cls.input = support.SessionInput(cls.fake, cls.bus)
        # Both targets left of the program, which KWin places in the middle of the screen.
        cls.wayland = support.WaylandTarget("300x200")
        cls.wayland_window = support.wait_window_of_pid(cls.bus, cls.wayland.pid)
        cls.wayland_window["frame"] = support.move_window(
            cls.bus, cls.wayland_window["internalId"], 10, 10)
        cls.x11_target = support.TargetWindow("300x200+10+400", title=X11_TITLE)
        cls.x11_window = support.wait_window_of_pid(cls.bus, cls.x11_target.process.pid)

    @classmethod
    def tearDownClass(cls):
        cls.x11_target.end()
        cls.wayland.end()
        cls.input.close()
        cls.fake.close()
        cls.bus.close()

    def setUp(self):
        self.program = self.start_program()

    def start_program(self, env=None):
        program = support.Hovlark(self.input, env=env)
        self.addCleanup(program.end)
        return program

    # Steps ---------------------------------------------------------------------------------

    def confirm_hotkey(self, program=None):
        program = program or self.program
        program.type_hotkey(*HOTKEY, expect="120")
        return program.confirm()

    def inside(self, window, dx=40, dy=60):
        x, y, _, _ = window["frame"]
        return x + dx, y + dy

    def press_hotkey_over(self, window):
        """Gives the window the focus with a click, then presses the hotkey: the key reaches the
        shortcut service whichever window has the focus."""
        self.fake.move(*self.inside(window, 30, 50))
        self.fake.click()
        support.wait_until(lambda: self.active_caption() == window["caption"],
                           f"{window['caption']} to take the focus")
        self.fake.tap(*(support.evdev(k) for k in HOTKEY))

    def active_caption(self):
        return support.active_caption(self.bus)

    def sample(self, window, program=None):
        """Switches sampling on over the window, waits until the report names it, switches sampling
        off again; returns the report's lines."""
        program = program or self.program
        self.press_hotkey_over(window)
        point = self.inside(window)
        self.fake.move(*point)
        lines = program.wait_report(
            lambda lines: lines[1] == f"当前鼠标位置:  X:{point[0]}   Y:{point[1]}" and
            lines[2] == f"当前鼠标指定:{window['caption']}", f"a sample of {window['caption']}")
        self.fake.tap(*(support.evdev(k) for k in HOTKEY))
        self.wait_sampling_off(program)
        return lines

    def wait_sampling_off(self, program):
        """Sampling is off once the program has asked KWin to unload its pushing script."""
        support.wait_until(lambda: not support.Scripts(self.bus, program.pid).loaded(),
                           "the pushing script unloaded")

    def keep_above(self, window):
        return next(w["keepAbove"] for w in support.windows(self.bus)
                    if w["internalId"] == window["internalId"])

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
        self.assertEqual(support.GlobalShortcut(self.bus, "hovlark-test-probe", "probe")
                         .set_keys([HOTKEY_QT]), [0], "the hotkey must be held by the program")
        # The help box says nothing of Xwayland here: every window is in reach.
        self.program.click("Label2")
        box = self.program.wait_dialog()
        self.program.close_dialog(box)
        self.assertEqual(box.title, "热键设置")
        self.assertFalse(any("Xwayland" in t for t in box.texts), box.texts)
        self.assertNotIn("XWayland", self.program.output())

    def test_hotkey_starts_and_stops_sampling_while_a_wayland_window_has_the_focus(self):
        self.confirm_hotkey()
        self.press_hotkey_over(self.wayland_window)
        for dx in (40, 80):
            point = self.inside(self.wayland_window, dx, 60)
            self.fake.move(*point)
            self.program.wait_report(
                lambda lines: lines[1] == f"当前鼠标位置:  X:{point[0]}   Y:{point[1]}",
                f"the report to follow the pointer to {point}")
        self.fake.tap(*(support.evdev(k) for k in HOTKEY))
        self.wait_sampling_off(self.program)
        stopped = self.program.report()
        # The pointer moves on (KWin has handled it when the move returns); the report stays,
        # once every sample that a running timer would have taken is due.
        self.fake.move(*self.inside(self.wayland_window, 120, 60))
        self.assertEqual(self.program.settled_report(), stopped)

    def test_report_follows_a_window_that_moves_under_a_still_pointer(self):
        self.confirm_hotkey()
        self.press_hotkey_over(self.wayland_window)
        point = self.inside(self.wayland_window)
        self.fake.move(*point)
        self.program.wait_report(lambda lines: lines[2] == f"当前鼠标指定:{support.TARGET_TITLE}",
                                 "the report over the Wayland window")
        x, y, _, _ = self.wayland_window["frame"]
        self.addCleanup(support.move_window, self.bus, self.wayland_window["internalId"], x, y)
        support.move_window(self.bus, self.wayland_window["internalId"], x + 400, y)
        # Nothing under the pointer now: the report names no window, as over a bare desktop.
        self.program.wait_report(lambda lines: lines[2:] == report_of("", 0),
                                 "the report over the bare desktop")

    def test_report_over_each_target(self):
        self.confirm_hotkey()
        lines = self.sample(self.wayland_window)
        handle = int(lines[3].split(":")[1])
        self.assertGreaterEqual(handle, OWN_HANDLES)
        self.assertEqual(lines[2:], report_of(support.TARGET_TITLE, handle))
        # The same window, the same handle.
        self.assertEqual(self.sample(self.wayland_window)[3], f"其句柄为:{handle}")

        lines = self.sample(self.x11_window)
        if self.kwin6:
            # KWin 6's scripts give no X ids: an X11 window's handle is a number of the program's
            # own too, as stable.
            x11_handle = int(lines[3].split(":")[1])
            self.assertGreaterEqual(x11_handle, OWN_HANDLES)
            self.assertNotEqual(x11_handle, handle)
            self.assertEqual(self.sample(self.x11_window)[3], f"其句柄为:{x11_handle}")
        else:
            x11_handle = self.x11_target.toplevel
        self.assertEqual(lines[2:], report_of(X11_TITLE, x11_handle))

        # A later Wayland window gets a handle of its own, not the first one's.
        later = support.WaylandTarget("200x150", title="后来的窗口")
        self.addCleanup(later.end)
        window = support.wait_window_of_pid(self.bus, later.pid)
        window["frame"] = support.move_window(self.bus, window["internalId"], 700, 20)
        later_handle = int(self.sample(window)[3].split(":")[1])
        self.assertGreaterEqual(later_handle, OWN_HANDLES)
        self.assertNotEqual(later_handle, handle)

    def test_pin_and_release_read_back_through_kwin(self):
        self.confirm_hotkey()
        for window in (self.wayland_window, self.x11_window):
            with self.subTest(window["caption"]):
                self.addCleanup(support.set_keep_above, self.bus, window["internalId"], False)
                self.sample(window)
                self.assertEqual(self.command("cmdSetTop"), ("置顶", ["设置成功！"]))
                self.assertIs(self.keep_above(window), True)
                # The cycle that ends the command sampled the button: point at the window again.
                self.sample(window)
                self.assertEqual(self.command("cmdCancel"), ("置顶", ["设置成功！"]))
                self.assertIs(self.keep_above(window), False)

    def test_a_closed_target_cannot_be_pinned(self):
        self.confirm_hotkey()
        closing = support.WaylandTarget("200x150", title="即将关闭")
        window = support.wait_window_of_pid(self.bus, closing.pid)
        window["frame"] = support.move_window(self.bus, window["internalId"], 700, 20)
        self.sample(window)
        closing.quit()
        support.wait_until(lambda: support.window_of_pid(self.bus, closing.pid) is None,
                           "the target gone from KWin's list")
        self.assertEqual(self.command("cmdSetTop"), ("置顶", ["设置失败！"]))

    def test_a_shortcut_held_elsewhere_gives_none_and_frees_the_earlier_one(self):
        other = support.GlobalShortcut(self.bus, "hovlark-test-holder", "probe", "Holder")
        self.addCleanup(other.unregister)
        self.assertEqual(other.set_keys([OTHER_QT]), [OTHER_QT])
        self.assertEqual(self.confirm_hotkey(), f"确认热键:{HOTKEY_TEXT}")
        # The held combination never reaches the key box (the shortcut service takes it), as on
        # Windows: F11 typed alone, the boxes ticked by hand.
        self.program.type_hotkey("F11", expect="122")
        self.program.set_box(0, True)
        self.program.set_box(2, True)
        self.assertEqual(self.program.confirm(), "确认热键:无")
        self.assertEqual(support.hovlark_actions(self.bus), [], "a refused action stays behind")
        # The earlier hotkey was given back: another program can have it.
        third = support.GlobalShortcut(self.bus, "hovlark-test-third", "probe", "Third")
        self.addCleanup(third.unregister)
        self.assertEqual(third.set_keys([HOTKEY_QT]), [HOTKEY_QT])

    def test_exit_releases_everything(self):
        self.confirm_hotkey()
        self.press_hotkey_over(self.wayland_window)  # sampling on: the pushing script loaded
        scripts = support.Scripts(self.bus, self.program.pid)
        support.wait_until(scripts.loaded, "the pushing script loaded")
        folder = Path(os.environ["XDG_RUNTIME_DIR"]) / f"hovlark-kwin-{self.program.pid}"
        self.assertTrue(folder.is_dir())
        self.input.ask_close(self.program.window)
        self.assertEqual(self.program.wait_exit(), 0)
        self.assertEqual(scripts.loaded(), [])
        self.assertFalse(folder.exists())
        self.assertEqual(support.hovlark_actions(self.bus), [])
        other = support.GlobalShortcut(self.bus, "hovlark-test-after", "probe", "After")
        self.addCleanup(other.unregister)
        self.assertEqual(other.set_keys([HOTKEY_QT]), [HOTKEY_QT])

    def test_a_killed_run_blocks_neither_the_next_start_nor_other_programs(self):
        self.confirm_hotkey()
        self.press_hotkey_over(self.wayland_window)
        killed = support.Scripts(self.bus, self.program.pid)
        support.wait_until(killed.loaded, "the pushing script loaded")
        os.kill(self.program.pid, signal.SIGKILL)
        self.program.wait_exit()
        # What it held is still held: KGlobalAccel keeps a dead client's shortcut.
        self.assertTrue(killed.loaded())
        self.assertNotEqual(support.hovlark_actions(self.bus), [])

        program = self.start_program()
        self.assertEqual(killed.loaded(), [], "the killed run's script is still loaded")
        self.assertEqual(support.hovlark_actions(self.bus), [])
        self.assertEqual(self.confirm_hotkey(program), f"确认热键:{HOTKEY_TEXT}")
        self.assertEqual(self.sample(self.wayland_window, program)[2],
                         f"当前鼠标指定:{support.TARGET_TITLE}")


    def test_shift_with_a_digit_fires_on_the_key_typed_on_another_layout(self):
        layouts = support.KeyboardLayouts(self.bus)
        layouts.set(1)  # German: Shift with the 3 key gives §, not #
        self.addCleanup(layouts.set, 0)
        hotkey = ("Control_L", "Shift_L", "3")
        self.program.type_hotkey(*hotkey, expect="51")
        self.assertEqual(self.program.confirm(), "确认热键:Ctrl+Shift,51")
        self.fake.tap(*(support.evdev(k) for k in hotkey))
        support.wait_until(support.Scripts(self.bus, self.program.pid).loaded,
                           "sampling switched on by the hotkey")

    def test_a_click_while_the_program_waits_for_kwin_is_not_lost(self):
        self.program.end()
        # KWin's one-shot answers come a second late: the program waits for each.
        program = self.start_program(env={"HOVLARK_KWIN_FAULT": "slow"})
        self.confirm_hotkey(program)
        window = self.wayland_window
        self.addCleanup(support.set_keep_above, self.bus, window["internalId"], False)
        self.sample(window, program)
        ticked = program.key_box()[1][0]
        program.click("cmdSetTop")
        program.click("Check1(0)")  # while the program waits for KWin's answer
        box = program.wait_dialog()
        program.close_dialog(box)
        self.assertEqual(box.texts, ["设置成功！"])
        self.assertEqual(program.key_box()[1][0], not ticked, "the click on the Ctrl box was lost")

    def test_a_kwin_that_does_not_answer_gives_none_and_then_works_again(self):
        self.program.type_hotkey(*HOTKEY, expect="120")
        point = self.program.screen_point("Command1")
        self.fake.move(*point)
        support.wait_until(lambda: support.X11.pointer(self.input) == point,
                           "Xwayland to see the pointer on 确定")
        kwin = support.kwin_pid()
        os.kill(kwin, signal.SIGSTOP)
        self.addCleanup(os.kill, kwin, signal.SIGCONT)
        # KWin is stopped, its fake input with it: the click goes straight to Xwayland.
        self.input.click_in_xwayland()
        self.program.wait_report(lambda lines: lines[0] == "确认热键:无",
                                 "the confirmation to give up on the shortcut service")
        os.kill(kwin, signal.SIGCONT)
        # The registration KWin carries out late is undone, and the next one works.
        support.wait_until(lambda: support.hovlark_actions(self.bus) == [],
                           "the late registration undone")
        self.assertEqual(self.program.confirm(), f"确认热键:{HOTKEY_TEXT}")

    def test_an_end_signal_gives_everything_back(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                program = self.start_program()
                self.confirm_hotkey(program)
                self.press_hotkey_over(self.wayland_window)
                scripts = support.Scripts(self.bus, program.pid)
                support.wait_until(scripts.loaded, "the pushing script loaded")
                os.kill(program.pid, number)
                # The signal still ends the program, once it has given everything back.
                self.assertEqual(program.wait_exit(), -number)
                self.assertEqual(scripts.loaded(), [])
                self.assertFalse(
                    (Path(os.environ["XDG_RUNTIME_DIR"]) / f"hovlark-kwin-{program.pid}").exists())
                self.assertEqual(support.hovlark_actions(self.bus), [])
        self.program.end()  # the test's first run, never used

    def test_what_hides_the_window_under_a_still_pointer_shows_at_once(self):
        self.confirm_hotkey()
        window = self.wayland_window
        ident = window["internalId"]
        manager = support.VirtualDesktops(self.bus)
        second = manager.create("第二个桌面")
        self.addCleanup(manager.remove, second)
        first = manager.current()
        self.addCleanup(manager.set_current, first)
        cases = [
            ("another virtual desktop", lambda: manager.set_current(second),
             lambda: manager.set_current(first)),
            ("sent to another desktop", lambda: support.send_to_desktop(self.bus, ident, 2),
             lambda: support.send_to_desktop(self.bus, ident, 1)),
            ("minimised", lambda: support.set_window_property(self.bus, ident, "minimized", True),
             lambda: support.set_window_property(self.bus, ident, "minimized", False)),
        ]
        self.press_hotkey_over(window)
        self.fake.move(*self.inside(window))
        for name, hide, show in cases:
            with self.subTest(name):
                self.program.wait_report(
                    lambda lines: lines[2] == f"当前鼠标指定:{window['caption']}",
                    "the report over the Wayland window")
                hide()
                self.program.wait_report(lambda lines: lines[2:] == report_of("", 0),
                                         f"the report with the window {name}")
                show()
        self.program.wait_report(lambda lines: lines[2] == f"当前鼠标指定:{window['caption']}",
                                 "the report over the Wayland window again")

    def test_a_script_that_kwin_refuses_or_that_throws_is_told_at_once(self):
        self.program.end()  # each case starts its own run
        # Refused last: its name holders stay loaded until the test ends.
        for case in ("throws", "refused"):
            with self.subTest(case):
                if case == "throws":
                    program = self.start_program(env={"HOVLARK_KWIN_FAULT": "throw"})
                    self.confirm_hotkey(program)
                else:
                    program = self.start_program()
                    self.confirm_hotkey(program)
                    # The confirmation's own script unloads after its answer: wait for that.
                    support.wait_until(
                        lambda: not support.Scripts(self.bus, program.pid).loaded(),
                        "the confirmation's script unloaded")
                    # Scripts of the program's own names, loaded first: KWin refuses a name that
                    # is loaded already.
                    holders = [support.KWinScript(self.bus, "", name=f"hovlark-{program.pid}-{n}")
                               for n in range(1, 10)]
                    for holder in holders:
                        self.addCleanup(holder.close)
                self.press_hotkey_over(self.wayland_window)
                box = program.wait_dialog()
                program.close_dialog(box)
                self.assertEqual(box.title, "Hovlark")
                self.assertTrue(any("KWin 没有运行本程序的脚本" in t for t in box.texts), box.texts)
                # Sampling goes on, with no window under the pointer: not a report left standing.
                self.fake.move(*self.inside(self.wayland_window))
                program.wait_report(lambda lines: lines[3:] == ["其句柄为:0", "是否为窗口:True"],
                                    "a report with no window")
                self.fake.tap(*(support.evdev(k) for k in HOTKEY))
                self.assertEqual(self.command("cmdSetTop", program), ("置顶", ["设置失败！"]))
                program.end()  # it holds the hotkey, which the next case types

if __name__ == "__main__":
    unittest.main(verbosity=2)
