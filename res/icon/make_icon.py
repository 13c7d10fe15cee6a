#!/usr/bin/env python3
"""Builds res/hovlark.ico from the ASCII-art sources beside this script.

To regenerate the icon after editing the art, run from anywhere:

    python3 res/icon/make_icon.py            # writes res/hovlark.ico
    python3 res/icon/make_icon.py -o OUT.ico # writes somewhere else

The build does not run this script: hovlark.ico is kept in the tree, so commit
it together with the changed art.

Each art file holds one image of the icon, in the order listed in IMAGES:

    # comment lines start with '#'
    size 32 32          width and height in pixels
    bits 4              bits per pixel: 1 (2 colours) or 4 (16 colours)
    colour . transparent
    colour K black      one character per colour, named from PALETTES below
    pixels
    ....KKKK....        one line per pixel row, top row first

'transparent' pixels are cleared in the AND mask; every other pixel is opaque.
The output is byte-for-byte reproducible.
"""

import argparse
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent

# Order matters: the icon directory lists the images in this order.
IMAGES = [
    "hovlark-32x32-1bpp.txt",
    "hovlark-32x32-4bpp.txt",
    "hovlark-16x16-4bpp.txt",
]

# (red, green, blue). The 16-colour palette is the standard Windows VGA one, so
# the icon looks the same whether the system maps it or uses it as is.
PALETTES = {
    1: [("black", (0x00, 0x00, 0x00)), ("white", (0xFF, 0xFF, 0xFF))],
    4: [
        ("black", (0x00, 0x00, 0x00)),
        ("maroon", (0x80, 0x00, 0x00)),
        ("green", (0x00, 0x80, 0x00)),
        ("olive", (0x80, 0x80, 0x00)),
        ("navy", (0x00, 0x00, 0x80)),
        ("purple", (0x80, 0x00, 0x80)),
        ("teal", (0x00, 0x80, 0x80)),
        ("silver", (0xC0, 0xC0, 0xC0)),
        ("gray", (0x80, 0x80, 0x80)),
        ("red", (0xFF, 0x00, 0x00)),
        ("lime", (0x00, 0xFF, 0x00)),
        ("yellow", (0xFF, 0xFF, 0x00)),
        ("blue", (0x00, 0x00, 0xFF)),
        ("fuchsia", (0xFF, 0x00, 0xFF)),
        ("aqua", (0x00, 0xFF, 0xFF)),
        ("white", (0xFF, 0xFF, 0xFF)),
    ],
}

TRANSPARENT = None


class ArtError(Exception):
    pass


def read_art(path):
    width = height = bits = None
    legend = {}
    rows = []
    in_pixels = False
    for number, raw in enumerate(path.read_text(encoding="ascii").splitlines(), 1):
        where = f"{path.name}:{number}"
        if in_pixels:
            if raw.startswith("#"):
                continue
            rows.append((where, raw))
            continue
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        words = line.split()
        if words[0] == "size" and len(words) == 3:
            width, height = int(words[1]), int(words[2])
        elif words[0] == "bits" and len(words) == 2:
            bits = int(words[1])
            if bits not in PALETTES:
                raise ArtError(f"{where}: bits must be one of {sorted(PALETTES)}")
        elif words[0] == "colour" and len(words) == 3 and len(words[1]) == 1:
            if bits is None:
                raise ArtError(f"{where}: 'bits' must come before the colours")
            char, name = words[1], words[2]
            if char in legend:
                raise ArtError(f"{where}: '{char}' is given twice")
            if name == "transparent":
                legend[char] = TRANSPARENT
            else:
                names = [n for n, _ in PALETTES[bits]]
                if name not in names:
                    raise ArtError(f"{where}: no colour '{name}' at {bits} bpp; have {', '.join(names)}")
                legend[char] = names.index(name)
        elif words[0] == "pixels" and len(words) == 1:
            in_pixels = True
        else:
            raise ArtError(f"{where}: cannot read '{line}'")
    if None in (width, height, bits) or not in_pixels:
        raise ArtError(f"{path.name}: needs 'size', 'bits', the colours and 'pixels'")
    if len(rows) != height:
        raise ArtError(f"{path.name}: {len(rows)} pixel rows, expected {height}")
    pixels = []
    for where, row in rows:
        if len(row) != width:
            raise ArtError(f"{where}: {len(row)} pixels, expected {width}")
        unknown = sorted(set(row) - set(legend))
        if unknown:
            raise ArtError(f"{where}: characters not in the legend: {''.join(unknown)}")
        pixels.append([legend[c] for c in row])
    return width, height, bits, pixels


def pack_rows(rows, bits):
    """Packs rows of small integers bottom-up, each row padded to 32 bits, as a DIB wants."""
    out = bytearray()
    for row in reversed(rows):
        acc = 0
        nbits = 0
        line = bytearray()
        for value in row:
            acc = (acc << bits) | value
            nbits += bits
            if nbits == 8:
                line.append(acc)
                acc = nbits = 0
        if nbits:
            line.append(acc << (8 - nbits))
        while len(line) % 4:
            line.append(0)
        out += line
    return bytes(out)


def encode_image(width, height, bits, pixels):
    palette = PALETTES[bits]
    # Transparent pixels: AND bit set and colour 0 (black), so the screen shows through unchanged.
    xor = [[0 if p is TRANSPARENT else p for p in row] for row in pixels]
    mask = [[1 if p is TRANSPARENT else 0 for p in row] for row in pixels]
    xor_bytes = pack_rows(xor, bits)
    and_bytes = pack_rows(mask, 1)
    # An icon's DIB header gives twice the height: the colour image and the AND mask stacked.
    header = struct.pack(
        "<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, len(xor_bytes) + len(and_bytes), 0, 0, 0, 0
    )
    quads = b"".join(struct.pack("<BBBB", b, g, r, 0) for _, (r, g, b) in palette)
    return header + quads + xor_bytes + and_bytes


def build_icon(images):
    count = len(images)
    offset = 6 + 16 * count
    directory = struct.pack("<HHH", 0, 1, count)
    blobs = []
    for width, height, bits, pixels in images:
        blob = encode_image(width, height, bits, pixels)
        colours = 1 << bits  # fits the byte: only 1 and 4 bpp are allowed
        directory += struct.pack(
            "<BBBBHHII", width % 256, height % 256, colours, 0, 1, bits, len(blob), offset
        )
        offset += len(blob)
        blobs.append(blob)
    return directory + b"".join(blobs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", type=pathlib.Path, default=HERE.parent / "hovlark.ico")
    args = parser.parse_args()
    try:
        images = [read_art(HERE / name) for name in IMAGES]
    except (ArtError, OSError, ValueError) as error:
        sys.exit(f"make_icon: {error}")
    args.output.write_bytes(build_icon(images))
    print(f"make_icon: wrote {args.output}")


if __name__ == "__main__":
    main()
