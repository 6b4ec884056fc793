"""LumerinConvert.exe --info under Wine, from a run folder with the stand-in beside it: the facts
of movies of every sound format and odd rates as JSON (parsed here, every field against what
mkmovie was told) and as an aligned table, a broken and a missing source among them, and the
program without binkw32.dll."""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from lumerin_e2e import Session  # noqa: E402
import convert_e2e as c  # noqa: E402

s = Session("convert_info")
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), s.run_dir)
subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)
P = "LumerinConvert: "


def run(*args, cwd=None):
    proc = subprocess.run(["wine", os.path.join(cwd or s.run_dir, "LumerinConvert.exe")] + list(args),
                          cwd=cwd or s.run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    text = lambda b: b.decode("utf-8", "replace").replace("\r\n", "\n")  # noqa: E731
    return proc.returncode, text(proc.stdout), text(proc.stderr)


# name, size, rate as given, frames, sound (rate, bits, channels) or None
movies = [
    ("ntsc.bik", (64, 48), (30000, 1001), 7, (22050, 16, 2)),
    ("eight.bik", (33, 7), (15, 1), 3, (11025, 8, 1)),
    ("silent.bik", (16, 16), (50, 4), 1, None),  # 25/2, given unreduced
    ("wide Ш.bik", (160, 8), (24, 1), 5, (44100, 16, 1)),
    ("stereo8.bik", (8, 8), (25, 1), 2, (8000, 8, 2)),
]
for name, (w, h), rate, frames, sound in movies:
    pictures = b"".join(c.frame_bytes(w, h, i) for i in range(frames))
    pcm = None
    if sound:
        samples = frames * sound[0] * rate[1] // rate[0]
        pcm = bytes((i * 3) & 0xFF for i in range(samples * sound[1] // 8 * sound[2]))
    c.write_movie(s, name, w, h, rate, pictures, sound, pcm)
with open(s.path("broken.bik"), "wb") as f:
    f.write(b"not a movie at all\n" * 10)
names = [m[0] for m in movies]

got, out, err = run("--info", "--json", *names[:2], "broken.bik", "missing.bik", *names[2:])
try:
    facts = json.loads(out)
except ValueError as e:
    facts = None
    s.check(False, "--json: the output is JSON", (e, out))
if facts is not None:
    s.check(isinstance(facts, list) and [f.get("source") for f in facts] == names[:2] + ["broken.bik", "missing.bik"]
            + names[2:], "--json: one array, an object a source in the order given", out)
    by_name = {f.get("source"): f for f in facts}
    for name, (w, h), rate, frames, sound in movies:
        f = by_name.get(name, {})
        from math import gcd
        g = gcd(*rate)
        want = {"source": name, "width": w, "height": h, "frame_rate": "%d/%d" % (rate[0] // g, rate[1] // g),
                "frame_rate_num": rate[0] // g, "frame_rate_den": rate[1] // g, "frames": frames,
                "sound": {"rate": sound[0], "bits": sound[1], "channels": sound[2]} if sound else None,
                "file_size": os.path.getsize(s.path(name))}
        close = (abs(f.get("fps", -1) - rate[0] / rate[1]) < 1e-6
                 and abs(f.get("duration", -1) - frames * rate[1] / rate[0]) < 1e-5)
        s.check({k: f.get(k) for k in want} == want and close and set(f) == set(want) | {"fps", "duration"},
                "--json %s: every field as mkmovie was told, numbers as numbers" % name, f)
    s.check(by_name.get("broken.bik") == {"source": "broken.bik", "error": "not a movie the Bink library can open"}
            and by_name.get("missing.bik") == {"source": "missing.bik", "error": "no such file"},
            "--json: a broken and a missing source as objects with an error", facts)
s.check(got == 1 and err == P + "broken.bik: not a movie the Bink library can open\n" + P +
        "missing.bik: no such file\n", "--json: exit 1, the errors on the error stream as for a conversion",
        (got, err))

# The table: a heading and a row a movie that opened, columns aligned (the Cyrillic letter is one).
got, out, err = run("--info", "*.bik")
rows = out.rstrip("\n").split("\n")
heading = rows[0] if rows else ""
starts = [heading.find(col) for col in ("SIZE", "RATE", "FRAMES/S")]
s.check(got == 1 and len(rows) == 6 and all(r.startswith(n + " ") for r, n in
                                            zip(rows[1:], sorted(names, key=str.lower)))
        and all(r[starts[0]:].split()[0] in ("64x48", "33x7", "16x16", "160x8", "8x8") for r in rows[1:])
        and all(r[starts[1]:].split()[0] in ("30000/1001", "15/1", "25/2", "24/1", "25/1") for r in rows[1:]),
        "--info: a table of the five movies in name order, columns aligned", out)
row = next((r for r in rows if r.startswith("ntsc.bik")), "")
s.check(" 29.970 " in row and "22050 Hz, 16 bit, stereo" in row and " 0.234 s " in row and " 7 " in row,
        "--info: the NTSC movie's row", row)
s.check(err == P + "broken.bik: not a movie the Bink library can open\n", "--info: the broken source's error", err)
s.check(not any(n.endswith((".avi", ".wav")) for n in os.listdir(s.run_dir)), "--info converts nothing",
        os.listdir(s.run_dir))

got, out, err = run("--info", "-d", "out", "-j", "2", "ntsc.bik")
s.check(got == 0 and err == P + "warning: --info converts nothing; -d, -j ignored\n" and not os.path.exists(
    s.path("out")), "--info with conversion options: a warning, nothing made", (got, err))
got, out, err = run("--json", "ntsc.bik")
s.check(got == 64 and err.startswith(P + "--json goes with --info\n"), "--json alone is a usage error", (got, err))

nolib = s.path("nolib")
os.mkdir(nolib)
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), nolib)
got, out, err = run("--info", "..\\ntsc.bik", cwd=nolib)
s.check(got == 1 and out == "" and err.startswith(P + "binkw32.dll was not found beside LumerinConvert.exe"),
        "--info without binkw32.dll fails as a conversion does", (got, out, err))
s.finish()
