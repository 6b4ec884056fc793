"""LumerinConvert.exe under Wine, from a run folder with the stand-in beside it: a table of command
lines with their exit codes and messages, a batch of three movies of different sizes and sound
formats checked frame for frame and sample for sample with ffmpeg, Ctrl+C in the middle of a long
movie (a console control event sent by ctrl_event.exe) and -n resuming that batch with its progress
file read, the compressor list, the program without binkw32.dll, names outside the ANSI code page
under a Western and a Cyrillic code page, and the output on a console (a pseudo-terminal, which
Wine 8 turns into a console of its own) against a pipe."""

import os
import pty
import re
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from lumerin_e2e import utf8_locales  # noqa: E402
import convert_e2e as c  # noqa: E402

s = c.console_session("convert_cli")


def text(b):
    """What the program wrote to a pipe: UTF-8 with CR LF line ends."""
    return b.decode("utf-8", "replace").replace("\r\n", "\n")


def run(*args, timeout=120, env=None, cwd=None):
    """(exit code, stdout, stderr) of LumerinConvert started from the run folder (or cwd)."""
    proc = subprocess.run(["wine", os.path.join(cwd or s.run_dir, "LumerinConvert.exe")] + list(args),
                          cwd=cwd or s.run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                          env=env)
    return proc.returncode, text(proc.stdout), text(proc.stderr)


