#!/usr/bin/python3
"""The program on GNOME's Wayland session when the Shell runs no Hovlark extension: missing (not
installed, or installed after the Shell started), built for another GNOME, or installed but
disabled. It still starts,
says once in a box what to do (the help box says it again), and works on X11 programs' windows
as on any Wayland session; offered to enable a disabled extension, it does so only on 是, and
then reaches every window.

The two need Shells set up apart: each run names its test.
"""

import unittest

import gnome_support as support
from x11_support import extents

HOTKEY = ("Control_L", "Shift_L", "F9")
X11_TITLE = "悬停测试窗口（X11）"


class WithoutExtensionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shell = support.Shell()
        cls.input = support.SessionInput(cls.shell)
        cls.wayland = support.WaylandTarget("300x200")
        cls.wayland_window = cls.shell.place(cls.shell.wait_window_of_pid(cls.wayland.pid), 20, 60)
        cls.x11_target = support.TargetWindow("300x200+20+400", title=X11_TITLE)
        cls.x11_window = cls.shell.place(cls.shell.wait_window_of_pid(cls.x11_target.process.pid),
                                         20, 400)

    @classmethod
    def tearDownClass(cls):
        cls.x11_target.end()
        cls.wayland.end()
        cls.input.close()

    def start_program(self):
        program = support.Hovlark(self.input)
        self.addCleanup(program.end)
        return program

    def answer(self, program, box, button_name):
        """Clicks the box's button of that name and waits until the box has gone."""
        (button,) = [b for b in box.buttons if b.name == button_name]
        x, y, w, h = extents(button)
        ox, oy = self.input.origin(box.window)
        self.input.click_until(ox + x + w // 2, oy + y + h // 2,
                               lambda: not program.dialogs() and not program.dialog_windows(),
                               "the box to close")

    def help_texts(self, program):
        program.click("Label2")
        box = program.wait_dialog()
        program.close_dialog(box)
        return "".join(box.texts)

    def sample(self, program, window):
        """Focuses the window with a click, samples it with the hotkey; the report's lines."""
        self.shell.focus_with_click(window, window["frame"][0] + 30, window["frame"][1] + 50)
        self.shell.tap(*(support.evdev(k) for k in HOTKEY))
        point = (window["frame"][0] + 40, window["frame"][1] + 60)
        self.shell.move(*point)
        lines = program.wait_report(lambda lines: lines[2] == f"当前鼠标指定:{window['title']}",
                                    f"a sample of {window['title']}")
        self.shell.tap(*(support.evdev(k) for k in HOTKEY))
        program.wait_sampling_stopped()
        return lines

    def confirm_hotkey(self, program):
        program.type_hotkey(*HOTKEY, expect="120")
        return program.confirm()

    def test_a_missing_extension_is_told_and_x11_windows_still_work(self):
        self.assertIsNone(self.shell.service())
        program = self.start_program()
        box = program.wait_dialog()
        text = "".join(box.texts)
        self.assertIn("扩展“Hovlark”", text)
        self.assertIn("注销并重新登录一次", text)
        self.assertEqual([b.name for b in box.buttons], ["确定"])
        program.close_dialog(box)
        self.assertIn("注销并重新登录一次", self.help_texts(program))
        self.assertIn("log out and in once", program.output())
        # X11 programs' windows, as on any Wayland session: their hotkey, probe and pin.
        self.assertEqual(self.confirm_hotkey(program), "确认热键:Ctrl+Shift,120")
        lines = self.sample(program, self.x11_window)
        self.assertEqual(lines[3], f"其句柄为:{self.x11_target.toplevel}")
        self.addCleanup(self.shell.set_keep_above, self.x11_window, False)
        program.click("cmdSetTop")
        box = program.wait_dialog()
        program.close_dialog(box)
        self.assertEqual((box.title, box.texts), ("置顶", ["设置成功！"]))
        self.assertIs(self.shell.keep_above(self.x11_window), True)

    def test_an_extension_for_another_gnome_is_told_and_x11_windows_still_work(self):
        # Enabled, but the Shell would not run it: its form or its versions are another GNOME's.
        self.assertIn(self.shell.service()["state"], (3, 4))  # ERROR or OUT_OF_DATE
        program = self.start_program()
        box = program.wait_dialog()
        text = "".join(box.texts)
        self.assertIn("版本不符或无法运行", text)
        self.assertIn("重新安装本程序", text)
        program.close_dialog(box)
        self.assertIn("版本不符或无法运行", self.help_texts(program))
        self.confirm_hotkey(program)
        lines = self.sample(program, self.x11_window)
        self.assertEqual(lines[3], f"其句柄为:{self.x11_target.toplevel}")

    def test_a_disabled_extension_is_enabled_only_on_yes(self):
        # Installed, disabled: the Shell's INITIALIZED (never enabled) or DISABLED.
        self.assertIn(self.shell.service()["state"], (2, 6))
        program = self.start_program()
        box = program.wait_dialog()
        self.assertIn("现在启用它吗？", "".join(box.texts))
        self.answer(program, box, "否")
        self.assertIn(self.shell.service()["state"], (2, 6), "enabled though the user said no")
        self.assertIn("请在“扩展”应用中启用“Hovlark”", self.help_texts(program))
        program.end()

        program = self.start_program()
        self.answer(program, program.wait_dialog(), "是")
        support.wait_until(lambda: self.shell.service()["client"], "the program served")
        self.assertEqual(self.shell.service()["state"], 1)
        self.assertNotIn("扩展", self.help_texts(program))
        # Every window in reach now: a Wayland window's title and the program's own handle.
        self.confirm_hotkey(program)
        lines = self.sample(program, self.wayland_window)
        self.assertGreaterEqual(int(lines[3].split(":")[1]), 0x40000000)


if __name__ == "__main__":
    unittest.main(verbosity=2)
