#!/usr/bin/python3
"""The program driven as a user drives it: keys typed into the key box, the hotkey confirmed and
pressed, the pointer moved over another client's window and its subwindow, that window pinned
above the others and released, and the window closed. Real input through XTest; the program's
panel, boxes and message boxes read through AT-SPI; other clients' view of the key grabs through
the target window helper. Each test starts the program and the helper afresh."""

import os
import struct
import subprocess
import unittest

import x11_support as support
from Xlib import X
from Xlib.ext import record

HOTKEY = ("Control_L", "Shift_L", "F9")  # reaches X clients: openbox binds nothing on it
HOTKEY_TEXT = "Ctrl+Shift,120"  # F9 is virtual key 120
HOTKEY_GRAB = ("Control+Shift", "F9")
OTHER_KEY = ("Control_L", "Shift_L", "F11")
OTHER_GRAB = ("Control+Shift", "F11")

TITLE_LINE = support.TITLE_LINE
HANDLE_LINE = support.HANDLE_LINE
TOP_LEVEL_LINE = support.TOP_LEVEL_LINE
report_shows = support.report_shows
ABOVE = "_NET_WM_STATE_ABOVE"
# The requests the probe asks its questions with: GetWindowAttributes, QueryTree, GetProperty,
# QueryPointer, TranslateCoordinates.
PROBE_REQUESTS = {3, 15, 20, 38, 40}


class TabbedFrame:
    """A frame holding two clients as tabs, made on the test's own connection: an unmanaged
    window with a strip of decoration on top and two clients (WM_STATE set) below it, the
    second stacked above the first; one of them mapped at a time."""

    def __init__(self, x11, x, y):
        self.x11 = x11
        d = x11.display
        screen = d.screen()
        self.frame = screen.root.create_window(x, y, 400, 300, 0, screen.root_depth,
                                               background_pixel=screen.white_pixel,
                                               override_redirect=True)
        self.titles = ("第一个标签 tab one", "第二个标签 tab two")
        self.tabs = []
        for title in self.titles:
            client = self.frame.create_window(10, 40, 380, 250, 0, screen.root_depth,
                                              background_pixel=screen.black_pixel)
            client.change_property(x11.atom("_NET_WM_NAME"), x11.atom("UTF8_STRING"), 8,
                                   title.encode())
            client.change_property(x11.atom("WM_STATE"), x11.atom("WM_STATE"), 32, [1, 0])
            self.tabs.append(client)
        self.tabs[0].map()
        self.frame.map()
        d.sync()
        support.wait_until(lambda: self.tabs[0].get_attributes().map_state == X.IsViewable,
                           "the frame to be viewable")

    def show(self, index):
        for tab in self.tabs:
            if tab != index:
                tab.unmap()
        index.map()
        self.x11.display.sync()

    def point(self, where):
        ox, oy = self.x11.origin(self.frame.id)
        return (ox + 200, oy + 15) if where == "decoration" else (ox + 200, oy + 150)

    def destroy(self):
        try:
            self.frame.destroy()
            self.x11.display.sync()
        except support.error.BadWindow:
            pass