def fast_frames(width, height, index):
    """bgr24 bytes in which every frame, row and channel differ; cheap for long movies."""
    ramp = bytes(range(256)) * (width * 3 // 256 + 2)
    return b"".join(ramp[(index * 7 + y * 3) % 256:][:width * 3] for y in range(height))


def pcm(samples, bits, channels):
    if bits == 8:
        return bytes((i * 5 + ch * 64) & 0xFF for i in range(samples) for ch in range(channels))
    out = bytearray()
    for i in range(samples):
        for ch in range(channels):
            out += ((i * 7 + ch * 0x4000) & 0xFFFF).to_bytes(2, "little")
    return bytes(out)


def movie(name, width, height, frames, rate, sound=None, picture=c.frame_bytes):
    """NAME in the run folder; sound is (rate, bits, channels) with exactly frames / fps seconds.
    Returns (path, pictures, pcm bytes or None, sound)."""
    pictures = b"".join(picture(width, height, i) for i in range(frames))
    audio = pcm(frames * sound[0] * rate[1] // rate[0], sound[1], sound[2]) if sound else None
    path = c.write_movie(s, name, width, height, rate, pictures, sound, audio)
    return path, pictures, audio, sound


def check_avi(avi, source, what, frames=None):
    """The AVI holds the source's first `frames` frames (all by default) and their sound."""
    path, pictures, audio, sound = source
    frame_size = len(pictures) // max(1, source_frames[path])
    frames = source_frames[path] if frames is None else frames
    streams = c.ffprobe(avi) or []
    kinds = sorted(st["codec_type"] for st in streams)
    s.check(kinds == (["audio", "video"] if sound else ["video"]), what + ": streams", kinds)
    decoded = c.decoded_frames(avi)
    s.check(decoded == pictures[:frames * frame_size], what + ": frames equal the source's, byte for byte",
            "%d bytes, want %d" % (len(decoded), frames * frame_size))
    if sound:
        share = len(audio) // source_frames[path]
        got = c.extracted_pcm(avi, sound[1])
        s.check(got == audio[:frames * share], what + ": sound equals the source's, sample for sample",
                "%d bytes, want %d" % (len(got), frames * share))


source_frames = {}


def listing(folder):
    """The names in a folder of the run, sorted; None when the folder is missing."""
    path = s.path(folder)
    return sorted(os.listdir(path)) if os.path.isdir(path) else None


def make(name, width, height, frames, rate, sound=None, picture=c.frame_bytes):
    m = movie(name, width, height, frames, rate, sound, picture)
    source_frames[m[0]] = frames
    return m


# ---- command lines -------------------------------------------------------------------------------
good = make("good.bik", 64, 48, 10, (10, 1))
with open(s.path("notmovie.bik"), "wb") as f:
    f.write(b"This is a text file, not a movie.\n" * 20)
for name in ("exists.avi", "damaged.avi"):
    with open(s.path(name), "wb") as f:
        f.write(b"keep me")
os.mkdir(s.path("sub"))
shutil.copy(good[0], s.path("sub/good.bik"))
P = "LumerinConvert: "
# /proc takes no new files, even from root (for whom permission bits do not count).
READ_ONLY = "Z:\\proc"
cases = [
    # arguments, exit code, a line that must be in the output, where (err/out)
    ([], 64, "Usage: LumerinConvert [options] SOURCE.bik...", "err"),
    (["-h"], 0, "Usage: LumerinConvert [options] SOURCE.bik...", "out"),
    (["--help"], 0, "  -y           overwrite existing targets (without it an existing target is refused)", "out"),
    (["--version"], 0, "LumerinConvert 0.3.2.2", "out"),
    (["/?"], 0, "Usage: LumerinConvert [options] SOURCE.bik...", "out"),
    (["--help"], 0, "  -n           skip sources whose target already holds the whole movie; a shorter or", "out"),
    (["--help"], 0, "Text goes to a console as Unicode and to a pipe or a file as UTF-8. Sizes are in binary", "out"),
    (["-o", "a.avi", "-o", "b.avi", "good.bik"], 64, P + "option -o is given more than once", "err"),
    (["-n", "-y", "good.bik"], 64, P + "-y and -n cannot be used together: ", "err"),
    (["--codecs", "good.bik"], 0,
     P + "warning: --codecs only lists the compressors; the sources given are not converted", "err"),
    (["-q", "50", "-k", "5", "-o", "q.avi", "good.bik"], 0,
     P + "warning: -q and -k have no effect on full frames; ignored", "err"),
    (["-c", "dib", "-o", "dib.avi", "good.bik"], 0, "good.bik -> dib.avi: 10 frames, ", "err"),
    (["--progress", "-", "-o", "progress.avi", "good.bik"], 0, "progress=end", "out"),
    # Named twice, through a wildcard and through another spelling: converted once.
    (["-d", "twice", "good.bik", "g*.bik", ".\\GOOD.BIK"], 0, "good.bik -> twice\\good.avi: 10 frames, ", "err"),
    # -n converts a damaged target again; then it is complete and kept.
    (["-n", "-o", "damaged.avi", "good.bik"], 0, "good.bik -> damaged.avi: 10 frames, ", "err"),
    (["-n", "-o", "damaged.avi", "good.bik"], 0, "good.bik: skipped, damaged.avi already holds its 10 frames", "err"),
    (["-x", "good.bik"], 64, P + "unknown option -x", "err"),
    (["good.bik", "-o"], 64, P + "option -o needs a value", "err"),
    (["good.bik", "-d"], 64, P + "option -d needs a value", "err"),
    (["good.bik", "-c"], 64, P + "option -c needs a value", "err"),
    (["good.bik", "-q"], 64, P + "option -q needs a value", "err"),
    (["good.bik", "-k"], 64, P + "option -k needs a value", "err"),
    (["-y", "--quiet"], 64, P + "no source movie given", "err"),
    (["-o", "x.avi", "good.bik", "sub\\good.bik"], 64,
     P + "-o names the target of a single source; use -d FOLDER for several", "err"),
    (["-o", "x.avi", "-d", "out", "good.bik"], 64, P + "-o and -d cannot be used together", "err"),
    (["-q", "101", "good.bik"], 64, P + "-q 101: the quality is a number from 0 to 100", "err"),
    (["-k", "0", "good.bik"], 64, P + "-k 0: the key-frame distance is a number from 1 to 1000000", "err"),
    (["-c", "toolong", "good.bik"], 64, P + "-c toolong: not a four-character code", "err"),
    (["-c", "xvid", "good.bik"], 64, P + "-c xvid: no such video compressor is installed (--codecs lists them)", "err"),
    (["missing.bik"], 1, P + "missing.bik: no such file", "err"),
    (["sub"], 1, P + "sub: a folder, not a movie", "err"),
    (["notmovie.bik"], 1, P + "notmovie.bik: not a movie the Bink library can open", "err"),
    (["-o", "exists.avi", "good.bik"], 2,
     P + "exists.avi: exists; -y overwrites it, -n keeps it when it holds the whole movie", "err"),
    (["-y", "-o", "good.bik", "good.bik"], 2,
     P + "good.bik: the target would be the source itself; name another with -o or -d", "err"),
    # The cause as the system gives it, and no guess of ours.
    (["-o", READ_ONLY + "\\lq.avi", "good.bik"], 2, P + READ_ONLY + "\\lq.avi: cannot be created: ", "err"),
    (["-d", READ_ONLY + "\\lq", "good.bik"], 2, P + READ_ONLY + "\\lq: cannot make the folder: ", "err"),
    # Wine's compressors take no 24-bit frames: asked first, named as refusing them, nothing left behind.
    (["-c", "cvid", "-o", "cvid.avi", "good.bik"], 2,
     P + "cvid.avi: the compressor cvid refuses the movie's 24-bit frames of 64x48 (--codecs marks those that "
     "take them); nothing was written", "err"),
    (["-d", "dup", "good.bik", "sub\\good.bik"], 2,
     P + "dup\\good.avi: already the target of good.bik in this batch; not overwritten", "err"),
    (["-d", "mixed", "good.bik", "missing.bik", "notmovie.bik"], 1,
     P + "1 of 3 movies converted, 2 failed", "err"),
    (["-y", "-o", "exists.avi", "good.bik"], 0, "good.bik -> exists.avi: 10 frames, ", "err"),
    (["-d", "made\\deeper", "--quiet", "good.bik"], 0, None, "err"),
    (["-d", "glob", "g*.bik"], 0, "good.bik -> glob\\good.avi: 10 frames, ", "err"),
    (["-d", "glob", "nothing*.bik"], 1, P + "nothing*.bik: no file matches", "err"),
]
results = {}
for args, code, line, where in cases:
    got, out, err = run(*args)
    results[tuple(args)] = (got, out, err)
    shown = out if where == "out" else err
    found = line is None or any(l.startswith(line) for l in shown.split("\n"))
    s.check(got == code and found, "LumerinConvert %s: exit %d, %r" % (" ".join(args), code, line),
            "exit %d, stdout %r, stderr %r" % (got, out[-300:], err[-300:]))

s.check(not os.path.exists(s.path("notmovie.avi")) and not os.path.exists(s.path("cvid.avi"))
        and not os.path.exists(s.path("good.avi")), "failed or refused conversions leave no file behind",
        sorted(n for n in os.listdir(s.run_dir) if n.endswith(".avi")))
check_avi(s.path("exists.avi"), good, "-y over an existing target")
check_avi(s.path("damaged.avi"), good, "-n over a damaged target")
check_avi(s.path("dib.avi"), good, "-c dib")
s.check(listing("twice") == ["good.avi"] and results[("-d", "twice", "good.bik", "g*.bik", ".\\GOOD.BIK")][2].count(
    " -> ") == 1, "a source named three ways is converted once", results[("-d", "twice", "good.bik", "g*.bik",
                                                                      ".\\GOOD.BIK")][2])
progress_out = results[("--progress", "-", "-o", "progress.avi", "good.bik")][1]
s.check(re.search(r"source=good\.bik\nframe=10\ntotal_frames=10\npercent=100\nfps=\d+\.\d\nout_bytes=%d\n"
                  r"progress=end\n$" % os.path.getsize(s.path("progress.avi")), progress_out),
        "--progress -: the last block on the output holds the whole movie, the file's size and progress=end",
        progress_out[-300:])
check_avi(s.path("made/deeper/good.avi"), good, "-d makes the missing folders")
check_avi(s.path("mixed/good.avi"), good, "a batch goes on after a failure")
mixed = listing("mixed")
s.check(mixed == ["good.avi"], "the failed sources of a batch leave nothing", mixed)
got, out, err = run("--quiet", "-y", "-d", "made\\deeper", "good.bik")
s.check(got == 0 and out == "" and err == "", "--quiet prints nothing on success", (got, out, err))

# ---- the source under other names ----------------------------------------------------------------
# Refused by the file's identity, whatever the spelling, and with -y: the movie stays as it was.
os.symlink(s.path("good.bik"), s.path("symlink.bik"))
os.link(s.path("good.bik"), s.path("hardlink.bik"))
# The run folder as a second drive.
drive = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "y:")
if os.path.lexists(drive):
    os.remove(drive)
os.symlink(s.run_dir, drive)
original = open(s.path("good.bik"), "rb").read()
for target in ["symlink.bik", "hardlink.bik", "\\\\?\\" + s.winpath(s.path("good.bik")), "Y:\\good.bik"]:
    got, out, err = run("-y", "-o", target, "good.bik")
    # (After the warning that the name is not .avi's, where it is not.)
    s.check(got == 2 and err.split("\n")[-2] == P + target + ": the target would be the source itself; name "
            "another with -o or -d", "-y -o %s good.bik: refused as the source itself" % target, (got, err))
s.check(open(s.path("good.bik"), "rb").read() == original and os.path.islink(s.path("symlink.bik")),
        "the source is as it was after every refusal")

# A name other than .avi: one warning, and an AVI file all the same.
got, out, err = run("-o", "sound.wav", "good.bik")
s.check(got == 0 and err.split("\n")[0] == P + "sound.wav: not an .avi name; the file is written as AVI all the same",
        "-o sound.wav: a warning, exit 0", (got, err))
s.check(c.avi_layout(s.path("sound.wav"))["video"] == 10, "-o sound.wav: an AVI file of every frame",
        c.avi_layout(s.path("sound.wav")))

# A movie that cannot be read past a frame (the stand-in told so): exit 1, the frames before it kept.
os.environ["LQ_BINK_FAIL_FRAME"] = "4"
got, out, err = run("-o", "unread.avi", "good.bik")
del os.environ["LQ_BINK_FAIL_FRAME"]
s.check(got == 1 and err == P + "good.bik: reading the movie failed at frame 4 of 10; the 3 frames that reached "
        "the file are kept\n", "a frame that cannot be decoded: exit 1 and the frames kept", (got, err))
check_avi(s.path("unread.avi"), good, "a frame that cannot be decoded", frames=3)

# -y over a file in a folder that takes no writes: the system's cause, and the file as it was.
ro = s.path("readonly")
os.mkdir(ro)
with open(os.path.join(ro, "old.avi"), "wb") as f:
    f.write(b"keep me")
if subprocess.run(["mount", "--bind", ro, ro], stderr=subprocess.DEVNULL).returncode == 0:
    try:
        subprocess.run(["mount", "-o", "remount,ro,bind", ro], check=True)
        got, out, err = run("-y", "-o", "readonly\\old.avi", "good.bik")
        said = re.match(re.escape(P + "readonly\\old.avi: cannot be created: ") + r"(.+)\n$", err)
        s.check(got == 2 and said and "compressor" not in err and "removed" not in err,
                "-y into a read-only folder: exit 2 and the system's cause", (got, err))
        s.check(open(os.path.join(ro, "old.avi"), "rb").read() == b"keep me", "-y into a read-only folder: the old file stays")
    finally:
        subprocess.run(["umount", ro])
else:
    s.skip_part("-y into a read-only folder", "a bind mount cannot be made here")

# ---- a batch of three: sizes, sound formats, frame rates -----------------------------------------
batch = [
    make("small8.bik", 64, 48, 15, (15, 1), (11025, 8, 1)),
    make("odd.bik", 321, 240, 12, (30000, 1001)),
    make("stereo16.bik", 160, 120, 25, (25, 1), (22050, 16, 2)),
]
got, out, err = run("-d", "batch", "small8.bik", "odd.bik", "stereo16.bik")
# A movie that takes over a second under load also gets progress lines, once a second.
PROGRESS_LINE = re.compile(r"^\S+\.bik: +\d+% \d+/\d+ frames \d+ frames/s$")
lines = [l for l in err.split("\n") if l and not PROGRESS_LINE.match(l)]
s.check(got == 0, "batch of three: exit 0", (got, err))
s.check(len(lines) == 4 and lines[0].startswith("small8.bik -> batch\\small8.avi: 15 frames, ")
        and lines[1].startswith("odd.bik -> batch\\odd.avi: 12 frames, ")
        and lines[2].startswith("stereo16.bik -> batch\\stereo16.avi: 25 frames, ")
        and lines[3] == P + "3 of 3 movies converted" and "\r" not in err,
        "batch of three: one line a source and the summary, nothing in place on a pipe", lines)
for m in batch:
    name = os.path.basename(m[0])[:-4]
    check_avi(s.path("batch/%s.avi" % name), m, "batch: " + name)

# ---- Ctrl+C ---------------------------------------------------------------------------------------
# Long enough that the conversion cannot end while the event is on its way (about 1.5 s of work on
# an idle machine after the event is sent at about 40 frames).
long_movie = make("long.bik", 320, 240, 2500, (25, 1), (22050, 16, 2), picture=fast_frames)
frame_bytes = 320 * 240 * 3


def interrupted(args, target, what):
    cmd = "LumerinConvert.exe " + " ".join(args)
    # The conversion writes its temporary file until it ends.
    proc = subprocess.run(["wine", "ctrl_event.exe", s.winpath(c.temporary(target)), str(40 * frame_bytes), "60000", cmd],
                          cwd=s.run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
    err = text(proc.stderr)
    s.check("ctrl_event: sent Ctrl+C" in err, what + ": the event was sent once the target passed 40 frames", err)
    s.check(proc.returncode == 3, what + ": exit 3", (proc.returncode, err))
    return err


before = set(os.listdir(s.run_dir))
err = interrupted(["-o", "stopped.avi", "long.bik"], s.path("stopped.avi"), "Ctrl+C")
said = re.search(r"^LumerinConvert: long\.bik: stopped by Ctrl\+C after frame (\d+) of 2500; stopped\.avi holds "
                 r"the frames converted so far \(\d+\.\d MiB\)$", err, re.M)
done = int(said.group(1)) if said else 0
s.check(said and 40 <= done < 2500, "Ctrl+C: says where it stopped, after the frames the event waited for", err)
if done:
    check_avi(s.path("stopped.avi"), long_movie, "Ctrl+C after frame %d" % done, frames=done)
new = set(os.listdir(s.run_dir)) - before
s.check(new == {"stopped.avi"}, "Ctrl+C: nothing but the AVI is left", new)
if os.path.exists(s.path("stopped.avi")):
    os.remove(s.path("stopped.avi"))

err = interrupted(["-d", "stopbatch", "good.bik", "long.bik", "small8.bik"], s.path("stopbatch/long.avi"),
                  "Ctrl+C in a batch")
s.check((P + "1 of 3 movies converted, 1 stopped, 1 not started") in err.split("\n"),
        "Ctrl+C in a batch: the next source is not started, and the summary says so", err)
stopbatch = listing("stopbatch")
s.check(stopbatch == ["good.avi", "long.avi"], "Ctrl+C in a batch: the converted AVI and the stopped one", stopbatch)

# ---- -n: the same batch again converts only what is missing ----------------------------------------
started = time.monotonic()
got, out, err = run("-n", "--progress", "progress.txt", "-d", "stopbatch", "good.bik", "long.bik", "small8.bik",
                    timeout=240)
seconds = time.monotonic() - started
lines = err.split("\n")
s.check(got == 0 and "good.bik: skipped, stopbatch\\good.avi already holds its 10 frames" in lines
        and any(l.startswith("long.bik -> stopbatch\\long.avi: 2500 frames, ") for l in lines)
        and any(l.startswith("small8.bik -> stopbatch\\small8.avi: 15 frames, ") for l in lines)
        and P + "2 of 3 movies converted, 1 skipped" in lines,
        "-n after Ctrl+C: the complete target is skipped, the stopped and the missing ones converted, exit 0",
        (got, err[-1000:]))
check_avi(s.path("stopbatch/long.avi"), long_movie, "-n: the stopped movie converted again, whole")
check_avi(s.path("stopbatch/small8.avi"), batch[0], "-n: the movie not started before")
# To a pipe, a line at most once a second while a movie converts.
# A line is owed only when long.bik itself took long enough: the run's time also holds Wine's
# start and the other movies.
progress_lines = [l for l in lines if re.match(r"^long\.bik: +\d+% \d+/2500 frames \d+ frames/s$", l)]
long_done = [m for m in (re.match(r"^long\.bik -> .*, ([\d.]+) s, \d+ frames/s$", l) for l in lines) if m]
long_seconds = float(long_done[0].group(1)) if long_done else 0.0
s.check(long_done and len(progress_lines) <= seconds + 1 and (long_seconds < 2.5 or progress_lines),
        "-n: progress lines to the pipe, at most one a second (long.bik %.1f s, the run %.1f s)"
        % (long_seconds, seconds), (progress_lines, long_done[:1]))


def progress_blocks(path):
    """The progress file as a list of dicts, one a block (each ends with its progress= line)."""
    blocks, block = [], {}
    with open(path, "rb") as f:
        for line in f.read().decode("utf-8").replace("\r\n", "\n").split("\n"):
            if not line:
                continue
            key, _, value = line.partition("=")
            block[key] = value
            if key == "progress":
                blocks.append(block)
                block = {}
    return blocks, block


blocks, rest = progress_blocks(s.path("progress.txt"))
KEYS = {"source", "frame", "total_frames", "percent", "fps", "out_bytes", "progress"}
s.check(blocks and not rest and all(set(b) == KEYS for b in blocks)
        and [b["progress"] for b in blocks] == ["continue"] * (len(blocks) - 1) + ["end"],
        "--progress: blocks of the seven keys, progress=continue and one progress=end at the end",
        (blocks[-3:], rest))
for name, total in (("long.bik", 2500), ("small8.bik", 15)):
    own = [b for b in blocks if b["source"] == name]
    frames = [int(b["frame"]) for b in own]
    s.check(own and frames[0] == 0 and all(int(b["total_frames"]) == total for b in own)
            and frames == sorted(frames) and frames[-1] == total and own[-1]["percent"] == "100"
            and int(own[-1]["out_bytes"]) == os.path.getsize(s.path("stopbatch/" + name[:-4] + ".avi")),
            "--progress: %s starts at 0 of its own %d frames and ends with all of them and the file's size"
            % (name, total), own[:2] + own[-2:])
s.check(not any(b["source"] == "good.bik" for b in blocks), "--progress: nothing for the skipped source",
        [b for b in blocks if b["source"] == "good.bik"][:1])
shutil.rmtree(s.path("stopbatch"), ignore_errors=True)

# ---- a second writer of one target, and a conversion killed in the middle ------------------------
# The first conversion is held still (SIGSTOP) in the middle, its file open: a second one into the
# same target is refused and touches nothing. Killed then, it leaves the previous target untouched,
# and the temporary file it left is replaced by the next run.
import signal  # noqa: E402
with open(s.path("killed.avi"), "wb") as f:
    f.write(b"keep me")
proc = subprocess.Popen(["wine", "LumerinConvert.exe", "-y", "-o", "killed.avi", "long.bik"], cwd=s.run_dir,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
part = c.temporary(s.path("killed.avi"))
grown = s.wait_until(lambda: os.path.exists(part) and os.path.getsize(part) > 40 * frame_bytes, 60, interval=0.01)
proc.send_signal(signal.SIGSTOP)
s.check(grown and proc.poll() is None, "the first conversion is held in the middle, past 40 frames",
        os.path.getsize(part) if os.path.exists(part) else "no " + part)


def size_when_still():
    """The file's size once a write under way when the signal came has landed."""
    sizes = []
    def still():
        sizes.append(os.path.getsize(part) if os.path.exists(part) else -1)
        return len(sizes) >= 3 and sizes[-1] == sizes[-2] == sizes[-3]
    s.wait_until(still, 10, interval=0.1)
    return sizes[-1]


held = size_when_still()
got, out, err = run("-y", "-o", "killed.avi", "good.bik")
s.check(got == 2 and err == P + "killed.avi: another conversion is writing it; not touched\n",
        "a second writer of the same target: exit 2 and why", (got, err))
s.check(os.path.exists(part) and os.path.getsize(part) == held, "the second writer leaves the first one's file alone")
proc.kill()
proc.wait()
s.check(open(s.path("killed.avi"), "rb").read() == b"keep me", "kill: the previous target is untouched")
got, out, err = run("-y", "-o", "killed.avi", "long.bik")
s.check(got == 0 and not os.path.exists(part), "kill: the next run converts and leaves no temporary file",
        (got, err, os.path.exists(part)))
layout = c.avi_layout(s.path("killed.avi"))
s.check(layout["whole"] and layout["video"] == 2500, "kill: the next run's file is whole", layout)
os.remove(s.path("killed.avi"))

# ---- progress of a slow movie to a pipe and to the progress file -----------------------------------
# The stand-in takes 100 ms a frame: about 3 s for the movie, however fast the machine.
slow = make("slow.bik", 64, 48, 30, (10, 1))
started = time.monotonic()
got, out, err = run("--progress", "slow.txt", "-o", "slow.avi", "slow.bik",
                    env=dict(os.environ, LQ_BINK_DECODE_MS="100"))
seconds = time.monotonic() - started
progress_lines = [l for l in err.split("\n") if l.startswith("slow.bik: ")]
counts = [re.match(r"^slow\.bik: +(\d+)% (\d+)/30 frames \d+ frames/s$", l) for l in progress_lines]
s.check(got == 0 and 2 <= len(progress_lines) <= seconds + 1 and all(counts)
        and [int(m.group(2)) for m in counts] == sorted(int(m.group(2)) for m in counts),
        "a slow movie: progress lines to the pipe, at least two and at most one a second (%.1f s)" % seconds,
        (got, err))
blocks, rest = progress_blocks(s.path("slow.txt"))
frames = [int(b["frame"]) for b in blocks]
s.check(3 <= len(blocks) <= seconds + 3 and not rest and frames[0] == 0 and frames[-1] == 30
        and frames == sorted(frames) and blocks[-1]["progress"] == "end",
        "a slow movie: progress blocks from frame 0 to 30, about one a second (%.1f s)" % seconds, blocks)
check_avi(s.path("slow.avi"), slow, "a slow movie")

# ---- without binkw32.dll ------------------------------------------------------------------------
nolib = s.path("nolib")
os.mkdir(nolib)
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), nolib)
for args, code, line, where in [
    (["--help"], 0, "Usage: LumerinConvert [options] SOURCE.bik...", "out"),
    (["/?"], 0, "Usage: LumerinConvert [options] SOURCE.bik...", "out"),
    (["--version"], 0, "LumerinConvert 0.3.2.2", "out"),
    (["--codecs"], 0, "DIB    full             Full Frames (Uncompressed), the default", "out"),
    (["-x"], 64, P + "unknown option -x", "err"),
    # The program's folder, under whichever drive letter Wine names it; a -j batch looks for the
    # library without loading it, and says the same.
] + [(args, 1,
      re.compile(re.escape(P + "binkw32.dll was not found beside LumerinConvert.exe (") + r"[A-Z]:\\(.*\\)?nolib" +
                 re.escape("), in the system folders, the current folder or the folders of PATH; it comes with the "
                           "game: copy it from the game's folder beside LumerinConvert.exe") + "$"), "err")
     for args in (["-d", "out", "..\\good.bik"], ["-j", "2", "-d", "out", "..\\good.bik", "..\\slow.bik"])]:
    got, out, err = run(*args, cwd=nolib)
    shown = out if where == "out" else err
    found = any(line.match(l) for l in shown.split("\n")) if hasattr(line, "match") else line in shown.split("\n")
    s.check(got == code and found,
            "without binkw32.dll: LumerinConvert %s: exit %d, %r" % (" ".join(args), code, line), (got, out, err))
s.check(sorted(os.listdir(nolib)) == ["LumerinConvert.exe"], "without binkw32.dll: nothing is made",
        os.listdir(nolib))
# A DLL of that name that is not the Bink library (the probe's hook library).
wronglib = s.path("wronglib")
os.mkdir(wronglib)
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), wronglib)
shutil.copy(os.path.join(s.args.tools or s.args.bin, "probehook.dll"), os.path.join(wronglib, "binkw32.dll"))
lacks = re.compile(re.escape(P) + r"[A-Z]:\\(.*\\)?wronglib\\binkw32\.dll" +
                   re.escape(" is not a Bink library LumerinConvert can use: it lacks _BinkOpen@8, _BinkClose@4,"))
