"""LumerinConvert.exe under Wine, from a run folder with the stand-in beside it: a table of command
lines with their exit codes and messages, a batch of three movies of different sizes and sound
formats checked frame for frame and sample for sample with ffmpeg, Ctrl+C in the middle of a long
movie (a console control event sent by ctrl_event.exe) and the compressor list."""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from lumerin_e2e import Session  # noqa: E402
import convert_e2e as c  # noqa: E402

s = Session("convert_cli")
ctrl_event = next((a.split("=", 1)[1] for a in s.extra if a.startswith("--ctrl-event=")), None)
if ctrl_event is None:
    sys.exit("convert_cli: --ctrl-event=PATH of ctrl_event.exe is needed")
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), s.run_dir)
shutil.copy(ctrl_event, s.run_dir)
# One server and desktop for the whole run (ended with the session's prefix), started with no
# streams of ours: a desktop started by a run would hold that run's pipes open after it ends.
subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)


def run(*args, timeout=120):
    """(exit code, stdout, stderr) of LumerinConvert started from the run folder."""
    proc = subprocess.run(["wine", "LumerinConvert.exe"] + list(args), cwd=s.run_dir, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)
    text = lambda b: b.decode("cp1252", "replace").replace("\r\n", "\n")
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
with open(s.path("exists.avi"), "wb") as f:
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
    (["-o", "exists.avi", "good.bik"], 2, P + "exists.avi: exists; -y overwrites it", "err"),
    (["-y", "-o", "good.bik", "good.bik"], 2,
     P + "good.bik: the target would be the source itself; name another with -o or -d", "err"),
    # The cause as the system gives it, and no guess of ours.
    (["-o", READ_ONLY + "\\lq.avi", "good.bik"], 2, P + READ_ONLY + "\\lq.avi: cannot be created: ", "err"),
    (["-d", READ_ONLY + "\\lq", "good.bik"], 2, P + READ_ONLY + "\\lq: cannot make the folder: ", "err"),
    # Wine's compressors take no 24-bit frames: the streams fail and nothing is left behind.
    (["-c", "cvid", "-o", "cvid.avi", "good.bik"], 2,
     P + "cvid.avi: the AVI streams cannot be made: ", "err"),
    (["-d", "dup", "good.bik", "sub\\good.bik"], 2,
     P + "dup\\good.avi: already the target of good.bik in this batch; not overwritten", "err"),
    (["-d", "mixed", "good.bik", "missing.bik", "notmovie.bik"], 1,
     P + "1 of 3 movies converted, 2 failed", "err"),
    (["-y", "-o", "exists.avi", "good.bik"], 0, "good.bik -> exists.avi: 10 frames, ", "err"),
    (["-d", "made\\deeper", "--quiet", "good.bik"], 0, None, "err"),
    (["-d", "glob", "g*.bik"], 0, "good.bik -> glob\\good.avi: 10 frames, ", "err"),
    (["-d", "glob", "nothing*.bik"], 1, P + "nothing*.bik: no file matches", "err"),
]
for args, code, line, where in cases:
    got, out, err = run(*args)
    text = out if where == "out" else err
    found = line is None or any(l.startswith(line) for l in text.split("\n"))
    s.check(got == code and found, "LumerinConvert %s: exit %d, %r" % (" ".join(args), code, line),
            "exit %d, stdout %r, stderr %r" % (got, out[-300:], err[-300:]))

s.check(not os.path.exists(s.path("notmovie.avi")) and not os.path.exists(s.path("cvid.avi"))
        and not os.path.exists(s.path("good.avi")), "failed or refused conversions leave no file behind",
        sorted(n for n in os.listdir(s.run_dir) if n.endswith(".avi")))
check_avi(s.path("exists.avi"), good, "-y over an existing target")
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
    print("skipped: -y into a read-only folder (a bind mount cannot be made here)")

# ---- a batch of three: sizes, sound formats, frame rates -----------------------------------------
batch = [
    make("small8.bik", 64, 48, 15, (15, 1), (11025, 8, 1)),
    make("odd.bik", 321, 240, 12, (30000, 1001)),
    make("stereo16.bik", 160, 120, 25, (25, 1), (22050, 16, 2)),
]
got, out, err = run("-d", "batch", "small8.bik", "odd.bik", "stereo16.bik")
lines = [l for l in err.split("\n") if l]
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
    # The conversion writes NAME.part until it ends.
    proc = subprocess.run(["wine", "ctrl_event.exe", s.winpath(target + ".part"), str(40 * frame_bytes), "60000", cmd],
                          cwd=s.run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
    err = proc.stderr.decode("cp1252", "replace").replace("\r\n", "\n")
    s.check("ctrl_event: sent Ctrl+C" in err, what + ": the event was sent once the target passed 40 frames", err)
    s.check(proc.returncode == 3, what + ": exit 3", (proc.returncode, err))
    return err


before = set(os.listdir(s.run_dir))
err = interrupted(["-o", "stopped.avi", "long.bik"], s.path("stopped.avi"), "Ctrl+C")
said = re.search(r"^LumerinConvert: long\.bik: stopped by Ctrl\+C after frame (\d+) of 2500; stopped\.avi holds "
                 r"the frames converted so far \(\d+\.\d MB\)$", err, re.M)
done = int(said.group(1)) if said else 0
s.check(said and 40 <= done < 2500, "Ctrl+C: says where it stopped, after the frames the event waited for", err)
if done:
    check_avi(s.path("stopped.avi"), long_movie, "Ctrl+C after frame %d" % done, frames=done)
new = set(os.listdir(s.run_dir)) - before
s.check(new == {"stopped.avi"}, "Ctrl+C: nothing but the AVI is left", new)
if os.path.exists(s.path("stopped.avi")):
    os.remove(s.path("stopped.avi"))

err = interrupted(["-d", "stopbatch", "long.bik", "good.bik"], s.path("stopbatch/long.avi"), "Ctrl+C in a batch")
s.check(P + "1 of 2 movies converted, 1 stopped, 1 not started" not in err and
        (P + "0 of 2 movies converted, 1 stopped, 1 not started") in err.split("\n"),
        "Ctrl+C in a batch: the next source is not started, and the summary says so", err)
stopbatch = listing("stopbatch")
s.check(stopbatch == ["long.avi"], "Ctrl+C in a batch: only the stopped AVI", stopbatch)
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
part = s.path("killed.avi.part")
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

# ---- the compressor list ----------------------------------------------------------------------------
got, out, err = run("--codecs")
codes = [l.split()[0].lower() for l in out.split("\n")[1:] if l.strip()]
s.check(got == 0 and all(fcc in codes for fcc in ("dib", "mrle", "msvc", "cvid")),
        "--codecs lists full frames and Wine's mrle, msvc and cvid", out)
s.finish()