class UseTest(unittest.TestCase):
    def setUp(self):
        self.x11 = support.X11()
        self.addCleanup(self.x11.close)
        # The target stands left of the program's centred window, clear of it.
        self.target = support.TargetWindow("400x300+20+20")
        self.addCleanup(self.target.end)
        # What other clients (the window manager) hold before the program runs.
        self.held_before = self.target.held()
        self.program = self.start_program()

    def start_program(self):
        program = support.Hovlark(self.x11)
        self.addCleanup(program.end)
        return program

    # Steps -------------------------------------------------------------------------------

    def confirm_hotkey(self, program=None):
        program = program or self.program
        self.assertEqual(program.type_hotkey(*HOTKEY, expect="120"), ("120", (True, False, True)))
        self.assertEqual(program.confirm(), f"确认热键:{HOTKEY_TEXT}")

    def target_point(self, where):
        """A point on the target: "window" (its own area beside the subwindow), "subwindow",
        or "title bar" (the window manager's decoration above it)."""
        ox, oy = self.x11.origin(self.target.toplevel)
        if where == "window":
            return ox + 10, oy + 10
        if where == "subwindow":
            return ox + 200, oy + 150
        if where == "title bar":
            top = self.x11.frame_extents(self.target.toplevel)[2]
            self.assertGreater(top, 2, "the window manager gave the target no title bar")
            return ox + 150, oy - top // 2
        raise ValueError(where)

    def sample(self, point, handle):
        """Points at `point` with sampling on until the report shows `handle`, then switches
        sampling off again and waits until the report no longer follows the pointer. Returns
        the report that showed `handle`."""
        # The report must come from this sampling: should the report already show this window
        # at this point (or a window that had the same id: X servers give a new client the ids
        # of one that has gone), the point moves by a pixel.
        if report_shows(handle, point=point)(self.program.report().split("\r\n")):
            point = (point[0] + 1, point[1])
        self.x11.move(*point)
        self.x11.press_chord(*HOTKEY)
        lines = self.program.wait_report(report_shows(handle, point=point),
                                         f"the report of window {handle} at {point}")
        self.x11.press_chord(*HOTKEY)
        self.program.wait_sampling_stopped()
        return lines

    def press_button(self, ident):
        """Clicks a button of the program and returns the message box that it opens."""
        self.program.click(ident)
        return self.program.wait_dialog()

    def assert_nothing_more_held(self):
        self.assertEqual(self.target.held(), self.held_before,
                         "keycodes grabbed by other clients than the window manager")

    # The scenarios -----------------------------------------------------------------------

    def test_typed_keys_show_their_code_and_the_modifiers_held(self):
        cases = [
            # keys typed, the key box afterwards, (Ctrl, Alt, Shift) ticked
            (HOTKEY, "120", (True, False, True)),
            (("Alt_L", "F5"), "116", (False, True, False)),
            (("a",), "97", (False, False, False)),  # the character's code, not the key's
            (("Shift_L", "a"), "65", (False, False, False)),  # the key press clears Shift
            (("Control_L", "a"), "1", (False, False, False)),  # Ctrl+A types code 1
            (("Return",), "13", (False, False, False)),
            (("Escape",), "27", (False, False, False)),
            # Keys the text box would act on by itself show their code and do nothing else.
            (("BackSpace",), "8", (False, False, False)),
            (("Delete",), "46", (False, False, False)),
            (("Left",), "37", (False, False, False)),
            (("Control_L", "v"), "22", (False, False, False)),  # no paste either
            (("Control_L", "Shift_L", "Alt_L", "Home"), "36", (True, True, True)),
        ]
        for keys, text, boxes in cases:
            with self.subTest(keys="+".join(keys)):
                self.assertEqual(self.program.type_hotkey(*keys, expect=text), (text, boxes))
        self.assertEqual(self.program.report(), "", "typing alone runs no sampling cycle")

    def test_confirmed_combination_is_shown_and_other_clients_cannot_grab_it(self):
        self.confirm_hotkey()
        # Held whatever Num Lock and Caps Lock are.
        for locks in ("", "+Mod2", "+Lock", "+Mod2+Lock"):
            with self.subTest(locks=locks or "none"):
                self.assertEqual(self.target.try_grab(HOTKEY_GRAB[0] + locks, HOTKEY_GRAB[1]),
                                 "badaccess")
        self.assertEqual(self.target.held() - self.held_before, {self.x11.keycode("F9")},
                         "the program grabs exactly its hotkey's key")
        # The same confirmed twice in a row stays confirmed.
        self.assertEqual(self.program.confirm(), f"确认热键:{HOTKEY_TEXT}")
        self.assertEqual(self.target.try_grab(*HOTKEY_GRAB), "badaccess")

    def test_hotkey_samples_the_window_under_the_pointer_until_pressed_again(self):
        self.confirm_hotkey()
        window, subwindow = self.target.toplevel, self.target.subwindow
        point = self.target_point("window")
        self.x11.move(*point)
        self.x11.press_chord(*HOTKEY)
        self.program.wait_report(
            report_shows(window, support.TARGET_TITLE, "True", point), "the target window")

        point = self.target_point("subwindow")
        self.x11.move(*point)
        lines = self.program.wait_report(
            report_shows(subwindow, support.TARGET_TITLE, "False", point), "the subwindow")
        self.assertEqual(lines[0], f"确认热键:{HOTKEY_TEXT}")

        # Over the title bar the window is the client the decoration belongs to.
        point = self.target_point("title bar")
        self.x11.move(*point)
        self.program.wait_report(report_shows(window, support.TARGET_TITLE, "True", point),
                                 "the target window under its title bar")

        # Where no window is, the root window.
        width, height = self.x11.screen_size()
        self.x11.move(width - 5, height - 5)
        self.program.wait_report(report_shows(self.x11.root.id, top_level="True"),
                                 "the root window")

        # The hotkey again stops sampling: the report keeps the last sample, and the pointer,
        # moved, is no longer followed.
        point = self.target_point("subwindow")
        self.x11.move(*point)
        self.program.wait_report(report_shows(subwindow, point=point), "the subwindow again")
        self.x11.press_chord(*HOTKEY)
        last = self.program.wait_sampling_stopped().split("\r\n")
        self.assertTrue(report_shows(subwindow)(last), last)
        self.x11.move(*self.target_point("window"))
        self.assertEqual(self.program.settled_report().split("\r\n"), last,
                         "the report after sampling was switched off")

    def test_what_changes_under_a_resting_pointer_shows_at_once(self):
        # While the pointer rests, every sample asks the server the same questions as the one
        # before; the answers must still be the server's of the moment.
        self.confirm_hotkey()
        window, subwindow = self.target.toplevel, self.target.subwindow
        point = self.target_point("subwindow")
        self.x11.move(*point)
        self.x11.press_chord(*HOTKEY)
        self.program.wait_report(report_shows(subwindow, top_level="False", point=point),
                                 "the subwindow")
        self.target.subwindow_mapped(False)
        self.program.wait_report(report_shows(window, support.TARGET_TITLE, "True", point),
                                 "the window, its subwindow unmapped under the pointer")
        self.target.set_title("新的标题 new")
        self.program.wait_report(report_shows(window, "新的标题 new", "True", point),
                                 "the window's new title")
        self.target.subwindow_mapped(True)
        self.program.wait_report(report_shows(subwindow, top_level="False", point=point),
                                 "the subwindow mapped again")

        point = self.target_point("title bar")
        self.x11.move(*point)
        self.program.wait_report(report_shows(window, "新的标题 new", "True", point),
                                 "the window under its title bar")
        self.target.set_title("再次 again")
        self.program.wait_report(report_shows(window, "再次 again", "True", point),
                                 "the new title under the title bar")
        # The window goes: the desktop is under the pointer now.
        self.target.quit()
        self.program.wait_report(report_shows(self.x11.root.id, top_level="True", point=point),
                                 "the desktop where the window was")

    def test_titles_are_read_as_the_probe_reads_them(self):
        long_title = "a" + "悬" * 200  # 601 bytes of UTF-8
        cases = [
            # title, how it is stored (target_window.NAME_KINDS), its raw bytes, shown
            ("普通标题 plain", "utf8", None, "普通标题 plain"),
            # Cut at 510 bytes: "a" and 169 characters make 508; the 170th is cut and left out.
            (long_title, "utf8", None, "a" + "悬" * 169),
            ("Café crème", "latin1", None, "Café crème"),
            # Latin-1 grows in UTF-8: 300 bytes become 600, cut at 510 like any title, and a
            # character the cut splits is left out.
            ("é" * 300, "latin1", None, "é" * 255),
            ("a" + "é" * 300, "latin1", None, "a" + "é" * 254),
            # Compound text: Latin-1, then GB 2312 designated into the right half.
            ("Café 悬停", "compound", b"Caf\xe9 \x1b$)A" + "悬停".encode("gb2312"), "Café 悬停"),
            # Malformed UTF-8 in _NET_WM_NAME: a replacement character for each broken
            # sequence, the rest of the title as it is.
            ("ok", "net-bytes", b"ok \xc3( \xff end", "ok \ufffd( \ufffd end"),
            ("", "utf8", None, ""),
        ]
        self.confirm_hotkey()
        for i, (title, kind, raw, shown) in enumerate(cases):
            with self.subTest(title=title[:12], kind=kind):
                window = support.TargetWindow(f"300x200+{40 + 10 * i}+500", title=title,
                                              name_kind=kind, title_bytes=raw)
                self.addCleanup(window.end)
                ox, oy = self.x11.origin(window.toplevel)
                lines = self.sample((ox + 10, oy + 10), window.toplevel)
                self.assertEqual(lines[2], f"{TITLE_LINE}{shown}")
                self.assertEqual(lines[4], f"{TOP_LEVEL_LINE}True")
                window.quit()

    def test_an_unmanaged_pop_up_is_reported_as_the_top_level_window_it_is(self):
        # A menu or a tool tip: a child of the root that the window manager neither frames nor
        # manages. The report names the pop-up itself, as Windows names a menu's own window,
        # with its title, as a top-level window; a window inside it has it as its parent.
        self.confirm_hotkey()
        popup = support.TargetWindow("200x160+700+60", title="弹出菜单 menu",
                                     override_redirect=True)
        self.addCleanup(popup.end)
        self.assertNotIn(popup.toplevel, self.x11.clients(), "the pop-up is managed")
        ox, oy = self.x11.origin(popup.toplevel)
        lines = self.sample((ox + 5, oy + 5), popup.toplevel)
        self.assertEqual(lines[2], f"{TITLE_LINE}弹出菜单 menu")
        self.assertEqual(lines[4], f"{TOP_LEVEL_LINE}True")
        lines = self.sample((ox + 100, oy + 80), popup.subwindow)
        self.assertEqual(lines[4], f"{TOP_LEVEL_LINE}False")
        # Pinning needs a window the window manager manages.
        box = self.press_button("cmdSetTop")
        self.assertEqual((box.title, box.texts), ("置顶", ["设置失败！"]))
        self.program.close_dialog(box)

    def test_a_frame_with_a_hidden_client_reports_the_client_it_shows(self):
        # A frame as a tabbed window manager makes it (fluxbox, pekwm): two clients in one
        # frame, the hidden tab's client unmapped and stacked above the shown one. Built here
        # by hand, unmanaged, so that it is the same under every window manager.
        frame = TabbedFrame(self.x11, 20, 680)
        self.addCleanup(frame.destroy)
        self.confirm_hotkey()
        shown, hidden = frame.tabs
        for step in range(2):
            with self.subTest(shown=frame.titles[frame.tabs.index(shown)]):
                for where in ("client", "decoration", "client"):
                    lines = self.sample(frame.point(where), shown.id)
                    self.assertEqual(lines[2], f"{TITLE_LINE}{frame.titles[frame.tabs.index(shown)]}", where)
                    self.assertEqual(lines[4], f"{TOP_LEVEL_LINE}True", where)
                # The other tab is chosen: its client is shown, this one hidden.
                frame.show(hidden)
                shown, hidden = hidden, shown

    def test_a_closed_target_is_failure_even_when_a_new_window_took_its_id(self):
        self.confirm_hotkey()
        for button in ("cmdSetTop", "cmdCancel"):
            with self.subTest(button=button):
                closed = support.TargetWindow("300x200+40+500")
                self.addCleanup(closed.end)
                ox, oy = self.x11.origin(closed.toplevel)
                self.sample((ox + 10, oy + 10), closed.toplevel)
                closed.quit()
                support.wait_until(lambda: not self.x11.exists(closed.toplevel),
                                   "the target window to be gone")
                # X gives the next client the ids of the one that has gone.
                new = support.TargetWindow("300x200+40+500", title="新的程序")
                self.addCleanup(new.end)
                self.assertEqual(new.toplevel, closed.toplevel,
                                 "the X server gave the new window another id")
                if button == "cmdCancel":
                    self.x11.set_state(new.toplevel, ABOVE, True)
                    support.wait_until(lambda: ABOVE in self.x11.wm_state(new.toplevel),
                                       "the new window pinned by its own program")
                box = self.press_button(button)
                self.program.close_dialog(box)
                self.assertEqual((box.title, box.texts), ("置顶", ["设置失败！"]))
                self.assertEqual(ABOVE in self.x11.wm_state(new.toplevel), button == "cmdCancel",
                                 "the new program's window was changed")
                new.quit()

    def test_a_pop_up_with_many_subwindows_keeps_each_sample_small(self):
        # An unmanaged window as Java, Motif and Tk make them: 1,500 cells, each a subwindow,
        # in 30 rows of their own. Sampling over it asks the server a bounded number of
        # questions a sample, and the report follows the pointer from cell to cell.
        columns, rows = 50, 30
        grid = support.TargetWindow("600x300+640+560", title="网格 grid", override_redirect=True,
                                    grid=f"{columns}x{rows}")
        self.addCleanup(grid.end)
        cells = grid.cells()
        self.assertEqual(len(cells), columns * rows)
        self.confirm_hotkey()
        ox, oy = self.x11.origin(grid.toplevel)
        cell_w, row_h = 600 // columns, 300 // rows

        requests = []
        samples = []
        root = self.x11.root.id

        def note(opcode, data, at, order):
            if opcode in PROBE_REQUESTS:
                requests.append(opcode)
            if opcode == 38 and struct.unpack_from(order + "I", data, at + 4)[0] == root:
                samples.append(opcode)  # QueryPointer on the root begins a sample

        recorder = support.RequestRecorder([self.program.window], note)
        self.addCleanup(recorder.close)
        self.x11.move(ox + 3, oy + 3)
        self.x11.press_chord(*HOTKEY)
        for column, row in ((0, 0), (10, 5), (49, 29), (25, 15), (3, 27)):
            point = (ox + column * cell_w + 4, oy + row * row_h + 4)
            self.x11.move(*point)
            self.program.wait_report(report_shows(cells[row * columns + column],
                                                  top_level="False", point=point),
                                     f"the cell at column {column}, row {row}")
            resting = len(samples) + 20
            support.wait_until(lambda: len(samples) >= resting, "twenty samples at rest")
        self.x11.press_chord(*HOTKEY)
        self.program.wait_sampling_stopped()
        recorder.close()
        self.assertGreater(len(samples), 50)
        # A sample asks about the few windows under the point, and once in a while looks into
        # the pop-up's first level; never into its 1,500 cells.
        self.assertLess(len(requests) / len(samples), 20,
                        f"{len(requests)} requests in {len(samples)} samples")

    def test_over_a_slow_link_a_new_window_is_learnt_in_one_sample(self):
        # Over a link with 6 ms round trips, the first sample over a window asks its questions
        # one after another; what it learnt is asked again with the next pointer query, all of
        # it, however long the first sample took: from the second sample on, every sample asks
        # the same questions in one round trip.
        slow = support.SlowDisplay(0.003)
        self.addCleanup(slow.close)
        program = support.Hovlark(self.x11, env={"DISPLAY": slow.name})
        self.addCleanup(program.end)
        self.assertEqual(program.type_hotkey(*HOTKEY, expect="120"), ("120", (True, False, True)))
        self.assertEqual(program.confirm(), f"确认热键:{HOTKEY_TEXT}")
        root = self.x11.root.id
        samples = []  # the probe's requests of each sample, each beginning with the pointer's

        def note(opcode, data, at, order):
            if opcode == 38 and struct.unpack_from(order + "I", data, at + 4)[0] == root:
                samples.append([])
            if opcode in PROBE_REQUESTS and samples:
                samples[-1].append(opcode)

        width, height = self.x11.screen_size()
        self.x11.move(width - 5, height - 5)
        recorder = support.RequestRecorder([program.window], note)
        self.addCleanup(recorder.close)
        self.x11.press_chord(*HOTKEY)
        program.wait_report(report_shows(root), "the desktop")
        before = len(samples)
        point = self.target_point("window")
        self.x11.move(*point)
        program.wait_report(report_shows(self.target.toplevel, point=point), "the target")
        settled = len(samples) + 12
        support.wait_until(lambda: len(samples) >= settled, "a dozen samples at rest")
        self.x11.press_chord(*HOTKEY)
        program.wait_sampling_stopped()
        recorder.close()
        # The first sample that asked about the window, and those after it.
        desktop = len(samples[before - 1])
        counts = [len(sample) for sample in samples[before:]]
        first = next(i for i, n in enumerate(counts) if n != desktop)
        steady = counts[first + 1:first + 10]
        self.assertEqual(steady, [counts[first + 9]] * 9,
                         f"requests of the samples from the first over the window: "
                         f"{counts[first:first + 10]}")

    def test_windows_that_come_and_go_under_the_pointer_never_end_sampling(self):
        # Every window any client creates from now on, seen in its CreateWindow request: a
        # report can only name one of those, or one that is there already.
        created = set()

        def note(opcode, data, at, order):
            created.add(struct.unpack_from(order + "I", data, at + 4)[0])

        recorder = support.RequestRecorder([record.AllClients], note, 1, 1)  # CreateWindow
        self.addCleanup(recorder.close)
        existing = self.all_windows()
        self.confirm_hotkey()
        width, height = self.x11.screen_size()
        point = (width - 200, height - 150)  # the bare desktop, clear of every window
        self.x11.move(*point)
        self.x11.press_chord(*HOTKEY)
        self.program.wait_report(report_shows(self.x11.root.id, point=point), "the desktop")

        churn = support.TargetWindow("100x100+40+500")
        self.addCleanup(churn.end)
        churn.send(f"churn 5 {point[0]} {point[1]}")
        reports = []
        while not churn.answered():
            self.assertIsNone(self.program.process.poll(), self.program.state())
            reports.append(self.program.report().split("\r\n"))
        made = int(churn.answer().split()[1])
        recorder.close()

        shown = {int(lines[3][len(HANDLE_LINE):]) for lines in reports if len(lines) == 5}
        never_there = shown - created - existing
        self.assertFalse(never_there, f"reported windows that never existed: {never_there}")
        self.assertTrue(shown & created, f"no report showed one of the {made} windows made")
        for lines in reports:
            # A top-level window's title is its own: each churned window is titled by its id.
            # (A window inside another keeps the title of the last top-level one.)
            if (len(lines) == 5 and lines[4] == f"{TOP_LEVEL_LINE}True" and
                    lines[2].startswith(f"{TITLE_LINE}churn ")):
                self.assertEqual(lines[2], f"{TITLE_LINE}churn {lines[3][len(HANDLE_LINE):]}")
        # Sampling goes on over what is left, and the program ends as usual.
        self.program.wait_report(report_shows(self.x11.root.id), "the desktop again")
        self.x11.press_chord(*HOTKEY)
        self.program.wait_sampling_stopped()
        self.x11.ask_close(self.program.window)
        self.assertEqual(self.program.wait_exit(), 0, self.program.output())
        self.assertNotIn("X Window System error", self.program.output())

    def all_windows(self):
        """The ids of every window on the display now, the root included."""
        found = set()
        pending = [self.x11.root]
        while pending:
            window = pending.pop()
            found.add(window.id)
            try:
                pending.extend(window.query_tree().children)
            except support.error.BadWindow:
                continue
        return found

    def test_pin_and_release_the_sampled_window(self):
        self.confirm_hotkey()
        above = "_NET_WM_STATE_ABOVE"
        self.assertIn(above, self.x11.supported())
        window = self.target.toplevel

        self.sample(self.target_point("window"), window)
        box = self.press_button("cmdSetTop")
        self.assertEqual((box.title, box.texts, box.icons), ("置顶", ["设置成功！"], ["dialog-information"]))
        self.assertEqual([b.name for b in box.buttons], ["确定"])
        # Success is reported only once the window manager has applied it.
        self.assertIn(above, self.x11.wm_state(window))
        self.program.close_dialog(box)

        self.sample(self.target_point("window"), window)
        box = self.press_button("cmdCancel")
        self.assertEqual((box.title, box.texts, box.icons), ("置顶", ["设置成功！"], ["dialog-information"]))
        self.assertNotIn(above, self.x11.wm_state(window))
        self.program.close_dialog(box)

        # A subwindow pins the window it lies in.
        self.sample(self.target_point("subwindow"), self.target.subwindow)
        box = self.press_button("cmdSetTop")
        self.assertEqual((box.title, box.texts), ("置顶", ["设置成功！"]))
        self.assertIn(above, self.x11.wm_state(window))
        self.program.close_dialog(box)

    def test_pinning_fails_without_a_window_to_pin(self):
        def expect_failure(button):
            box = self.press_button(button)
            self.assertEqual((box.title, box.texts, box.icons),
                             ("置顶", ["设置失败！"], ["dialog-warning"]))
            self.program.close_dialog(box)

        with self.subTest(target="no sample yet"):
            expect_failure("cmdSetTop")

        self.confirm_hotkey()
        width, height = self.x11.screen_size()
        for button in ("cmdSetTop", "cmdCancel"):
            with self.subTest(target="the root window", button=button):
                self.sample((width - 5, height - 5), self.x11.root.id)
                expect_failure(button)
            with self.subTest(target="a closed window", button=button):
                gone = support.TargetWindow("300x200+40+500")
                self.addCleanup(gone.end)
                ox, oy = self.x11.origin(gone.toplevel)
                self.sample((ox + 10, oy + 10), gone.toplevel)
                gone.quit()
                support.wait_until(lambda: not self.x11.exists(gone.toplevel),
                                   "the target window to be gone")
                expect_failure(button)

    def test_combination_held_by_another_client_gives_none_and_frees_the_earlier_one(self):
        self.confirm_hotkey()
        self.assertEqual(self.program.type_hotkey(*OTHER_KEY, expect="122"),
                         ("122", (True, False, True)))
        self.assertEqual(self.target.grab(*OTHER_GRAB), "grabbed")
        self.assertEqual(self.program.confirm(), "确认热键:无")
        self.assertEqual(self.target.try_grab(*HOTKEY_GRAB), "free",
                         "the hotkey confirmed before is still held")
        self.assert_nothing_more_held()
        # The hotkey no longer starts sampling. Nothing holds it, so the key box, which has the
        # focus, gets it like any key: once it shows the key's code, the press has been handled.
        self.program.focus_key_box()
        self.x11.press_chord(*HOTKEY)
        support.wait_until(lambda: self.program.key_box()[0] == "120",
                           "the released hotkey to reach the key box")
        self.program.assert_not_sampling("after the released hotkey was pressed")

    def test_key_texts_without_a_key_give_none_and_grab_nothing(self):
        for text in ("", "abc", "F9", "4294967296", "-2147483649", "99999", "0"):
            with self.subTest(text=text):
                self.confirm_hotkey()
                self.program.set_key_text(text)
                self.assertEqual(self.program.key_box(), (text, (True, False, True)))
                self.assertEqual(self.program.confirm(), "确认热键:无")
                self.assertEqual(self.target.try_grab(*HOTKEY_GRAB), "free")
                self.assert_nothing_more_held()

    def test_focus_starts_on_the_panel_and_tab_goes_round_both_ways(self):
        program = self.program
        order = ["imgState", "Check1(0)", "Check1(1)", "Check1(2)", "txtMainKey", "Command1",
                 "cmdSetTop", "cmdCancel"]
        support.wait_until(lambda: support.focused(program.control("imgState")),
                           "the focus on the panel at start")
        for keys, steps in ((("Tab",), order[1:] + order[:1]),
                            (("Shift_L", "Tab"), list(reversed(order)))):
            for ident in steps:
                with self.subTest(keys="+".join(keys), to=ident):
                    self.x11.press_chord(*keys)
                    support.wait_until(lambda: support.focused(program.control(ident)),
                                       f"the focus on {ident}")
            if keys == ("Tab",):
                # Tab left the key box without being captured in it. (Shift, held for
                # Shift+Tab, is captured like any key: 16.)
                self.assertEqual(program.key_box(), ("", (False, False, False)))

    def test_help_box_tells_how_to_use_the_hotkey_and_changes_nothing(self):
        box = self.press_button("Label2")
        self.assertEqual(box.title, "热键设置")
        # The empty line between the sentences is CR LF twice, or LF twice on Linux.
        self.assertEqual([t.replace("\r\n", "\n") for t in box.texts], [
            "本程序设置/取消置顶窗体时需要用户用鼠标指引，并按下这里填写的热键！\n\n"
            "设置好热键之后，按下设置的热键就可以开始/停止捕捉鼠标信息"])
        self.assertEqual(box.icons, ["dialog-information"])
        self.assertEqual([b.name for b in box.buttons], ["确定"])
        self.program.close_dialog(box)
        self.assertEqual(self.program.report(), "")
        self.assertEqual(self.program.key_box(), ("", (False, False, False)))

    def test_without_an_x_display_it_says_so_and_fails(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        try:
            run = subprocess.run([os.environ["HOVLARK_EXE"]], env=env, stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=support.WAIT)
        except subprocess.TimeoutExpired:
            self.fail("without a display the program did not end")
        self.assertNotEqual(run.returncode, 0)
        self.assertLess(run.returncode, 128, "it crashed instead of ending")
        self.assertIn("display", run.stderr.lower(), run.stderr)
        self.assertEqual(run.stdout, "")

    def test_in_a_wayland_session_it_says_so_once_and_runs_on_x11(self):
        # A Wayland session with XWayland: WAYLAND_DISPLAY and DISPLAY both set, and GTK told
        # to prefer Wayland. No Wayland compositor runs here, so the program only gets its
        # window if it keeps to X11.
        program = support.Hovlark(self.x11, env={"WAYLAND_DISPLAY": "wayland-hovlark-test",
                                                 "GDK_BACKEND": "wayland,x11"})
        self.addCleanup(program.end)
        self.assertEqual(self.x11.title(program.window), support.WINDOW_TITLE)
        notices = [line for line in program.output().splitlines() if "wayland" in line.lower()]
        self.assertEqual(len(notices), 1, program.output())

    def test_closing_ends_the_program_with_code_0_and_releases_the_hotkey(self):
        def window_manager(program):
            self.x11.ask_close(program.window)

        def alt_f4_in_the_key_box(program):
            program.focus_key_box()
            self.x11.press_chord("Alt_L", "F4")

        def alt_f4(program):
            program.click("imgState")
            support.wait_until(lambda: list(self.x11.property(self.x11.root.id,
                                                              "_NET_ACTIVE_WINDOW") or []) ==
                               [program.window], "the program's window to be active")
            self.x11.press_chord("Alt_L", "F4")

        def while_sampling(program):
            self.x11.move(*self.target_point("window"))
            self.x11.press_chord(*HOTKEY)
            program.wait_report(report_shows(self.target.toplevel), "sampling to run")
            self.x11.ask_close(program.window)

        program = self.program
        for name, close in (("window manager's close", window_manager), ("Alt+F4", alt_f4),
                            ("Alt+F4 in the key box", alt_f4_in_the_key_box),
                            ("while sampling", while_sampling)):
            with self.subTest(closed_by=name):
                program = program or self.start_program()
                self.confirm_hotkey(program)
                self.assertEqual(self.target.try_grab(*HOTKEY_GRAB), "badaccess")
                close(program)
                self.assertEqual(program.wait_exit(), 0, program.output())
                self.assertEqual(self.target.try_grab(*HOTKEY_GRAB), "free")
                self.assert_nothing_more_held()
                self.assertNotIn("CRITICAL", program.output())
                program = None


if __name__ == "__main__":
    unittest.main(verbosity=2)
