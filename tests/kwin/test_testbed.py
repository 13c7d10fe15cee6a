#!/usr/bin/python3
"""The KWin test bed itself, as the KWin desktop's tests will use it: a native Wayland window and
an X11 one on Xwayland; the pointer moved through fake input and the window under it reported by
a loaded KWin script that pushes to the session bus; keep-above set and read back, and seen by
X11 clients too; a global shortcut of KGlobalAccel pressed through fake input, refused to a
second component while held; keys typed through fake input and the Wayland window's text read
through the accessibility bus."""

import unittest

import kwin_support as support
from x11_support import X11, application_of, descendants, name_of, text_of

X11_TITLE = "悬停测试窗口（X11）"  # two windows of one title would get KWin's " <2>" suffix


class TestBed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bus = support.Bus()
        cls.fake = support.FakeInput()
        cls.wayland = support.WaylandTarget("400x300")
        # Overlapping the Wayland window, which KWin places in the middle of the screen.
        cls.x11_target = support.TargetWindow("300x200+600+400", title=X11_TITLE)
        support.wait_window_of_pid(cls.bus, cls.wayland.pid)
        support.wait_window_of_pid(cls.bus, cls.x11_target.process.pid)

    @classmethod
    def tearDownClass(cls):
        cls.x11_target.end()
        cls.wayland.end()
        cls.fake.close()
        cls.bus.close()

    def setUp(self):
        self.bus.clear()
        self.windows = {w["pid"]: w for w in support.windows(self.bus)}
        self.wayland_window = self.windows[self.wayland.pid]
        self.x11_window = self.windows[self.x11_target.process.pid]

    def test_targets_are_managed_with_their_titles(self):
        self.assertEqual(self.wayland_window["caption"], support.TARGET_TITLE)
        self.assertIsNone(self.wayland_window["windowId"])
        self.assertEqual(self.x11_window["caption"], X11_TITLE)
        # KWin 6's scripts give no X ids, X11 windows' included.
        self.assertEqual(self.x11_window["windowId"],
                         None if support.kwin6(self.bus) else self.x11_target.toplevel)
        self.assertNotEqual(self.wayland_window["internalId"], self.x11_window["internalId"])

    def test_window_under_the_pointer_is_pushed(self):
        wayland, x11 = self.wayland_window, self.x11_window
        wx, wy, ww, wh = wayland["frame"]
        xx, xy, xw, xh = x11["frame"]
        overlap = (max(wx, xx) + 10, max(wy, xy) + 10)
        self.assertTrue(overlap[0] < min(wx + ww, xx + xw) and overlap[1] < min(wy + wh, xy + xh),
                        f"the targets do not overlap: {wayland['frame']} {x11['frame']}")
        above = max((wayland, x11), key=lambda w: w["stackingOrder"])
        cases = [
            ("inside the Wayland window", (wx + 20, wy + wh // 2), wayland),
            ("on the Wayland window's title bar", (wx + 20, wy + 5), wayland),
            ("inside the X11 window", (xx + xw - 20, xy + xh - 20), x11),
            ("on the X11 window's title bar", (xx + xw - 20, xy + 5), x11),
            ("where both are, the upper one", overlap, above),
            ("the bare desktop", (5, 5), None),
        ]
        with support.PointerWatch(self.bus) as watch:
            for what, (x, y), expected in cases:
                with self.subTest(what, point=(x, y)):
                    pushed = watch.point(self.fake, x, y)
                    want = (expected["internalId"], expected["caption"]) if expected else ("", "")
                    self.assertEqual(pushed, want)

    def test_keep_above_is_set_read_back_and_seen_by_x11(self):
        x11 = X11()
        self.addCleanup(x11.close)
        overlap_order = lambda: {  # noqa: E731
            w["pid"]: w["stackingOrder"] for w in support.windows(self.bus)}
        for window in (self.wayland_window, self.x11_window):
            with self.subTest(window["caption"]):
                other = next(w for w in self.windows.values() if w is not window)
                self.addCleanup(support.set_keep_above, self.bus, window["internalId"], False)
                self.assertIs(support.set_keep_above(self.bus, window["internalId"], True), True)
                order = overlap_order()
                self.assertGreater(order[window["pid"]], order[other["pid"]])
                xid = self.x11_target.toplevel if window is self.x11_window else None
                if xid is not None:
                    support.wait_until(
                        lambda: "_NET_WM_STATE_ABOVE" in x11.wm_state(xid),
                        "_NET_WM_STATE_ABOVE on the X11 window")
                self.assertIs(support.set_keep_above(self.bus, window["internalId"], False), False)
                if xid is not None:
                    support.wait_until(
                        lambda: "_NET_WM_STATE_ABOVE" not in x11.wm_state(xid),
                        "_NET_WM_STATE_ABOVE gone from the X11 window")

    def test_keep_above_of_a_closed_window_finds_nothing(self):
        closing = support.WaylandTarget("200x150", title="即将关闭")
        window = support.wait_window_of_pid(self.bus, closing.pid)
        closing.quit()
        support.wait_until(lambda: support.window_of_pid(self.bus, closing.pid) is None,
                           "the window gone from KWin's list")
        self.assertIsNone(support.set_keep_above(self.bus, window["internalId"], True))

    def test_global_shortcut_is_signalled_and_held(self):
        keys = support.QT_CTRL | support.QT_SHIFT | support.qt_f(9)
        self.assertEqual(keys, 0x07000038)
        chord = (support.KEY_LEFTCTRL, support.KEY_LEFTSHIFT, support.evdev_f(9))
        holder = support.GlobalShortcut(self.bus, "hovlark-testbed", "probe", "Test bed")
        self.addCleanup(holder.unregister)
        self.assertEqual(holder.set_keys([keys]), [keys])
        holder.listen()
        self.fake.tap(*chord)
        support.wait_until(holder.presses, "globalShortcutPressed for Ctrl+Shift+F9")
        self.assertEqual(len(holder.presses()), 1)

        other = support.GlobalShortcut(self.bus, "hovlark-testbed-other", "probe", "Other")
        self.addCleanup(other.unregister)
        self.assertEqual(other.set_keys([keys]), [0], "a held combination must be refused")
        self.assertTrue(holder.unregister())
        self.assertEqual(other.set_keys([keys]), [keys], "a released combination must be free")
        other.listen()
        self.fake.tap(*chord)
        support.wait_until(other.presses, "globalShortcutPressed for the new holder")
        self.assertEqual(len(holder.presses()), 1, "the released shortcut fired again")

    def test_keys_and_text_reach_the_accessibility_bus(self):
        import pyatspi

        app = support.wait_until(lambda: application_of(self.wayland.pid),
                                 "the Wayland target on the accessibility bus")

        def texts(role):
            return [text_of(a) if role == pyatspi.ROLE_TEXT else name_of(a)
                    for a in descendants(app) if a.getRole() == role]

        self.assertEqual(self.wayland.ask("label 读得到"), "labelled")
        support.wait_until(lambda: texts(pyatspi.ROLE_LABEL) == ["读得到"], "the label's new name")
        # A click activates the window (another test's window may have taken the focus); the
        # keys then land in its entry.
        x, y, _, height = self.wayland_window["frame"]
        self.fake.move(x + 20, y + height // 2)
        self.fake.click()
        self.fake.tap(30)  # a
        self.fake.tap(support.KEY_LEFTSHIFT, 48)  # B
        support.wait_until(lambda: texts(pyatspi.ROLE_TEXT) == ["aB"], "the typed text")


if __name__ == "__main__":
    unittest.main(verbosity=2)
