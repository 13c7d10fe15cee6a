#!/usr/bin/python3
"""The keys on every keyboard layout: what a user types into the key box, once confirmed, is the
key that starts sampling. The layouts are set with setxkbmap and xmodmap as a user sets them;
keys are pressed by their place on the keyboard (the keycode, through XTest), never by what
they type, and the program is read through AT-SPI. Each test starts the program afresh on a US
keyboard."""

import ctypes
import os
import signal
import struct
import subprocess
import unittest

import x11_support as support

LOCKS = ("", "+Lock", "+Mod2", "+Lock+Mod2")  # Caps Lock and Num Lock, as the helper names them


def lock_group(group):
    """Makes `group` the keyboard's group (1 is the second layout of "us,ru"), as a desktop's
    layout switcher does."""
    libx11 = ctypes.CDLL("libX11.so.6")
    libx11.XOpenDisplay.restype = ctypes.c_void_p
    display = ctypes.c_void_p(libx11.XOpenDisplay(None))
    if not display:
        raise RuntimeError("cannot open the display")
    try:
        if not libx11.XkbLockGroup(display, 0x100, group):  # XkbUseCoreKbd
            raise RuntimeError(f"XkbLockGroup({group}) failed")
    finally:
        libx11.XCloseDisplay(display)


def setxkbmap(layouts, *options):
    """Sets the keymap, with only the options given (as a desktop's keyboard settings do), in
    its first group. (The server keeps a group locked before, even into a new keymap.)"""
    command = ["setxkbmap", "-layout", layouts, "-option", ""]
    for option in options:
        command += ["-option", option]
    subprocess.run(command, check=True)
    lock_group(0)


def xmodmap(*expressions):
    command = ["xmodmap"]
    for expression in expressions:
        command += ["-e", expression]
    subprocess.run(command, check=True)


