#!/usr/bin/env python3
"""Where the window puts its controls, for every test that checks the real window: the layout in
twips, and the one rule that turns it into pixels at a resolution.

The Linux end-to-end tests import this module; the Windows test programs include the header it
writes (python3 layout.py --header FILE), so both check the same rectangles.
"""

import argparse
import sys

TWIPS_PER_INCH = 1440

# The client area of the window, in twips.
CLIENT = (5265, 3105)

# name, the frame it stands in (None: the window itself), left, top, width, height in twips.
# Label1 is sized to its caption: only its place is the layout's.
CONTROLS = [
    ("Frame2", None, 0, 0, 5175, 615),
    ("Check1(0)", "Frame2", 120, 240, 700, 255),
    ("Check1(1)", "Frame2", 840, 240, 700, 255),
    ("Check1(2)", "Frame2", 1440, 240, 750, 255),
    ("Label1", "Frame2", 2280, 285, None, None),
    ("txtMainKey", "Frame2", 3480, 220, 615, 270),
    ("Command1", "Frame2", 4080, 240, 615, 255),
    ("Label2", "Frame2", 4800, 180, 255, 375),
    ("Frame1", None, 0, 720, 5175, 1335),
    ("imgState", "Frame1", 120, 190, 4935, 1095),
    ("Frame3", None, 0, 2160, 5175, 855),
    ("cmdSetTop", "Frame3", 1200, 240, 1215, 495),
    ("cmdCancel", "Frame3", 2760, 240, 1215, 495),
]

# The resolutions the tests run at.
DPIS = (96, 144)


def pixels(twips, dpi):
    """Twips at `dpi` in whole pixels, rounded half away from zero (as MulDiv rounds); each of a
    rectangle's four numbers on its own. None stays None."""
    if twips is None:
        return None
    scaled = twips * dpi
    magnitude = (abs(scaled) + TWIPS_PER_INCH // 2) // TWIPS_PER_INCH
    return magnitude if scaled >= 0 else -magnitude


def client(dpi):
    """The client area's (width, height) at `dpi`."""
    return tuple(pixels(t, dpi) for t in CLIENT)


def in_parent(dpi):
    """{name: (x, y, width, height)} at `dpi`, each from the corner of its frame's (or the
    window's) client area; width and height None for a control sized to its caption."""
    return {name: tuple(pixels(t, dpi) for t in rect) for name, _, *rect in CONTROLS}


def in_client(dpi):
    """As in_parent, but every control from the corner of the window's client area: a control
    inside a frame stands at the frame's place plus its own."""
    own = in_parent(dpi)
    frames = {name: frame for name, frame, *_ in CONTROLS}
    placed = {}
    for name, (x, y, width, height) in own.items():
        frame = frames[name]
        if frame is not None:
            x, y = x + own[frame][0], y + own[frame][1]
        placed[name] = (x, y, width, height)
    return placed


def header():
    """The same rectangles for C++: StartFrm's control names, -1 for a size the caption sets."""
    def rect(values):
        return "{" + ", ".join("-1" if v is None else str(v) for v in values) + "}"

    lines = [
        "// Written by tests/common/layout.py: where the window puts its controls, in pixels.",
        "#pragma once",
        "",
        '#include "app/start_frm.h"',
        "",
        "namespace expected_layout {",
        "",
        "inline constexpr int kOwnSize = -1;  // sized to its caption",
        "",
        "struct Rect {",
        "  int left, top, width, height;",
        "};",
        "",
        "struct Control {",
        "  StartFrm::Control id;",
        "  Rect place;  // in the client area of its frame, or of the window",
        "};",
        "",
    ]
    for dpi in DPIS:
        width, height = client(dpi)
        lines.append(f"inline constexpr Rect kClientAt{dpi} = {{0, 0, {width}, {height}}};")
        lines.append(f"inline constexpr Control kControlsAt{dpi}[] = {{")
        for name, place in in_parent(dpi).items():
            ident = name.replace("(", "_").replace(")", "")
            lines.append(f"    {{StartFrm::{ident}, {rect(place)}}},")
        lines.append("};")
        lines.append("")
    lines.append("}  // namespace expected_layout")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--header", required=True, help="the C++ header to write")
    args = parser.parse_args()
    text = header()
    try:
        with open(args.header, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(args.header, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
