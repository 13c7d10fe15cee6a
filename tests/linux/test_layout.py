#!/usr/bin/python3
"""The window as the screen and a screen reader show it right after start: the place and size of
every control at the display's resolution (HOVLARK_TEST_DPI, 96 unless given), the captions,
the title, a fixed size and a centred window.

HiDPI the ways desktops set it up: HOVLARK_TEST_GDK_SCALE and HOVLARK_TEST_GDK_DPI_SCALE start
the program with GDK_SCALE and GDK_DPI_SCALE. GTK then lays out in pixels of its own, each
GDK_SCALE pixels of the screen, at the resolution Xft.dpi × GDK_DPI_SCALE: Xft.dpi 192 with
GDK_SCALE 2 and GDK_DPI_SCALE 0.5 gives the 96-DPI layout, twice as large on the screen."""

import os
import sys
import unittest
from pathlib import Path

import gi

import x11_support as support

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
import layout  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

DPI = int(os.environ.get("HOVLARK_TEST_DPI", "96"))
GDK_SCALE = int(os.environ.get("HOVLARK_TEST_GDK_SCALE", "1"))
GDK_DPI_SCALE = float(os.environ.get("HOVLARK_TEST_GDK_DPI_SCALE", "1"))
# The resolution of the toolkit's own pixels, whose layout table applies.
LAYOUT_DPI = round(DPI * GDK_DPI_SCALE)
OWN_SIZE = None  # sized to its caption: only the place is checked

# Rectangles in the window's client area (x, y, width, height), from the one layout table that the
# Windows tests check too: a control inside a frame stands at the frame's place plus its own.
LAYOUT = {dpi: {"client": layout.client(dpi), **layout.in_client(dpi)} for dpi in layout.DPIS}

CAPTIONS = {
    "Frame2": "“确认”热键",
    "Check1(0)": "Ctrl",
    "Check1(1)": "Alt",
    "Check1(2)": "Shift",
    "Label1": "主键(ASCII):",
    "Command1": "确定",
    "Label2": "帮助",
    "Frame1": "状态",
    "Frame3": "如果句柄已经获得，根据句柄信息，您可以使其",
    "cmdSetTop": "置顶",
    "cmdCancel": "取消",
}

TOOL_TIP = "当本文本框焦点存在的时候，这个值会被按照用户按键自动填写"


def on_screen(rectangle):
    """A rectangle of the layout table in the screen's pixels; None (own size) stays."""
    return tuple(None if v is None else v * GDK_SCALE for v in rectangle)


def program_environment():
    env = {}
    if "HOVLARK_TEST_GDK_SCALE" in os.environ:
        env["GDK_SCALE"] = os.environ["HOVLARK_TEST_GDK_SCALE"]
    if "HOVLARK_TEST_GDK_DPI_SCALE" in os.environ:
        env["GDK_DPI_SCALE"] = os.environ["HOVLARK_TEST_GDK_DPI_SCALE"]
    return env


