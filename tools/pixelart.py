#!/usr/bin/env python3
"""Turns the project's text pixel art into Windows .bmp and .ico files.

Art file (*.art):
    # comment lines start with #
    size W H
    colour C RRGGBB     one printable non-space character per colour
    colour C none       transparent (icons only; goes into the AND mask)
    pixels
    <exactly H rows of exactly W characters, top row first>

Inside the pixel block every line is a row ('#' may be a colour there);
after it only blank and comment lines may follow.

Icon list (*.icon): one line per image, "<art path relative to the list> <bits>",
bits 4, 8 or 24.

    pixelart.py bmp --bits {4|8|24} IN.art OUT.bmp
    pixelart.py ico IN.icon OUT.ico

At 4 bits only the standard 16-colour palette is allowed, at 8 bits the palette
is the colours used, at 24 bits pixels are stored directly.
"""

import argparse
import os
import struct
import sys

STANDARD_16 = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]

TRANSPARENT = None


class ArtError(Exception):
    pass


class Art:
    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        # rows[y][x] is 0xRRGGBB or TRANSPARENT, top row first
        self.rows = rows

    def has_transparency(self):
        return any(p is TRANSPARENT for row in self.rows for p in row)

    def used_colours(self):
        seen = []
        for row in self.rows:
            for p in row:
                if p is not TRANSPARENT and p not in seen:
                    seen.append(p)
        return seen


def parse_art(text, name):
    lines = text.splitlines()
    size = None
    colours = {}
    rows = None
    i = 0

    def fail(message, line_index):
        raise ArtError("%s:%d: %s" % (name, line_index + 1, message))

    while i < len(lines):
        raw = lines[i]
        stripped = raw.strip()
        if not stripped or stripped.startswith("#"):
            i += 1
            continue
        words = stripped.split()
        if words[0] == "size":
            if size is not None:
                fail("size given twice", i)
            if len(words) != 3 or not words[1].isdigit() or not words[2].isdigit():
                fail("expected 'size W H'", i)
            w, h = int(words[1]), int(words[2])
            if not (1 <= w <= 256 and 1 <= h <= 256):
                fail("size must be 1..256 in each direction", i)
            size = (w, h)
        elif words[0] == "colour":
            if len(words) != 3 or len(words[1]) != 1:
                fail("expected 'colour C RRGGBB' or 'colour C none'", i)
            c = words[1]
            if not c.isprintable() or c.isspace() or ord(c) > 126:
                fail("colour character must be printable ASCII", i)
            if c in colours:
                fail("colour %r defined twice" % c, i)
            value = words[2]
            if value.lower() == "none":
                colours[c] = TRANSPARENT
            elif len(value) == 6 and all(ch in "0123456789abcdefABCDEF" for ch in value):
                colours[c] = int(value, 16)
            else:
                fail("colour value must be RRGGBB or none", i)
        elif words[0] == "pixels":
            if len(words) != 1:
                fail("'pixels' takes no arguments", i)
            if size is None:
                fail("'pixels' before 'size'", i)
            w, h = size
            if len(lines) - (i + 1) < h:
                fail("expected %d pixel rows, file ends after %d" % (h, len(lines) - (i + 1)), i)
            rows = []
            for y in range(h):
                row_index = i + 1 + y
                row = lines[row_index].rstrip("\r\n")
                # trailing blanks are not pixels: no colour may be a space
                row = row.rstrip(" \t")
                if len(row) != w:
                    fail("row %d has %d characters, expected %d" % (y + 1, len(row), w), row_index)
                out = []
                for x, ch in enumerate(row):
                    if ch not in colours:
                        fail("row %d column %d: undefined colour %r" % (y + 1, x + 1, ch), row_index)
                    out.append(colours[ch])
                rows.append(out)
            i += 1 + h
            # only comments and blank lines may follow
            while i < len(lines):
                s = lines[i].strip()
                if s and not s.startswith("#"):
                    fail("unexpected text after the pixel rows", i)
                i += 1
            break
        else:
            fail("unknown keyword %r" % words[0], i)
        i += 1

    if size is None:
        raise ArtError("%s: no 'size' line" % name)
    if rows is None:
        raise ArtError("%s: no 'pixels' block" % name)
    return Art(size[0], size[1], rows)


def load_art(path):
    try:
        with open(path, "r", encoding="ascii") as f:
            text = f.read()
    except UnicodeDecodeError:
        raise ArtError("%s: art files are plain ASCII" % path)
    except OSError as e:
        raise ArtError("%s: %s" % (path, e.strerror))
    return parse_art(text, path)


