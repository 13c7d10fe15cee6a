#!/usr/bin/python3
"""A client of its own for the end-to-end tests: owns a top-level window titled "悬停测试窗口" with
one subwindow, and holds or tries passive key grabs on the root window.

Started by the tests with the window's place on the command line; it shows the window, waits until
the window manager manages it and then answers one command a line on standard input with one line
on standard output:

  (at start)               ready TOPLEVEL SUBWINDOW         window ids in decimal
  grab MODS KEY            grabbed | badaccess              hold the grab until ungrab
  try MODS KEY             free | badaccess                 grab and release at once
  ungrab MODS KEY          ungrabbed
  held                     held KEYCODE...                  keycodes another client grabs
  churn SECONDS X Y [MS]   churned COUNT                    for SECONDS, maps and destroys
                                                            windows under the point X,Y (a
                                                            new one every MS milliseconds at
                                                            most: as fast as it can without)
  focus                    focused                          gives the window the keyboard focus
  typed                    typed TEXT                       the characters typed into the window
                                                            so far ("-" for none)
  cells                    cells ID...                      with --grid: the cells' window ids
  quit                     bye                              destroys the window and ends

MODS is "none" or modifier names joined by "+" (Control, Shift, Mod1 for Alt, Mod2 for Num Lock,
Lock for Caps Lock); KEY is a keysym name such as F9, or a keycode such as #75.
"""

import argparse
import os
import random
import sys
import time

from Xlib import X, Xatom, XK, display, error

TITLE = "悬停测试窗口"

MODIFIER_BITS = {
    "Shift": X.ShiftMask,
    "Lock": X.LockMask,
    "Control": X.ControlMask,
    "Mod1": X.Mod1Mask,
    "Mod2": X.Mod2Mask,
    "Mod3": X.Mod3Mask,
    "Mod4": X.Mod4Mask,
    "Mod5": X.Mod5Mask,
}


# How the title is stored: as _NET_WM_NAME and WM_NAME in UTF-8 (as toolkits do), only as WM_NAME
# in Latin-1 or in compound text (as old X clients do), or only as _NET_WM_NAME with the bytes as
# given, valid UTF-8 or not.
NAME_KINDS = ("utf8", "latin1", "compound", "net-bytes")