for args in (["-d", "out", "..\\good.bik"], ["-j", "2", "-d", "out", "..\\good.bik", "..\\slow.bik"]):
    got, out, err = run(*args, cwd=wronglib)
    s.check(got == 1 and any(lacks.match(l) for l in err.split("\n")),
            "a binkw32.dll that is not the library: LumerinConvert %s: exit 1, the entry points it lacks"
            % " ".join(args), (got, out, err))
s.check(sorted(os.listdir(wronglib)) == ["LumerinConvert.exe", "binkw32.dll"],
        "a binkw32.dll that is not the library: nothing is made", os.listdir(wronglib))

# ---- names outside the ANSI code page ------------------------------------------------------------
# "café ü" has a form in Windows-1252 and none in 1251, "Вступление" the other way round; the
# Bink library gets the other one's short name. Each locale gives Wine its code page.
utf8_locales("en_US.UTF-8", "ru_RU.UTF-8")
os.mkdir(s.path("names"))
for name in ("café ü.bik", "Вступление 1.bik"):
    shutil.copy(good[0], s.path("names/" + name))
for locale, page in (("en_US.UTF-8", "1252"), ("ru_RU.UTF-8", "1251")):
    env = dict(os.environ, LC_ALL=locale)
    folder = "Папка " + page
    got, out, err = run("-d", folder, "names\\*.bik", env=env)
    lines = err.split("\n")
    s.check(got == 0 and "names\\café ü.bik -> %s\\café ü.avi" % folder in [l.split(":")[0] for l in lines]
            and "names\\Вступление 1.bik -> %s\\Вступление 1.avi" % folder in [l.split(":")[0] for l in lines]
            and P + "2 of 2 movies converted" in lines,
            "code page %s: the wildcard finds both names, both are converted and shown in UTF-8 to a pipe" % page,
            (got, err))
    for name in ("café ü", "Вступление 1"):
        check_avi(s.path("%s/%s.avi" % (folder, name)), good, "code page %s: %s.avi" % (page, name))
    s.check(listing(folder) == sorted(["café ü.avi", "Вступление 1.avi"]), "code page %s: only the two AVI files"
            % page, listing(folder))
    got, out, err = run("-o", "names\\Вступление 1.avi", "names\\Вступление 1.bik", env=env)
    s.check(got == 0 and err.startswith("names\\Вступление 1.bik -> names\\Вступление 1.avi: 10 frames, "),
            "code page %s: -o with a Cyrillic name" % page, (got, err))
    if os.path.exists(s.path("names/Вступление 1.avi")):
        os.remove(s.path("names/Вступление 1.avi"))
    got, out, err = run("names\\Ωμέγα.bik", env=env)
    s.check(got == 1 and err == P + "names\\Ωμέγα.bik: no such file\n",
            "code page %s: a missing Greek name is shown as typed" % page, (got, err))


