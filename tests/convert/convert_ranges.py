"""LumerinConvert.exe --frames and --time under Wine, from a run folder with the stand-in beside it:
a table of ranges (both forms, open ends, one frame) converted to PNG with the WAV, to AVI and to
TGA, every image against the full conversion's image of the same number and every sound against
the full conversion's WAV (the part before the range, the range and, for an open end, nothing
after); the facts file naming the range; -n against the range asked for; ranges outside the movie
and malformed ones."""

import os
import shutil
import subprocess
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from lumerin_e2e import Session  # noqa: E402
import convert_e2e as c  # noqa: E402

s = Session("convert_ranges")
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), s.run_dir)
subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)
P = "LumerinConvert: "


def run(*args):
    proc = subprocess.run(["wine", "LumerinConvert.exe"] + list(args), cwd=s.run_dir, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    text = lambda b: b.decode("utf-8", "replace").replace("\r\n", "\n")  # noqa: E731
    return proc.returncode, text(proc.stdout), text(proc.stderr)


def wav_data(path):
    with wave.open(path, "rb") as w:
        return w.readframes(w.getnframes())


def read(path):
    with open(path, "rb") as f:
        return f.read()


# NTSC's rate: a frame's share of 22050 Hz is 735.735 samples, so the frames' sounds differ in length.
W, H, FRAMES, RATE = 32, 24, 12, (30000, 1001)
pictures = b"".join(c.frame_bytes(W, H, i) for i in range(FRAMES))
samples = FRAMES * 22050 * RATE[1] // RATE[0]
pcm = b"".join(((i * 7 + ch * 0x4000) & 0xFFFF).to_bytes(2, "little") for i in range(samples) for ch in range(2))
c.write_movie(s, "clip.bik", W, H, RATE, pictures, (22050, 16, 2), pcm)
frame_bytes = W * H * 3
got, _, err = run("-f", "png", "-d", "full", "clip.bik")
s.check(got == 0, "the whole movie as PNG", err)
full_wav = wav_data(s.path("full/clip/clip.wav")) if got == 0 else b""
got, _, err = run("-f", "tga", "-d", "fulltga", "clip.bik")
s.check(got == 0, "the whole movie as TGA", err)
per_frame = len(full_wav) / FRAMES

# option, range, first frame, last frame (both included)
ranges = [
    ("--frames", "3-7", 3, 7),
    ("--frames", "9-", 9, 11),
    ("--frames", "-2", 0, 2),
    ("--frames", "5-5", 5, 5),
    # Frame i starts at i * 1001 / 30000 s: 0.1 s lies just past frame 2's start, 0.25 s before frame 8's.
    ("--time", "0.1-0.25", 3, 7),
    ("--time", "0:00.3-", 9, 11),
    ("--time", "-0.0334", 0, 1),
]
for n, (option, text, first, last) in enumerate(ranges):
    what = "%s %s" % (option, text)
    folder = "r%d" % n
    got, _, err = run(option, text, "-f", "png", "-d", folder, "clip.bik")
    count = last - first + 1
    s.check(got == 0 and err.startswith("clip.bik -> %s\\clip: %d frame" % (folder, count)),
            what + ": converted, %d frames" % count, (got, err))
    names = sorted(os.listdir(s.path(folder + "/clip")))
    want = ["clip.txt", "clip.wav"] + ["clip_%04d.png" % i for i in range(first, last + 1)]
    s.check(names == sorted(want), what + ": the images keep the movie's frame numbers", names)
    s.check(all(read(s.path("%s/clip/clip_%04d.png" % (folder, i))) == read(s.path("full/clip/clip_%04d.png" % i))
                for i in range(first, last + 1) if os.path.exists(s.path("%s/clip/clip_%04d.png" % (folder, i)))),
            what + ": every image equals the full conversion's", folder)
    facts = read(s.path(folder + "/clip/clip.txt")).decode()
    s.check("\r\nframes=%d\r\nmovie_frames=12\r\nfirst_frame=%d\r\nlast_frame=%d\r\n" % (count, first, last) in facts,
            what + ": the facts file names the range", facts)
    # The sound: the part before the range (a conversion of frames 0 to first - 1) ends where it starts.
    part = wav_data(s.path(folder + "/clip/clip.wav"))
    before = b""
    if first > 0:
        got, _, err = run("--frames", "0-%d" % (first - 1), "-f", "wav", "-o", "before.wav", "-y", "clip.bik")
        before = wav_data(s.path("before.wav")) if got == 0 else b"?"
    s.check(full_wav[len(before):len(before) + len(part)] == part and abs(len(part) - count * per_frame) <= 4
            and (last < FRAMES - 1 or len(before) + len(part) == len(full_wav)),
            what + ": the sound is exactly that of the frames kept (%d bytes after %d)" % (len(part), len(before)),
            (len(part), len(before), len(full_wav)))
    if n in (0, 4):
        got, _, err = run(option, text, "-o", "%s.avi" % folder, "clip.bik")
        s.check(got == 0 and c.decoded_frames(s.path("%s.avi" % folder)) == pictures[first * frame_bytes:
                (last + 1) * frame_bytes] and c.extracted_pcm(s.path("%s.avi" % folder)) == part,
                what + ": the AVI holds those frames and their sound", (got, err))
    if n == 1:
        got, _, err = run(option, text, "-f", "tga", "-d", "tga", "clip.bik")
        s.check(got == 0 and all(read(s.path("tga/clip/clip_%04d.tga" % i)) == read(s.path("fulltga/clip/clip_%04d.tga"
                                 % i)) for i in range(first, last + 1)), what + ": as TGA too", (got, err))

# -n against the range asked for: the same range is kept, another is converted again.
for args, line in [
    (["--frames", "3-7"], "clip.bik: skipped, r0\\clip already holds its 5 frames"),
    (["--frames", "3-6"], "clip.bik -> r0\\clip: 4 frames"),
    ([], "clip.bik -> r0\\clip: 12 frames"),
    ([], "clip.bik: skipped, r0\\clip already holds its 12 frames"),
    (["--frames", "0-11"], "clip.bik: skipped, r0\\clip already holds its 12 frames"),
    (["--frames", "3-7"], "clip.bik -> r0\\clip: 5 frames"),
]:
    got, _, err = run("-n", *args, "-f", "png", "-d", "r0", "clip.bik")
    s.check(got == 0 and err.startswith(line), "-n %s: %s" % (" ".join(args), line), (got, err))
s.check(sorted(os.listdir(s.path("r0/clip"))) == sorted(["clip.txt", "clip.wav"] + ["clip_%04d.png" % i
                                                                                   for i in range(3, 8)]),
        "-n: a part converted over the whole movie leaves no image outside it", os.listdir(s.path("r0/clip")))
got, _, err = run("-n", "--frames", "3-7", "-o", "r0.avi", "clip.bik")
s.check(got == 0 and err.startswith("clip.bik: skipped, r0.avi already holds its 5 frames"),
        "-n: an AVI of the range is kept", (got, err))

for args, code, line in [
    (["--frames", "12-"], 1, P + "clip.bik: --frames 12-: outside the movie, which has 12 frames (0-11)"),
    (["--frames", "0-12"], 1, P + "clip.bik: --frames 0-12: outside the movie, which has 12 frames (0-11)"),
    (["--time", "0.5-"], 1, P + "clip.bik: --time 0.5-: outside the movie; the movie has 12 frames, 0.401 s"),
    (["--time", "0.39-0.4"], 1, P + "clip.bik: --time 0.39-0.4: no frame starts in that time; the movie has"),
    (["--frames", "5-3"], 64, P + "--frames 5-3: the last frame comes before the first"),
    (["--frames", "x"], 64, P + "--frames x: not a range of frame numbers"),
    (["--time", "1:7-"], 64, P + "--time 1:7-: not a range of times"),
    (["--time", "2-1"], 64, P + "--time 2-1: the end is not after the start"),
]:
    got, _, err = run(*args, "-f", "png", "-d", "bad", "clip.bik")
    s.check(got == code and err.startswith(line) and not os.path.exists(s.path("bad/clip/clip.txt")),
            "%s: exit %d, %s" % (" ".join(args), code, line), (got, err))
s.finish()
