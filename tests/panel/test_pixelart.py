"""pixelart.py checked against ImageMagick, an independent reader of BMP and ICO files."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOOL = os.path.join(ROOT, "tools", "pixelart.py")
BITMAPS = os.path.join(ROOT, "player", "res", "bitmaps")


def run_tool(*args):
    return subprocess.run([sys.executable, TOOL] + list(args), capture_output=True, text=True)


def identify(path, fmt):
    out = subprocess.run(["identify", "-format", fmt, path], capture_output=True, text=True, check=True)
    return out.stdout


def pixels(path):
    """Top-down rows of (r, g, b, a) as ImageMagick decodes them."""
    out = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    width, height = (int(v) for v in identify(path, "%w %h").split())
    assert len(out) == width * height * 4
    return [[tuple(out[(y * width + x) * 4:(y * width + x) * 4 + 4]) for x in range(width)] for y in range(height)]


def bmp_bits(path):
    with open(path, "rb") as f:
        data = f.read()
    return int.from_bytes(data[28:30], "little"), int.from_bytes(data[46:50], "little"), data


ART = """# three colours, a row with every one
size 5 3
colour . FFFFFF
colour # 000000
colour r FF0000
pixels
#.r.#
.....
rrrrr
"""
EXPECTED = [
    [(0, 0, 0), (255, 255, 255), (255, 0, 0), (255, 255, 255), (0, 0, 0)],
    [(255, 255, 255)] * 5,
    [(255, 0, 0)] * 5,
]


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def out(self, name):
        return os.path.join(self.dir.name, name)


class BitmapTest(Scratch):
    def test_each_depth_decodes_to_the_drawing(self):
        art = self.write("a.art", ART)
        for bits in (4, 8, 24):
            with self.subTest(bits=bits):
                bmp = self.out("a%d.bmp" % bits)
                result = run_tool("bmp", "--bits", str(bits), art, bmp)
                self.assertEqual(result.returncode, 0, result.stderr)
                stored_bits, colours_used, data = bmp_bits(bmp)
                self.assertEqual(stored_bits, bits)
                self.assertEqual(colours_used, 3 if bits == 8 else 0)
                self.assertEqual(int.from_bytes(data[2:6], "little"), len(data))
                self.assertEqual(identify(bmp, "%w %h"), "5 3")
                got = [[p[:3] for p in row] for row in pixels(bmp)]
                self.assertEqual(got, EXPECTED)

    def test_rejected_art(self):
        cases = {
            "colour outside the 16": ART.replace("FF0000", "FF0001"),
            "short row": ART.replace("rrrrr", "rrrr"),
            "long row": ART.replace("rrrrr", "rrrrrr"),
            "missing row": ART.replace("rrrrr\n", ""),
            "undefined character": ART.replace("#.r.#", "#.z.#"),
            "transparent in a bitmap": ART.replace("FFFFFF", "none"),
            "text after the rows": ART + "more\n",
            "no size": ART.replace("size 5 3\n", ""),
            "colour defined twice": ART.replace("colour r FF0000", "colour r FF0000\ncolour r 00FF00"),
            "bad colour value": ART.replace("FF0000", "red"),
        }
        for name, text in cases.items():
            with self.subTest(name):
                bmp = self.out("bad.bmp")
                result = run_tool("bmp", "--bits", "4", self.write("bad.art", text), bmp)
                self.assertEqual(result.returncode, 1)
                self.assertIn("pixelart:", result.stderr)
                self.assertFalse(os.path.exists(bmp), "no output on failure")

    def test_any_colour_at_8_and_24_bits(self):
        art = self.write("c.art", ART.replace("FF0000", "123456"))
        for bits in (8, 24):
            with self.subTest(bits=bits):
                bmp = self.out("c.bmp")
                self.assertEqual(run_tool("bmp", "--bits", str(bits), art, bmp).returncode, 0)
                self.assertEqual(pixels(bmp)[2][0][:3], (0x12, 0x34, 0x56))


class IconTest(Scratch):
    def test_images_depths_and_transparency(self):
        self.write("t.art", ART.replace("colour . FFFFFF", "colour . none"))
        big = "size 32 32\ncolour X 0000FF\npixels\n" + ("X" * 32 + "\n") * 32
        self.write("big.art", big)
        icon = self.write("t.icon", "# two sizes\nt.art 4\nt.art 8\nt.art 24\nbig.art 8\n")
        ico = self.out("t.ico")
        result = run_tool("ico", icon, ico)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(identify(ico, "%w %h\n").split("\n")[:4], ["5 3", "5 3", "5 3", "32 32"])
        with open(ico, "rb") as f:
            data = f.read()
        self.assertEqual(data[:6], bytes([0, 0, 1, 0, 4, 0]))
        entries = [data[6 + 16 * i:22 + 16 * i] for i in range(4)]
        self.assertEqual([int.from_bytes(e[6:8], "little") for e in entries], [4, 8, 24, 8])
        self.assertEqual([e[2] for e in entries], [16, 0, 0, 0])
        # Windows reads each image's header height as the colour bitmap and the mask together
        offsets = [int.from_bytes(e[12:16], "little") for e in entries]
        self.assertEqual([int.from_bytes(data[o + 8:o + 12], "little") for o in offsets], [6, 6, 6, 64])
        for index in range(3):
            with self.subTest(image=index):
                got = pixels("%s[%d]" % (ico, index))
                # transparent where the art says none, opaque and right elsewhere
                self.assertEqual(got[0][1][3], 0)
                self.assertEqual(got[1], [(0, 0, 0, 0)] * 5)
                self.assertEqual(got[0][0], (0, 0, 0, 255))
                self.assertEqual(got[2][3], (255, 0, 0, 255))
        self.assertEqual(pixels(ico + "[3]")[31][31], (0, 0, 255, 255))

    def test_rejected_lists(self):
        self.write("t.art", ART)
        cases = {"bad depth": "t.art 16\n", "missing art": "none.art 8\n", "empty": "# nothing\n",
                 "extra word": "t.art 8 9\n"}
        for name, text in cases.items():
            with self.subTest(name):
                result = run_tool("ico", self.write("bad.icon", text), self.out("bad.ico"))
                self.assertEqual(result.returncode, 1)
                self.assertFalse(os.path.exists(self.out("bad.ico")))


class PanelBitmapsTest(Scratch):
    """The panel's five button images: 30 x 14, black on white, drawn as their art says."""

    DEPTHS = {"play": 24, "stop": 4, "pause": 4, "open": 4, "convert": 4}

    def test_panel_bitmaps(self):
        for name, bits in self.DEPTHS.items():
            with self.subTest(name):
                art = os.path.join(BITMAPS, name + ".art")
                bmp = self.out(name + ".bmp")
                self.assertEqual(run_tool("bmp", "--bits", str(bits), art, bmp).returncode, 0)
                self.assertEqual(bmp_bits(bmp)[0], bits)
                self.assertEqual(identify(bmp, "%w %h"), "30 14")
                with open(art) as f:
                    rows = f.read().split("pixels\n", 1)[1].split()
                got = pixels(bmp)
                black = sum(row.count("X") for row in rows)
                self.assertGreater(black, 20, "something is drawn")
                for y, row in enumerate(rows):
                    for x, ch in enumerate(row):
                        want = (0, 0, 0, 255) if ch == "X" else (255, 255, 255, 255)
                        self.assertEqual(got[y][x], want, (x, y))

    def test_pictures(self):
        def grid(name):
            with open(os.path.join(BITMAPS, name + ".art")) as f:
                return [[ch == "X" for ch in row] for row in f.read().split("pixels\n", 1)[1].split()]

        def columns(g):
            return [x for x in range(30) if any(g[y][x] for y in range(14))]

        # play: a triangle pointing right, widest in the middle, symmetric top to bottom
        play = grid("play")
        widths = [sum(r) for r in play]
        self.assertEqual(widths, widths[::-1])
        self.assertEqual(max(widths), widths[7])
        self.assertTrue(all(r[columns(play)[0]] for r in play if any(r)), "flat left edge")
        # stop: a filled square
        stop = grid("stop")
        filled = [(x, y) for y in range(14) for x in range(30) if stop[y][x]]
        xs = {x for x, _ in filled}
        ys = {y for _, y in filled}
        self.assertEqual(len(xs), len(ys))
        self.assertEqual(len(filled), len(xs) * len(ys))
        # pause: two bars of equal width with a gap between them
        cols = columns(grid("pause"))
        runs = [[cols[0]]]
        for x in cols[1:]:
            if x == runs[-1][-1] + 1:
                runs[-1].append(x)
            else:
                runs.append([x])
        self.assertEqual(len(runs), 2)
        self.assertEqual(len(runs[0]), len(runs[1]))


if __name__ == "__main__":
    unittest.main()