class KeysTest(unittest.TestCase):
    def setUp(self):
        self.x11 = support.X11()
        self.addCleanup(self.x11.close)
        setxkbmap("us")
        self.addCleanup(setxkbmap, "us")
        self.target = support.TargetWindow("300x200+20+20")
        self.addCleanup(self.target.end)
        self.held_before = self.target.held()
        self.program = support.Hovlark(self.x11)
        self.addCleanup(self.program.end)
        self.spot = 0

    # Steps -------------------------------------------------------------------------------

    def type_places(self, *places, expect):
        """Types the keys at these places into the key box; returns (text, (Ctrl, Alt, Shift))
        once the box shows `expect`. The box is emptied first, so that what it shows is what
        these keys gave even when the keys typed before gave the same number."""
        self.program.set_key_text("")
        self.program.focus_key_box()
        self.x11.press_places(*places)
        try:
            return support.wait_until(lambda: self.program.key_box()[0] == expect and
                                      self.program.key_box(), f"the key box to show {expect}")
        except AssertionError as e:
            raise AssertionError(f"{e}\nthe key box: {self.program.key_box()}") from None

    def held(self):
        """The keycodes that the program grabs."""
        return self.target.held() - self.held_before

    def place_codes(self, *places):
        return {self.x11.key_places()[p] for p in places}

    def assert_samples(self):
        """Sampling runs: the report follows the pointer to a point it has not been at."""
        self.spot += 1
        width, height = self.x11.screen_size()
        point = (width - 10 - self.spot, height - 10)
        self.x11.move(*point)
        position = f"当前鼠标位置:  X:{point[0]}   Y:{point[1]}"
        self.program.wait_report(lambda lines: len(lines) == 5 and lines[1] == position,
                                 f"sampling to report the pointer at {point}")

    def assert_hotkey_toggles(self, *places):
        """The keys at `places` start sampling, and again stop it. The stop is waited for: a
        step after this one may need sampling off (a confirmation does), and a sampler still
        running would make the next press stop it rather than start it."""
        self.x11.press_places(*places)
        self.assert_samples()
        self.x11.press_places(*places)
        self.program.wait_sampling_stopped()

    # The scenarios -----------------------------------------------------------------------

    def test_on_every_layout_the_key_typed_is_the_key_that_fires(self):
        # With Ctrl a letter types a control character, which ends in the key box instead of
        # the key (as on Windows); letters are typed with Alt+Shift.
        cases = [
            # layouts, group typed in, keys, key box, (Ctrl, Alt, Shift), confirmed
            ("fr", 0, ("LCTL", "LFSH", "AE11"), "189", (True, False, True), "Ctrl+Shift,189"),  # )
            ("fr", 0, ("LCTL", "LFSH", "AE05"), "53", (True, False, True), "Ctrl+Shift,53"),  # (
            ("fr", 0, ("LALT", "LFSH", "AD01"), "65", (False, True, True), "Alt+Shift,65"),  # a
            ("fr", 0, ("LCTL", "LFSH", "AB09"), "186", (True, False, True), "Ctrl+Shift,186"),  # :
            ("de", 0, ("LCTL", "LFSH", "AE11"), "191", (True, False, True), "Ctrl+Shift,191"),  # ß
            ("de", 0, ("LALT", "LFSH", "AD06"), "90", (False, True, True), "Alt+Shift,90"),  # z
            ("de", 0, ("LCTL", "LFSH", "AB10"), "189", (True, False, True), "Ctrl+Shift,189"),  # -
            ("ru", 0, ("LCTL", "LFSH", "AD01"), "81", (True, False, True), "Ctrl+Shift,81"),  # й
            ("ru", 0, ("LCTL", "LFSH", "AB10"), "191", (True, False, True), "Ctrl+Shift,191"),  # .
            ("ru", 0, ("LCTL", "LFSH", "AE03"), "51", (True, False, True), "Ctrl+Shift,51"),  # 3
            ("us,ru", 1, ("LCTL", "LFSH", "AD01"), "81", (True, False, True), "Ctrl+Shift,81"),
            ("us,ru", 1, ("LCTL", "LFSH", "AD11"), "219", (True, False, True), "Ctrl+Shift,219"),
            ("us,de", 1, ("LALT", "LFSH", "AD06"), "90", (False, True, True), "Alt+Shift,90"),
            ("us,de", 1, ("LCTL", "LFSH", "AE11"), "191", (True, False, True), "Ctrl+Shift,191"),
        ]
        # What a key of the second group types alone, to see that the group is active.
        second_group = {"us,ru": ("AD01", "1081"), "us,de": ("AD06", "122")}  # й, z
        for layouts, group, keys, text, boxes, confirmed in cases:
            with self.subTest(layouts=layouts, group=group, keys="+".join(keys)):
                setxkbmap(layouts)
                if group == 1:
                    lock_group(1)
                    self.type_places(second_group[layouts][0], expect=second_group[layouts][1])
                self.assertEqual(self.type_places(*keys, expect=text), (text, boxes))
                self.assertEqual(self.program.confirm(), f"确认热键:{confirmed}")
                self.assertEqual(self.held(), self.place_codes(keys[-1]),
                                 "the program grabs the key typed, and only that key")
                self.assert_hotkey_toggles(*keys)

    def test_a_modifier_alone_fires_and_still_works_as_a_modifier(self):
        cases = [
            # keys typed, key box, (Ctrl, Alt, Shift), confirmed, the keys that fire it
            (("LALT",), "18", (False, True, False), "Alt,18", [("LALT",), ("RALT",)]),
            (("LCTL", "LFSH"), "16", (True, False, True), "Ctrl+Shift,16",
             [("LCTL", "LFSH"), ("RCTL", "RTSH")]),
            (("LFSH",), "16", (False, False, True), "Shift,16", [("LFSH",), ("RTSH",)]),
            (("LCTL",), "17", (True, False, False), "Ctrl,17", [("LCTL",), ("RCTL",)]),
        ]
        for keys, text, boxes, confirmed, presses in cases:
            with self.subTest(keys="+".join(keys)):
                self.assertEqual(self.type_places(*keys, expect=text), (text, boxes))
                self.assertEqual(self.program.confirm(), f"确认热键:{confirmed}")
                for press in presses:
                    self.assert_hotkey_toggles(*press)
                if confirmed == "Shift,16":
                    # The Shift that starts sampling still makes the B typed with it a capital.
                    self.program.focus_key_box()
                    self.x11.place_down("LFSH")
                    self.addCleanup(self.x11.place_up, "LFSH")
                    self.assert_samples()
                    self.assertEqual(self.type_places("AB05", expect="66"),
                                     ("66", (False, False, False)))
                    self.x11.place_up("LFSH")
                    # Sampling off; the press reaches the key box too, which has the focus.
                    self.x11.press_places("LFSH")
                    self.program.wait_sampling_stopped()
                    support.wait_until(lambda: self.program.key_box()[0] == "16",
                                       "the Shift press in the key box")

    def test_a_modifier_hotkey_never_takes_keys_from_the_focused_window(self):
        # However late the program runs: stopped while Shift+A is typed into another window,
        # the window still gets its capital A, and the program its hotkey once it goes on.
        self.assertEqual(self.type_places("LFSH", expect="16"), ("16", (False, False, True)))
        self.assertEqual(self.program.confirm(), "确认热键:Shift,16")
        self.target.focus()
        os.kill(self.program.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, self.program.pid, signal.SIGCONT)
        self.x11.place_down("LFSH")
        self.x11.press_places("AC01")
        self.x11.place_up("LFSH")
        os.kill(self.program.pid, signal.SIGCONT)
        support.wait_until(lambda: self.target.typed() == "A" or None,
                           "the focused window to get the capital A")
        self.assert_samples()  # the Shift press was the hotkey too
        self.x11.press_places("LFSH")
        self.program.wait_sampling_stopped()
        self.assertEqual(self.target.typed(), "A")

    def record_grabs(self):
        """From now on, notes each key grab the program asks for (GrabKey: its keycode and
        modifiers), so that a test can wait for the program to move its grab without grabbing
        keys itself meanwhile: a grab of the test's own at that moment is another client
        holding the combination, and the program would rightly give the hotkey up."""
        self.grabbed = []

        def note(opcode, data, at, order):
            modifiers, keycode = struct.unpack_from(order + "HB", data, at + 8)
            self.grabbed.append((keycode, modifiers))

        recorder = support.RequestRecorder([self.program.window], note, 33, 33)  # GrabKey
        self.addCleanup(recorder.close)

    def change_and_wait_regrab(self, change, place, modifier=0):
        """Makes the change, then waits until the program has grabbed the key at `place` (with
        the modifier bit `modifier` among the modifiers) and has handled what came before."""
        self.grabbed.clear()
        change()
        code = self.x11.key_places()[place]
        support.wait_until(lambda: any(k == code and m & modifier == modifier
                                       for k, m in list(self.grabbed)),
                           f"the program to grab the key at {place}")
        self.program.settled_report()

    def test_keymap_changes_move_the_grab_and_release_takes_exactly_what_is_held(self):
        setxkbmap("us", "grp:sclk_toggle")
        self.assertEqual(self.type_places("LALT", "LFSH", "AB01", expect="90"),
                         ("90", (False, True, True)))  # z on US
        self.assertEqual(self.program.confirm(), "确认热键:Alt+Shift,90")
        self.assertEqual(self.held(), self.place_codes("AB01"))
        self.assert_hotkey_toggles("LALT", "LFSH", "AB01")
        self.record_grabs()

        with self.subTest(change="setxkbmap de: Z moves to AD06"):
            self.change_and_wait_regrab(lambda: setxkbmap("de", "grp:sclk_toggle"), "AD06")
            self.assertEqual(self.held(), self.place_codes("AD06"))
            # The old key (now y) does nothing: the press on the new key starts sampling.
            self.x11.press_places("LALT", "LFSH", "AB01")
            self.assert_hotkey_toggles("LALT", "LFSH", "AD06")

        with self.subTest(change="a layout switch: us,de in its first group"):
            self.change_and_wait_regrab(lambda: setxkbmap("us,de", "grp:sclk_toggle"), "AB01")
            self.assertEqual(self.held(), self.place_codes("AB01"))
            self.assert_hotkey_toggles("LALT", "LFSH", "AB01")
            self.change_and_wait_regrab(lambda: self.x11.press_places("SCLK"), "AD06")
            self.assertEqual(self.held(), self.place_codes("AD06"))
            self.x11.press_places("LALT", "LFSH", "AB01")
            self.assert_hotkey_toggles("LALT", "LFSH", "AD06")

        with self.subTest(change="xmodmap moves Num Lock from Mod2 to Mod3"):
            self.change_and_wait_regrab(lambda: setxkbmap("us"), "AB01")
            key = f"#{self.x11.key_places()['AB01']}"
            self.assertEqual(self.held(), self.place_codes("AB01"))
            self.change_and_wait_regrab(lambda: xmodmap("clear mod2", "add mod3 = Num_Lock"),
                                        "AB01", modifier=0x20)  # Mod3
            for locks in ("", "+Lock", "+Mod3", "+Lock+Mod3"):
                self.assertEqual(self.target.try_grab(f"Mod1+Shift{locks}", key), "badaccess",
                                 locks)
            self.assertEqual(self.target.try_grab("Mod1+Shift+Mod2", key), "free",
                             "the old Num Lock variant is still held")
            # With Num Lock on the hotkey still fires.
            self.x11.press_places("NMLK")
            self.addCleanup(self.x11.press_places, "NMLK")
            self.assert_hotkey_toggles("LALT", "LFSH", "AB01")

        with self.subTest(change="released after the changes"):
            self.program.set_key_text("")
            self.assertEqual(self.program.confirm(), "确认热键:无")
            self.assertEqual(self.held(), set())
            for locks in ("", "+Lock", "+Mod2", "+Mod3", "+Lock+Mod3"):
                self.assertEqual(self.target.try_grab(f"Mod1+Shift{locks}", key), "free", locks)

    def test_a_combination_another_client_holds_on_the_new_keys_gives_none(self):
        # On the German layout Z is where QWERTY has Y (AD06); another client holds Alt+Shift
        # on that key. Once the layout changes, the hotkey is lost: the report says so at once,
        # and the program holds no key, neither the new one nor the old.
        self.assertEqual(self.type_places("LALT", "LFSH", "AB01", expect="90"),
                         ("90", (False, True, True)))
        self.assertEqual(self.program.confirm(), "确认热键:Alt+Shift,90")
        self.assertEqual(self.target.grab("Mod1+Shift", f"#{self.x11.key_places()['AD06']}"),
                         "grabbed")
        setxkbmap("de")
        self.program.wait_report(lambda lines: lines[0] == "确认热键:无",
                                 "the report to say that no hotkey is confirmed")
        self.assertEqual(self.held(), set())
        self.x11.press_places("LALT", "LFSH", "AB01")
        self.x11.press_places("LALT", "LFSH", "AD06")
        self.program.assert_not_sampling("after the lost hotkey's keys were pressed")
        # A hotkey confirmed afterwards works as ever.
        self.type_places("LCTL", "LFSH", "FK09", expect="120")
        self.assertEqual(self.program.confirm(), "确认热键:Ctrl+Shift,120")
        self.assert_hotkey_toggles("LCTL", "LFSH", "FK09")

    def test_a_combination_held_only_with_a_lock_gives_none(self):
        hotkey = ("LCTL", "LFSH", "FK09")  # F9
        for locks in ("+Mod2", "+Lock", "+Lock+Mod2"):
            with self.subTest(held_by_another_client="Control+Shift" + locks):
                self.assertEqual(self.target.grab("Control+Shift" + locks, "F9"), "grabbed")
                self.assertEqual(self.type_places(*hotkey, expect="120"),
                                 ("120", (True, False, True)))
                self.assertEqual(self.program.confirm(), "确认热键:无")
                # The variants the other client does not hold are left free.
                for free in LOCKS:
                    if free != locks:
                        self.assertEqual(self.target.try_grab("Control+Shift" + free, "F9"),
                                         "free", free or "no lock")
                # Once the other client lets go, the same keys confirm and fire.
                self.assertEqual(self.target.ask(f"ungrab Control+Shift{locks} F9"), "ungrabbed")
                self.assertEqual(self.program.confirm(), "确认热键:Ctrl+Shift,120")
                self.assert_hotkey_toggles(*hotkey)
                # Another hotkey, so that the other client can take F9 again.
                self.type_places("LCTL", "LFSH", "FK10", expect="121")
                self.assertEqual(self.program.confirm(), "确认热键:Ctrl+Shift,121")


if __name__ == "__main__":
    unittest.main(verbosity=2)