class Helper:
    def __init__(self, x, y, width, height, title=TITLE, name_kind="utf8", title_bytes=None,
                 override_redirect=False, wm_class="hovlark-test-target", grid=None,
                 may_hide=False):
        self.display = display.Display()
        self.root = self.display.screen().root
        screen = self.display.screen()
        self.toplevel = self.root.create_window(
            x, y, width, height, 0, screen.root_depth,
            background_pixel=screen.white_pixel, override_redirect=override_redirect,
            event_mask=X.StructureNotifyMask | X.PropertyChangeMask | X.KeyPressMask)
        # The subwindow sits in the middle with a quarter of the window's area.
        self.subwindow = self.toplevel.create_window(
            width // 4, height // 4, width // 2, height // 2, 0, screen.root_depth,
            background_pixel=screen.black_pixel)
        utf8 = self.display.intern_atom("UTF8_STRING")
        net_wm_name = self.display.intern_atom("_NET_WM_NAME")
        if name_kind == "latin1":
            self.toplevel.change_property(Xatom.WM_NAME, Xatom.STRING, 8, title.encode("latin-1"))
        elif name_kind == "compound":
            self.toplevel.change_property(Xatom.WM_NAME,
                                          self.display.intern_atom("COMPOUND_TEXT"), 8,
                                          title_bytes)
        elif name_kind == "net-bytes":
            self.toplevel.change_property(net_wm_name, utf8, 8, title_bytes)
        else:
            self.toplevel.change_property(net_wm_name, utf8, 8, title.encode())
            self.toplevel.change_property(Xatom.WM_NAME, utf8, 8, title.encode())
        self.toplevel.set_wm_class(wm_class, "HovlarkTestTarget")
        self.typed = ""
        self.cells = self._make_grid(*grid) if grid else []
        self.toplevel.change_property(self.display.intern_atom("_NET_WM_PID"), Xatom.CARDINAL, 32,
                                      [os.getpid()])
        # Keep the place asked for: without this the window manager may put it elsewhere.
        self.toplevel.set_wm_normal_hints(flags=1 | 4, x=x, y=y)  # USPosition | PPosition
        self.subwindow.map()
        self.toplevel.map()
        self._wait_mapped(managed=not override_redirect, may_hide=may_hide)

    def _make_grid(self, columns, rows):
        """Fills the window with rows of cells, each a subwindow: columns x rows cells in
        `rows` row windows, as a toolkit that gives every widget a window of its own does."""
        geometry = self.toplevel.get_geometry()
        screen = self.display.screen()
        cell_w, row_h = geometry.width // columns, geometry.height // rows
        cells = []
        for r in range(rows):
            row = self.toplevel.create_window(0, r * row_h, geometry.width, row_h, 0,
                                              screen.root_depth,
                                              background_pixel=screen.white_pixel)
            for c in range(columns):
                cell = row.create_window(c * cell_w, 0, cell_w - 1, row_h - 1, 0,
                                         screen.root_depth,
                                         background_pixel=screen.black_pixel)
                cells.append(cell)
            row.map_sub_windows()
            row.map()
        return cells

    def _read_keys(self):
        """Takes the key presses that have come to the window into `typed`."""
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type != X.KeyPress:
                continue
            shifted = 1 if event.state & X.ShiftMask else 0
            keysym = self.display.keycode_to_keysym(event.detail, shifted)
            char = XK.keysym_to_string(keysym)
            if char and len(char) == 1 and char.isprintable():
                self.typed += char

    def _wait_mapped(self, managed, may_hide):
        # Managed: mapped by the window manager, and WM_STATE set on the window or the window
        # listed in _NET_CLIENT_LIST (fluxbox sets no WM_STATE on a window it adds to another's
        # frame as a tab). A window that overrides redirection (a menu, a tool tip) is mapped
        # at once, unmanaged. One that the window manager may keep hidden (a tab of a frame
        # that shows another) is ready once managed.
        wm_state = self.display.intern_atom("WM_STATE")
        client_list = self.display.intern_atom("_NET_CLIENT_LIST")
        mapped = False
        while True:
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type == X.MapNotify and event.window == self.toplevel:
                    mapped = True
            listed = self.root.get_full_property(client_list, X.AnyPropertyType)
            state = managed and (self.toplevel.get_full_property(wm_state, X.AnyPropertyType) or
                                 (listed and self.toplevel.id in listed.value))
            if (mapped or may_hide) and (not managed or state):
                return
            time.sleep(0.01)

    def _try_grab(self, modifiers, keycode):
        catch = error.CatchError(error.BadAccess)
        self.root.grab_key(keycode, modifiers, False, X.GrabModeAsync, X.GrabModeAsync,
                           onerror=catch)
        self.display.sync()
        return catch.get_error() is None

    def _ungrab(self, modifiers, keycode):
        self.root.ungrab_key(keycode, modifiers)
        self.display.sync()

    def parse(self, mods, key):
        bits = 0
        if mods != "none":
            for name in mods.split("+"):
                if name not in MODIFIER_BITS:
                    raise ValueError(f"unknown modifier {name}")
                bits |= MODIFIER_BITS[name]
        if key.startswith("#"):
            return bits, int(key[1:])
        keysym = XK.string_to_keysym(key)
        keycode = self.display.keysym_to_keycode(keysym) if keysym else 0
        if not keycode:
            raise ValueError(f"no key for {key}")
        return bits, keycode

    def handle(self, words):
        command = words[0] if words else ""
        if command in ("grab", "try", "ungrab") and len(words) == 3:
            bits, keycode = self.parse(words[1], words[2])
            if command == "ungrab":
                self._ungrab(bits, keycode)
                return "ungrabbed"
            if not self._try_grab(bits, keycode):
                return "badaccess"
            if command == "try":
                self._ungrab(bits, keycode)
                return "free"
            return "grabbed"
        if command == "held" and len(words) == 1:
            return " ".join(["held"] + [str(k) for k in self.held_keycodes()])
        if command == "title" and len(words) >= 2:
            self.set_title(" ".join(words[1:]))
            return "titled"
        if command == "subwindow" and words[1:] in (["map"], ["unmap"]):
            if words[1] == "map":
                self.subwindow.map()
            else:
                self.subwindow.unmap()
            self.display.sync()
            return f"subwindow {words[1]}ped"
        if command == "focus" and len(words) == 1:
            self.toplevel.set_input_focus(X.RevertToParent, X.CurrentTime)
            self.display.sync()
            return "focused"
        if command == "typed" and len(words) == 1:
            self.display.sync()
            self._read_keys()
            return f"typed {self.typed or '-'}"
        if command == "cells" and len(words) == 1:
            return " ".join(["cells"] + [str(c.id) for c in self.cells])
        if command == "churn" and len(words) in (4, 5):
            pause = float(words[4]) / 1000 if len(words) == 5 else 0.004
            return (f"churned "
                    f"{self.churn(float(words[1]), int(words[2]), int(words[3]), pause)}")
        raise ValueError(f"unknown command: {' '.join(words)}")

    def set_title(self, title):
        utf8 = self.display.intern_atom("UTF8_STRING")
        self.toplevel.change_property(self.display.intern_atom("_NET_WM_NAME"), utf8, 8,
                                      title.encode())
        self.toplevel.change_property(Xatom.WM_NAME, utf8, 8, title.encode())
        self.display.sync()

    def held_keycodes(self):
        # A grab with AnyModifier fails with BadAccess when any client holds any combination
        # of that key on the root window, and then establishes nothing.
        held = []
        setup = self.display.display.info
        for keycode in range(setup.min_keycode, setup.max_keycode + 1):
            if self._try_grab(X.AnyModifier, keycode):
                self._ungrab(X.AnyModifier, keycode)
            else:
                held.append(keycode)
        return held

    def churn(self, seconds, x, y, pause=0.004):
        """Maps and destroys windows under the point for `seconds`: top-level windows the window
        manager frames and unmanaged pop-ups by turns, each with a subwindow under the point,
        each titled "churn ID" with its own id, a few alive at a time, some gone before the
        window manager has framed them. Returns how many were made."""
        screen = self.display.screen()
        utf8 = self.display.intern_atom("UTF8_STRING")
        net_wm_name = self.display.intern_atom("_NET_WM_NAME")
        alive = []
        made = 0
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            window = self.root.create_window(
                x - 30, y - 30, 60, 60, 0, screen.root_depth,
                background_pixel=screen.black_pixel if made % 2 else screen.white_pixel,
                override_redirect=made % 2 == 1)
            window.change_property(net_wm_name, utf8, 8, f"churn {window.id}".encode())
            window.set_wm_normal_hints(flags=1 | 4, x=x - 30, y=y - 30)
            sub = window.create_window(20, 20, 20, 20, 0, screen.root_depth,
                                       background_pixel=screen.white_pixel)
            sub.map()
            window.map()
            alive.append(window)
            made += 1
            while len(alive) > random.randint(1, 3):
                alive.pop(0).destroy()
            self.display.flush()
            time.sleep(random.uniform(0, pause))
        for window in alive:
            window.destroy()
        self.display.sync()
        return made

    def quit(self):
        self.toplevel.destroy()
        self.display.sync()
        self.display.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--geometry", default="400x300+20+20", help="WxH+X+Y of the window")
    parser.add_argument("--title", default=TITLE, help="the window's title")
    parser.add_argument("--name-kind", choices=NAME_KINDS, default="utf8",
                        help="how the title is stored (see NAME_KINDS)")
    parser.add_argument("--title-hex", help="the title's bytes in hexadecimal, for the kinds "
                        "compound and net-bytes")
    parser.add_argument("--override-redirect", action="store_true",
                        help="a window the window manager does not manage, as a menu")
    parser.add_argument("--wm-class", default="hovlark-test-target",
                        help="the instance name of WM_CLASS (window managers group by it)")
    parser.add_argument("--may-hide", action="store_true",
                        help="ready once managed, even if the window manager keeps it hidden "
                        "(a tab of a frame that shows another)")
    parser.add_argument("--grid", help="COLUMNSxROWS: fill the window with that many cells, "
                        "each a subwindow, in a row window for each row")
    args = parser.parse_args()
    size, x, y = args.geometry.split("+")
    width, height = size.split("x")
    title_bytes = bytes.fromhex(args.title_hex) if args.title_hex else args.title.encode()
    grid = tuple(int(n) for n in args.grid.split("x")) if args.grid else None
    helper = Helper(int(x), int(y), int(width), int(height), args.title, args.name_kind,
                    title_bytes, args.override_redirect, args.wm_class, grid, args.may_hide)
    print(f"ready {helper.toplevel.id} {helper.subwindow.id}", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words == ["quit"]:
            break
        try:
            answer = helper.handle(words)
        except ValueError as e:
            answer = f"error {e}"
        print(answer, flush=True)
    helper.quit()
    print("bye", flush=True)


if __name__ == "__main__":
    main()