# ---- a console (a pseudo-terminal) against a pipe ------------------------------------------------
def run_console(args, columns=200, env=None, timeout=120):
    """(exit code, text) of LumerinConvert with a pseudo-terminal of `columns` as its streams;
    Wine 8 gives such a program a console of its own and shows it on the terminal, through
    escape sequences (left out of the text) and UTF-8."""
    pid, fd = pty.fork()
    if pid == 0:
        import fcntl, struct, termios  # noqa: E401
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        os.chdir(s.run_dir)
        os.execvpe("wine", ["wine", "LumerinConvert.exe"] + args, env or os.environ)
    raw, deadline = b"", time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 1)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # the terminal's other side closed: the program has ended
                break
            if not chunk:
                break
            raw += chunk
    else:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", raw.decode("utf-8", "replace"))


long_name = "a movie with a name longer than a narrow console.bik"
shutil.copy(good[0], s.path(long_name))
# 50 ms a frame: each line stays long enough for the terminal to be drawn with it.
western = dict(os.environ, LC_ALL="en_US.UTF-8", LQ_BINK_DECODE_MS="50")
got, shown = run_console(["-y", "-d", "console", "names\\Вступление 1.bik", "good.bik"], env=western)
pieces = [p for p in re.split(r"[\r\n]+", shown) if p.strip()]
s.check(got == 0 and "names\\Вступление 1.bik -> console\\Вступление 1.avi" in [p.split(":")[0] for p in pieces],
        "a console: a Cyrillic name is shown as it is under code page 1252", (got, pieces))