def row_stride(width, bits):
    return ((width * bits + 31) // 32) * 4


def palette_for(art, bits, name):
    """Palette (list of 0xRRGGBB) and pixel-to-index map for the indexed depths."""
    if bits == 4:
        for colour in art.used_colours():
            if colour not in STANDARD_16:
                raise ArtError("%s: colour %06X is not in the standard 16-colour palette" % (name, colour))
        palette = list(STANDARD_16)
    else:
        palette = art.used_colours()
        if art.has_transparency() and 0x000000 not in palette:
            palette.append(0x000000)
        if len(palette) > 256:
            raise ArtError("%s: %d colours do not fit 8 bits" % (name, len(palette)))
        if not palette:
            palette = [0x000000]
    return palette


def pack_pixels(art, bits, palette):
    """Bottom-up XOR bitmap rows; transparent pixels are black."""
    stride = row_stride(art.width, bits)
    index = {c: i for i, c in enumerate(palette)} if palette else None
    out = bytearray()
    for row in reversed(art.rows):
        line = bytearray(stride)
        for x, p in enumerate(row):
            colour = 0x000000 if p is TRANSPARENT else p
            if bits == 24:
                line[x * 3] = colour & 0xFF
                line[x * 3 + 1] = (colour >> 8) & 0xFF
                line[x * 3 + 2] = (colour >> 16) & 0xFF
            elif bits == 8:
                line[x] = index[colour]
            else:
                v = index[colour]
                if x % 2 == 0:
                    line[x // 2] |= v << 4
                else:
                    line[x // 2] |= v
        out += line
    return bytes(out)


def pack_mask(art):
    stride = row_stride(art.width, 1)
    out = bytearray()
    for row in reversed(art.rows):
        line = bytearray(stride)
        for x, p in enumerate(row):
            if p is TRANSPARENT:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def pack_palette(palette):
    return b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0) for c in palette)


def info_header(width, height, bits, image_size, colours_used):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 0, 0, colours_used, 0)


def make_bmp(art, bits, name):
    if art.has_transparency():
        raise ArtError("%s: transparent colour is for icons only" % name)
    palette = palette_for(art, bits, name) if bits != 24 else []
    pixels = pack_pixels(art, bits, palette)
    colours_used = len(palette) if bits == 8 else 0
    header = info_header(art.width, art.height, bits, len(pixels), colours_used) + pack_palette(palette)
    offset = 14 + len(header)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return file_header + header + pixels


def make_icon_image(art, bits, name):
    palette = palette_for(art, bits, name) if bits != 24 else []
    pixels = pack_pixels(art, bits, palette)
    mask = pack_mask(art)
    colours_used = len(palette) if bits == 8 else 0
    # icon images state twice the height: XOR bitmap plus AND mask
    header = info_header(art.width, art.height * 2, bits, len(pixels) + len(mask), colours_used)
    return header + pack_palette(palette) + pixels + mask


def parse_icon_list(path):
    try:
        with open(path, "r", encoding="ascii") as f:
            lines = f.read().splitlines()
    except UnicodeDecodeError:
        raise ArtError("%s: icon lists are plain ASCII" % path)
    except OSError as e:
        raise ArtError("%s: %s" % (path, e.strerror))
    base = os.path.dirname(path)
    entries = []
    for n, raw in enumerate(lines):
        s = raw.strip()
        if not s or s.startswith("#"):
            continue
        words = s.split()
        if len(words) != 2 or words[1] not in ("4", "8", "24"):
            raise ArtError("%s:%d: expected '<art file> <4|8|24>'" % (path, n + 1))
        entries.append((os.path.join(base, words[0]), int(words[1])))
    if not entries:
        raise ArtError("%s: no images listed" % path)
    if len(entries) > 0xFFFF:
        raise ArtError("%s: too many images" % path)
    return entries


def make_ico(entries):
    images = []
    for art_path, bits in entries:
        art = load_art(art_path)
        images.append((art, bits, make_icon_image(art, bits, art_path)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for art, bits, data in images:
        colour_count = 16 if bits == 4 else 0
        out += struct.pack("<BBBBHHII", art.width & 0xFF, art.height & 0xFF, colour_count, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return bytes(out)


def write_file(path, data):
    tmp = path + ".tmp"
    try:
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except OSError as e:
        raise ArtError("%s: %s" % (path, e.strerror))


def main(argv):
    parser = argparse.ArgumentParser(description="Pixel art to .bmp and .ico")
    sub = parser.add_subparsers(dest="command", required=True)
    bmp = sub.add_parser("bmp", help="one art file to a bitmap")
    bmp.add_argument("--bits", type=int, choices=(4, 8, 24), required=True)
    bmp.add_argument("input")
    bmp.add_argument("output")
    ico = sub.add_parser("ico", help="an icon list to an icon file")
    ico.add_argument("input")
    ico.add_argument("output")
    args = parser.parse_args(argv)
    try:
        if args.command == "bmp":
            data = make_bmp(load_art(args.input), args.bits, args.input)
        else:
            data = make_ico(parse_icon_list(args.input))
        write_file(args.output, data)
    except ArtError as e:
        print("pixelart: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
