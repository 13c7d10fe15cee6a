#!/usr/bin/python3
"""A message box of the program does not stop sampling: with the hotkey's sampling on and the help
box open, the panel still follows the pointer over another client's window. Real input through
XTest; the panel and the box read through AT-SPI."""

import unittest

import x11_support as support

HOTKEY = ("Control_L", "Shift_L", "F9")  # reaches X clients: openbox binds nothing on it
HOTKEY_TEXT = "Ctrl+Shift,120"


class MessageBoxTest(unittest.TestCase):
    def setUp(self):
        self.x11 = support.X11()
        self.addCleanup(self.x11.close)
        # Left of the program's centred window, clear of it.
        self.target = support.TargetWindow("400x300+20+20")
        self.addCleanup(self.target.end)
        self.program = support.Hovlark(self.x11)
        self.addCleanup(self.program.end)

    def test_the_panel_follows_the_pointer_while_a_message_box_is_open(self):
        program = self.program
        self.assertEqual(program.type_hotkey(*HOTKEY, expect="120"), ("120", (True, False, True)))
        self.assertEqual(program.confirm(), f"确认热键:{HOTKEY_TEXT}")
        ox, oy = self.x11.origin(self.target.toplevel)
        point = (ox + 10, oy + 10)
        self.x11.move(*point)
        self.x11.press_chord(*HOTKEY)
        program.wait_report(support.report_shows(self.target.toplevel, point=point),
                            "the target window")

        program.click("Label2")
        box = program.wait_dialog()
        self.assertEqual(box.title, "热键设置")

        # Over the subwindow, a place the report has not shown yet.
        point = (ox + 200, oy + 150)
        self.x11.move(*point)
        program.wait_report(support.report_shows(self.target.subwindow, point=point),
                            "the subwindow, sampled while the box is open")
        self.assertEqual(len(program.dialogs()), 1, "the box closed by itself")

        # The hotkey works with the box open too: sampling off, the program goes quiet.
        self.x11.press_chord(*HOTKEY)
        program.close_dialog(box)


if __name__ == "__main__":
    unittest.main(verbosity=2)