# On a console the progress is rewritten in place, each source's first line at 0 of its own frames.
s.check(any(re.match(r"^names\\Вступление 1\.bik:   0% 0/10 frames 0 frames/s\s*$", p) for p in pieces)
        and any(re.match(r"^good\.bik:   0% 0/10 frames 0 frames/s\s*$", p) for p in pieces),
        "a console: the progress in place, starting at 0 of each source's frames", pieces)
got, shown = run_console(["-y", "-d", "console", long_name], columns=40, env=western)
pieces = [p for p in re.split(r"[\r\n]+", shown) if p.strip()]
progress = [p for p in pieces if re.search(r"\d+% \d+/10 frames", p)]
s.check(got == 0 and progress and all(p.startswith("...") and len(p.rstrip()) <= 39 for p in progress),
        "a console of 40 columns: the progress line is cut to 39 characters, not wrapped", (got, pieces))

# ---- the compressor list ----------------------------------------------------------------------------
got, out, err = run("--codecs")
codes = [l.split()[0].lower() for l in out.split("\n")[1:] if l.strip()]
s.check(got == 0 and all(fcc in codes for fcc in ("dib", "mrle", "msvc", "cvid")),
        "--codecs lists full frames and Wine's mrle, msvc and cvid", out)
rows = {l.split()[0].lower(): l for l in out.split("\n")[1:] if l.strip()}
s.check(all(rows.get(fcc, "").endswith(" (refuses 24-bit frames: cannot convert)") for fcc in ("mrle", "msvc", "cvid"))
        and "refuses" not in rows.get("dib", "refuses"),
        "--codecs marks Wine's compressors, which refuse 24-bit frames, and not full frames", out)
s.finish()
