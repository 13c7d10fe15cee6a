#!/usr/bin/python3
"""The program under each window manager the harness starts (HOVLARK_X11_WM), driven as a user
drives it: the hotkey confirmed and pressed, the report over another client's window, its
subwindow, its title bar and the bare desktop, and that window pinned and released, read back
from the window manager's state. What differs between window managers is stated here, in
WINDOW_MANAGERS; the scenarios that depend on one window manager's ways run only under it."""

import os
import unittest

import x11_support as support
from Xlib import X

HOTKEY = ("Control_L", "Shift_L", "F9")  # no window manager here binds it
HOTKEY_TEXT = "Ctrl+Shift,120"
ABOVE = "_NET_WM_STATE_ABOVE"
report_shows = support.report_shows

# What each window manager offers, as the tests rely on it: whether it keeps a window above
# the others on request (lists _NET_WM_STATE_ABOVE in _NET_SUPPORTED). i3 does not: there
# the program must report failure.
WINDOW_MANAGERS = {
    "openbox": {"above": True},
    "xfwm4": {"above": True},
    "kwin_x11": {"above": True},
    "metacity": {"above": True},
    "fluxbox": {"above": True},
    "i3": {"above": False},
    "icewm": {"above": True},
}
WM = os.environ.get("HOVLARK_X11_WM", "")


class EveryWindowManagerTest(unittest.TestCase):
    # The scenarios that only one window manager's ways make possible.
    only_under = {"test_tabs_of_one_frame_report_the_client_shown": "fluxbox"}

    def setUp(self):
        if WM not in WINDOW_MANAGERS:
            raise AssertionError(f"run under a window manager of {sorted(WINDOW_MANAGERS)} "
                                 f"(scripts/x11-harness.sh --wm NAME), not {WM!r}")
        self.x11 = support.X11()
        self.addCleanup(self.x11.close)
        self.target = support.TargetWindow("400x300+20+20")
        self.addCleanup(self.target.end)
        self.program = support.Hovlark(self.x11)
        self.addCleanup(self.program.end)
        self.assertEqual(self.program.type_hotkey(*HOTKEY, expect="120"),
                         ("120", (True, False, True)))
        self.assertEqual(self.program.confirm(), f"确认热键:{HOTKEY_TEXT}")

    def frame_of(self, wid):
        """The root's child that holds the window: the window manager's frame."""
        window = self.x11.window(wid)
        while True:
            parent = window.query_tree().parent
            if parent.id == self.x11.root.id:
                return window.id
            window = parent

    def title_bar_point(self, wid):
        """A point of the frame's strip above the window: its title bar, wherever the window
        manager draws it (a window of its own, or the frame itself)."""
        ox, oy = self.x11.origin(wid)
        _, frame_top = self.x11.origin(self.frame_of(wid))
        self.assertGreater(oy - frame_top, 2, f"{WM} gave the window no title bar")
        return ox + 150, (frame_top + oy) // 2

    def sample(self, point, handle):
        return self.program.sample(point, handle, HOTKEY)

    def press_button(self, ident):
        self.program.click(ident)
        box = self.program.wait_dialog()
        self.program.close_dialog(box)
        return box

    def test_the_report_names_the_window_its_subwindow_under_its_title_bar_and_the_desktop(self):
        window, subwindow = self.target.toplevel, self.target.subwindow
        ox, oy = self.x11.origin(window)
        width, height = self.x11.screen_size()
        cases = (
            # where, the point, the window reported, its title, top-level
            ("the window", (ox + 10, oy + 10), window, support.TARGET_TITLE, "True"),
            ("the subwindow", (ox + 200, oy + 150), subwindow, support.TARGET_TITLE, "False"),
            ("the title bar", self.title_bar_point(window), window, support.TARGET_TITLE, "True"),
            ("the bare desktop", (width - 5, height - 5), self.x11.root.id, None, "True"),
        )
        for where, point, handle, title, top_level in cases:
            with self.subTest(where=where):
                lines = self.sample(point, handle)
                self.assertTrue(report_shows(handle, title, top_level, point)(lines), lines)

    def test_pin_and_release_are_read_back_or_fail_without_the_hint(self):
        window = self.target.toplevel
        supported = ABOVE in self.x11.supported()
        self.assertEqual(supported, WINDOW_MANAGERS[WM]["above"],
                         f"{WM} lists {ABOVE}: {supported}")
        ox, oy = self.x11.origin(window)
        for button, pinned in (("cmdSetTop", True), ("cmdCancel", False)):
            with self.subTest(button=button):
                self.sample((ox + 10, oy + 10), window)
                box = self.press_button(button)
                if supported:
                    self.assertEqual((box.title, box.texts), ("置顶", ["设置成功！"]))
                    # Success is reported only once the window manager shows it.
                    self.assertEqual(ABOVE in self.x11.wm_state(window), pinned)
                else:
                    self.assertEqual((box.title, box.texts), ("置顶", ["设置失败！"]))
                    self.assertNotIn(ABOVE, self.x11.wm_state(window))

    def test_tabs_of_one_frame_report_the_client_shown(self):
        # fluxbox's configuration here tabs every window of class hovlark-test-tab into one
        # frame: the other tab's client stays mapped in the same frame, stacked below, and
        # fluxbox sets no WM_STATE on a window it adds as a tab. Over the frame, and over the
        # client shown, the report names the client shown, whichever tab that is.
        tabs = [support.TargetWindow("400x300+500+620", title=title, wm_class="hovlark-test-tab",
                                      may_hide=True)
                for title in ("第一个标签 tab one", "第二个标签 tab two")]
        for tab in tabs:
            self.addCleanup(tab.end)
        frames = {self.frame_of(tab.toplevel) for tab in tabs}
        self.assertEqual(len(frames), 1, "fluxbox did not put the two windows in one frame")

        frame = self.x11.window(frames.pop())

        def shown():
            """The tab shown: its client viewable and stacked above the other's (fluxbox keeps
            the other tab's client mapped below it)."""
            stacked = [c.id for c in frame.query_tree().children
                       if c.get_attributes().map_state == X.IsViewable]
            clients = [t for t in tabs if t.toplevel in stacked]
            return max(clients, key=lambda t: stacked.index(t.toplevel)) if clients else None

        for _ in range(2):
            tab = support.wait_until(shown, "one tab shown")
            title = self.x11.title(tab.toplevel)
            ox, oy = self.x11.origin(tab.toplevel)
            for where, point in (("client", (ox + 10, oy + 10)),
                                 ("title bar", self.title_bar_point(tab.toplevel)),
                                 ("client again", (ox + 20, oy + 20))):
                with self.subTest(shown=title, where=where):
                    lines = self.sample(point, tab.toplevel)
                    self.assertEqual(lines[2], f"{support.TITLE_LINE}{title}")
            # The other tab is chosen, as a click on it does.
            other = tabs[1 - tabs.index(tab)]
            self.x11.activate(other.toplevel)
            support.wait_until(lambda: shown() is other, "the other tab shown")


def load_tests(loader, tests, pattern):
    """Every scenario, but those of another window manager than this one."""
    suite = unittest.TestSuite()
    for name in loader.getTestCaseNames(EveryWindowManagerTest):
        if EveryWindowManagerTest.only_under.get(name, WM) == WM:
            suite.addTest(EveryWindowManagerTest(name))
    return suite


if __name__ == "__main__":
    unittest.main(verbosity=2)