class Layout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x11 = support.X11()
        cls.program = support.Hovlark(cls.x11, dpi=DPI, env=program_environment())

    def screen_extents(self, ident):
        """Where a control is on the screen, in its pixels. Screen readers get the toolkit's
        own pixels, GDK_SCALE screen pixels each."""
        return on_screen(support.extents(self.program.control(ident)))

    @classmethod
    def tearDownClass(cls):
        cls.program.end()
        cls.x11.close()

    def test_controls_stand_at_the_layouts_rectangles(self):
        expected = LAYOUT[LAYOUT_DPI]
        self.assertEqual(self.x11.size(self.program.window), on_screen(expected["client"]),
                         "client area of the window, in the screen's pixels")
        for ident in support.CONTROL_IDS:
            with self.subTest(control=ident):
                place = self.screen_extents(ident)
                want = on_screen(expected[ident])
                if want[2] is OWN_SIZE:
                    self.assertEqual(place[:2], want[:2])
                else:
                    self.assertEqual(place, want)

    def test_the_label_sized_to_its_caption_stays_clear_of_the_key_box(self):
        x, y, width, height = support.extents(self.program.control("Label1"))
        frame = LAYOUT[LAYOUT_DPI]["Frame2"]
        key_box = LAYOUT[LAYOUT_DPI]["txtMainKey"]
        self.assertGreater(width, 0)
        self.assertLessEqual(x + width, key_box[0], "the label runs under the key box")
        self.assertLessEqual(y + height, frame[1] + frame[3], "the label leaves its frame")

    def test_captions_and_the_tool_tip_are_what_a_screen_reader_reads(self):
        for ident, caption in CAPTIONS.items():
            with self.subTest(control=ident):
                self.assertEqual(support.name_of(self.program.control(ident)), caption)
        key_box = self.program.control("txtMainKey")
        self.assertEqual(support.text_of(key_box), "")
        self.assertEqual(support.fresh(key_box).description, TOOL_TIP)
        self.assertEqual(self.program.report(), "", "the panel is blank at start")
        self.assertEqual(self.program.key_box(), ("", (False, False, False)))

    def test_window_has_its_title_and_a_fixed_size(self):
        x11, window = self.x11, self.program.window
        self.assertEqual(x11.title(window), support.WINDOW_TITLE)
        # Fixed size: the size hints allow exactly the client area and nothing else.
        hints = x11.window(window).get_wm_normal_hints()
        width, height = on_screen(LAYOUT[LAYOUT_DPI]["client"])
        self.assertTrue(hints.flags & 16 and hints.flags & 32, f"no min/max size hints: {hints}")
        self.assertEqual((hints.min_width, hints.min_height), (width, height))
        self.assertEqual((hints.max_width, hints.max_height), (width, height))
        actions = {x11.atom_name(a) for a in x11.property(window, "_NET_WM_ALLOWED_ACTIONS") or []}
        # No way to resize or maximise it.
        for action in ("RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"):
            self.assertNotIn(f"_NET_WM_ACTION_{action}", actions)
        # No minimise or maximise button either: the window asks for moving and closing only
        # (Motif hints: flags bit 0 = functions given; functions MOVE 4 | CLOSE 32). openbox
        # keeps its minimise button all the same: it lets no Motif hint remove a button.
        motif = list(x11.property(window, "_MOTIF_WM_HINTS") or [])
        self.assertTrue(motif and motif[0] & 1, f"no Motif function hints: {motif}")
        self.assertEqual(motif[1], 4 | 32, "Motif functions other than move and close")
        self.assertIn("_NET_WM_ACTION_CLOSE", actions)

    def test_window_is_centred_on_the_screen_with_its_frame(self):
        # What the user sees centred is the window with the window manager's frame (title bar
        # and borders), as on Windows; an odd pixel may go either way.
        x11, window = self.x11, self.program.window
        width, height = on_screen(LAYOUT[LAYOUT_DPI]["client"])
        gaps, where = support.centring_gaps(x11, window, (width, height), x11.frame_extents(window))
        self.assertLessEqual(abs(gaps[0] - gaps[1]), 1, where)
        self.assertLessEqual(abs(gaps[2] - gaps[3]), 1, where)


    def test_window_icon_is_the_programs_icon_in_both_sizes(self):
        # _NET_WM_ICON: width, height, then width × height ARGB pixels, for each size.
        value = list(self.x11.property(self.program.window, "_NET_WM_ICON") or [])
        icons = {}
        while len(value) >= 2:
            width, height = value[0], value[1]
            icons[(width, height)] = [p if p >> 24 else 0 for p in value[2:2 + width * height]]
            value = value[2 + width * height:]
        self.assertEqual(sorted(icons), [(16, 16), (32, 32)])
        # The same pixels as the icons the build installs beside the program.
        icon_dir = Path(os.environ["HOVLARK_EXE"]).parent / "icons" / "hicolor"
        for size in (16, 32):
            with self.subTest(size=size):
                png = GdkPixbuf.Pixbuf.new_from_file(str(icon_dir / f"{size}x{size}" / "apps" /
                                                         "hovlark.png"))
                self.assertEqual((png.get_width(), png.get_height()), (size, size))
                self.assertEqual(icons[(size, size)], argb_pixels(png))


def argb_pixels(pixbuf):
    """The pixels of a pixbuf as _NET_WM_ICON holds them; fully transparent ones as 0."""
    data = pixbuf.get_pixels()
    channels, stride = pixbuf.get_n_channels(), pixbuf.get_rowstride()
    pixels = []
    for y in range(pixbuf.get_height()):
        for x in range(pixbuf.get_width()):
            r, g, b = data[y * stride + x * channels:y * stride + x * channels + 3]
            a = data[y * stride + x * channels + 3] if channels == 4 else 255
            pixels.append(0 if a == 0 else (a << 24) | (r << 16) | (g << 8) | b)
    return pixels


if __name__ == "__main__":
    unittest.main(verbosity=2)
