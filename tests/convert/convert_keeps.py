"""What LumerinConvert leaves on disk after each ending, judged from the files' bytes: -n keeps only an
AVI file of the movie (its size, rate, frame count and sound), an earlier target is replaced only by a
finished conversion (a frame that cannot be read leaves it as it was), the temporary file has a name
of the program's own (a user's NAME.avi.part is never touched, a leftover of the program's own name is
replaced, a link under that name is never removed through), a target held open by another program
(hold_open.exe) leaves the converted file under its temporary name and the message says where and
with how many frames, a name of 255 characters is a target like any other, and counts of one are
said in the singular."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from lumerin_e2e import Session  # noqa: E402
import convert_e2e as c  # noqa: E402

s = Session("convert_keeps")
hold_open = next((a.split("=", 1)[1] for a in s.extra if a.startswith("--hold-open=")), None)
if hold_open is None:
    sys.exit("convert_keeps: --hold-open=PATH of hold_open.exe is needed")
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), s.run_dir)
shutil.copy(hold_open, s.run_dir)
P = "LumerinConvert: "


def run(*args, env=None):
    proc = subprocess.run(["wine", "LumerinConvert.exe"] + list(args), cwd=s.run_dir, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120, env=env)
    return proc.returncode, proc.stderr.decode("utf-8", "replace").replace("\r\n", "\n")


def read(name):
    path = s.path(name)
    return open(path, "rb").read() if os.path.lexists(path) and os.path.exists(path) else None


def movie(name, width, height, frames, rate, sound=True):
    pictures = b"".join(c.frame_bytes(width, height, i) for i in range(frames))
    audio = c.pcm_bytes(frames * 22050 * rate[1] // rate[0]) if sound else None
    return c.write_movie(s, name, width, height, rate, pictures, (22050, 16, 2) if sound else None, audio)


movie("m.bik", 32, 24, 10, (10, 1))
movie("size.bik", 48, 24, 10, (10, 1))
movie("rate.bik", 32, 24, 10, (12, 1))
movie("mute.bik", 32, 24, 10, (10, 1), sound=False)
movie("one.bik", 32, 24, 1, (10, 1))

# ---- -n: only the movie, whole ------------------------------------------------------------------
for other, what in (("size.bik", "another picture size"), ("rate.bik", "another rate"),
                    ("mute.bik", "no sound")):
    target = "n_" + other[:-4] + ".avi"
    got, err = run("-o", target, other)
    s.check(got == 0, "-n: an AVI file of a movie of " + what + " is made", err)
    got, err = run("-n", "-o", target, "m.bik")
    s.check(got == 0 and ("m.bik -> %s: 10 frames, " % target) in err,
            "-n: an AVI file of the same frame count but " + what + " is converted again", err)
    got, err = run("-n", "-o", target, "m.bik")
    s.check(got == 0 and ("m.bik: skipped, %s already holds its 10 frames" % target) in err,
            "-n: then it is the movie's and kept (" + what + ")", err)

# -n over images and a WAV: each judged from its bytes.
import struct  # noqa: E402
got, err = run("-f", "png", "-o", "seqn", "m.bik")
image = s.path("seqn/m_0004.png")
with open(image, "r+b") as f:
    f.truncate(os.path.getsize(image) - 12)  # IEND lost
got, err = run("-n", "-f", "png", "-o", "seqn", "m.bik")
s.check(got == 0 and "m.bik -> seqn: 10 frames, " in err, "-n: a sequence with an image cut short is converted again",
        err)
got, err = run("-n", "-f", "png", "-o", "seqn", "m.bik")
s.check(got == 0 and "m.bik: skipped, seqn already holds its 10 frames" in err, "-n: then it is kept", err)
got, err = run("-f", "wav", "-o", "short.wav", "m.bik")
data = open(s.path("short.wav"), "rb").read()
at = data.index(b"data")
half = struct.unpack_from("<I", data, at + 4)[0] // 2 // 4 * 4
shorter = bytearray(data[:at + 8 + half])
struct.pack_into("<I", shorter, 4, len(shorter) - 8)
struct.pack_into("<I", shorter, at + 4, half)
with open(s.path("short.wav"), "wb") as f:
    f.write(shorter)
got, err = run("-n", "-f", "wav", "-o", "short.wav", "m.bik")
s.check(got == 0 and "m.bik -> short.wav: 10 frames, " in err,
        "-n: a WAV shorter than the movie's sound, its header agreeing, is converted again", err)

# -f wav writes and removes nothing but NAME.wav: a user's notes beside the movie stay.
os.mkdir(s.path("wavonly"))
shutil.copy(s.path("m.bik"), s.path("wavonly/m.bik"))
with open(s.path("wavonly/m.txt"), "wb") as f:
    f.write(b"the user's notes")
got, err = run("-f", "wav", "wavonly\\m.bik")
s.check(got == 0 and sorted(os.listdir(s.path("wavonly"))) == ["m.bik", "m.txt", "m.wav"]
        and read("wavonly/m.txt") == b"the user's notes", "-f wav: only NAME.wav is written, NAME.txt is kept",
        (err, os.listdir(s.path("wavonly"))))

# ---- an earlier target is replaced only by a finished conversion ---------------------------------
got, err = run("-o", "earlier.avi", "m.bik")
earlier = read("earlier.avi")
env = dict(os.environ, LQ_BINK_FAIL_FRAME="5")
got, err = run("-y", "-o", "earlier.avi", "m.bik", env=env)
s.check(got == 1 and err == P + "m.bik: reading the movie failed at frame 5 of 10; the earlier earlier.avi is as "
        "it was, nothing of this run is kept\n", "-y and a frame that cannot be read: exit 1 and what is kept", err)
s.check(read("earlier.avi") == earlier and not os.path.exists(c.temporary(s.path("earlier.avi"))),
        "-y and a frame that cannot be read: the earlier file is as it was, nothing of the run is left")
got, err = run("-o", "fresh.avi", "m.bik", env=env)
layout = c.avi_layout(s.path("fresh.avi"))
s.check(got == 1 and "; the 4 frames that reached the file are kept" in err and layout["whole"]
        and layout["video"] == 4, "with no earlier file, the frames before the failure are the target", (err, layout))

# The same for image sequences: a run that keeps no frame leaves the earlier sequence as it was; a
# finished one replaces it, earlier images of another digit count included.
got, err = run("-f", "png", "-o", "seqy", "m.bik")
before = {n: read("seqy/" + n) for n in os.listdir(s.path("seqy"))}
got, err = run("-y", "-f", "png", "-o", "seqy", "m.bik", env=dict(os.environ, LQ_BINK_FAIL_FRAME="1"))
s.check(got == 1 and "the earlier images of m in seqy are as they were, nothing of this run is kept" in err,
        "-y over a sequence, frame 1 unreadable: exit 1 and what is kept", err)
s.check({n: read("seqy/" + n) for n in os.listdir(s.path("seqy"))} == before,
        "the earlier images, facts file and WAV are as they were, nothing of the run is left",
        sorted(os.listdir(s.path("seqy"))))
for i in range(3):
    with open(s.path("seqy/m_%05d.png" % i), "wb") as f:
        f.write(b"an earlier, longer movie's image")
got, err = run("-y", "-f", "png", "-o", "seqy", "m.bik")
names = sorted(os.listdir(s.path("seqy")))
s.check(got == 0 and names == sorted(["m_%04d.png" % i for i in range(10)] + ["m.wav", "m.txt"]),
        "-y over a sequence, finished: the new images replace every earlier one of the name", names)

# ---- the temporary name ---------------------------------------------------------------------------
with open(s.path("own.avi.part"), "wb") as f:
    f.write(b"a browser's partial download")
for args in (["-o", "own.avi", "m.bik"], ["-y", "-o", "own.avi", "m.bik"]):
    got, err = run(*args)
    s.check(got == 0 and read("own.avi.part") == b"a browser's partial download",
            "a user's NAME.avi.part is never touched: " + " ".join(args), err)
with open(c.temporary(s.path("left.avi")), "wb") as f:
    f.write(b"RIFF left by a killed run")
got, err = run("-o", "left.avi", "m.bik")
s.check(got == 0 and c.avi_layout(s.path("left.avi"))["video"] == 10
        and not os.path.exists(c.temporary(s.path("left.avi"))), "a leftover of the program's own name is replaced",
        err)
with open(s.path("victim.txt"), "wb") as f:
    f.write(b"the user's own file")
os.symlink("victim.txt", c.temporary(s.path("linked.avi")))
got, err = run("-o", "linked.avi", "m.bik")
s.check(got == 2 and err.startswith(P + "linked.avi: cannot be created: ") and "~linked.avi.lumerin-part" in err,
        "a link under the temporary name: exit 2, the message names the temporary file", err)
s.check(read("victim.txt") == b"the user's own file" and os.path.islink(c.temporary(s.path("linked.avi")))
        and not os.path.exists(s.path("linked.avi")), "the link and the file it leads to are as they were")
longest = "n" * 251 + ".avi"
got, err = run("-o", longest, "m.bik")
s.check(got == 0 and c.avi_layout(s.path(longest))["video"] == 10, "a target name of 255 characters", err[-300:])

# ---- a target held open by another program --------------------------------------------------------
got, err = run("-o", "held.avi", "m.bik")
held_before = read("held.avi")
holder = subprocess.Popen(["wine", "hold_open.exe", "held.avi"], cwd=s.run_dir, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
s.check(holder.stdout.readline().strip() == b"held", "hold_open holds the target")
got, err = run("-y", "-o", "held.avi", "m.bik")
temporary = c.temporary(s.path("held.avi"))
layout = c.avi_layout(temporary)
s.check(got == 2 and err.startswith(P + "held.avi: cannot be replaced: ") and
        err.rstrip().endswith("it was left as it was, and the converted file is %s (10 frames)" % "~held.avi.lumerin-part"),
        "a finished conversion into a held target: exit 2, where the converted file is and its frames", err)
s.check(read("held.avi") == held_before and layout["whole"] and layout["video"] == 10,
        "the held target is as it was; the temporary file is a whole AVI file of the 10 frames", layout)
holder.stdin.close()
holder.wait(timeout=60)
got, err = run("-y", "-o", "held.avi", "m.bik")
s.check(got == 0 and not os.path.exists(temporary) and c.avi_layout(s.path("held.avi"))["video"] == 10,
        "released, the next run converts and leaves no temporary file", err)

# ---- a sequence whose move into place is refused part way --------------------------------------------
# An earlier image held open (a viewer showing it) cannot be replaced: the images before it are in
# place, the rest of the run waits beside, and the message says which is where.
got, err = run("-f", "png", "-o", "heldseq", "m.bik")
holder = subprocess.Popen(["wine", "hold_open.exe", "heldseq\\m_0002.png"], cwd=s.run_dir, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
s.check(got == 0 and holder.stdout.readline().strip() == b"held", "hold_open holds an image of the sequence", err)
got, err = run("-y", "-f", "png", "-o", "heldseq", "m.bik")
aside = s.path("heldseq/~m.lumerin-part")
s.check(got == 2 and err.startswith(P + "heldseq: cannot be put in place: ") and
        err.rstrip().endswith("2 files of this run are in heldseq, the rest of its sequence of 10 frames is in "
                              "heldseq\\~m.lumerin-part"),
        "a refused move into place: exit 2, which files are where", err)
s.check(os.path.isdir(aside) and sorted(n for n in os.listdir(aside) if n.endswith(".png")) ==
        ["m_%04d.png" % i for i in range(2, 10)],
        "the images from the refused one on wait beside", sorted(os.listdir(aside)) if os.path.isdir(aside) else None)
holder.stdin.close()
holder.wait(timeout=60)
got, err = run("-y", "-f", "png", "-o", "heldseq", "m.bik")
s.check(got == 0 and not os.path.exists(aside) and
        sorted(os.listdir(s.path("heldseq"))) == ["m.txt", "m.wav"] + ["m_%04d.png" % i for i in range(10)],
        "released, the next run puts the whole sequence in place", sorted(os.listdir(s.path("heldseq"))))

# ---- folders made, sources named twice ------------------------------------------------------------
for args, made, what in (
        (["-o", "new1\\deeper\\m.avi"], "new1/deeper/m.avi", "-o makes the missing folders of an AVI file"),
        (["-f", "wav", "-o", "new2\\deeper\\m.wav"], "new2/deeper/m.wav", "-o makes the missing folders of a WAV file"),
        (["-f", "png", "-o", "\\\\?\\" + s.winpath(s.path("new3/folder"))], "new3/folder/m_0000.png",
         "-o makes a \\\\?\\ folder")):
    got, err = run(*(args + ["m.bik"]))
    s.check(got == 0 and os.path.isfile(s.path(made)), what, err)
got, err = run("-d", "twice", "m.bik", ".\\M.BIK")
s.check(got == 0 and P + ".\\M.BIK: the same file as m.bik; converted once\n" in err and err.count(" -> ") == 1,
        "a source named twice is converted once, and the second name gets a line", err)

# ---- a -j batch killed: its processes end with it -------------------------------------------------
movie("slow1.bik", 32, 24, 400, (25, 1), sound=False)
movie("slow2.bik", 32, 24, 400, (25, 1), sound=False)
slow = dict(os.environ, LQ_BINK_DECODE_MS="50")  # 20 s a movie: the kill lands in the middle
batch = subprocess.Popen(["wine", "LumerinConvert.exe", "-j", "2", "-d", "jobs", "slow1.bik", "slow2.bik"],
                         cwd=s.run_dir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=slow)
parts = [c.temporary(s.path("jobs/slow%d.avi" % i)) for i in (1, 2)]
started = s.wait_until(lambda: all(os.path.exists(p) and os.path.getsize(p) > 10000 for p in parts), 60)
s.check(started, "-j 2: both sources convert at once", [os.path.exists(p) for p in parts])
batch.kill()
batch.wait()
sizes = []


def still():
    sizes.append([os.path.getsize(p) if os.path.exists(p) else -1 for p in parts])
    return len(sizes) >= 6 and sizes[-1] == sizes[-6]


s.check(s.wait_until(still, 30, interval=0.5), "killed, the batch's processes stop writing", sizes[-6:])
s.check(not any(os.path.exists(s.path("jobs/slow%d.avi" % i)) for i in (1, 2)),
        "and none of them goes on to finish its movie", os.listdir(s.path("jobs")))

# ---- --progress counts the bytes of images ---------------------------------------------------------
proc = subprocess.run(["wine", "LumerinConvert.exe", "-f", "png", "--progress", "-", "-o", "counted", "m.bik"],
                      cwd=s.run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
blocks = proc.stdout.decode().replace("\r\n", "\n").split("progress=")
last = dict(line.split("=", 1) for line in blocks[-2].strip().split("\n") if "=" in line) if len(blocks) > 1 else {}
on_disk = sum(os.path.getsize(os.path.join(s.path("counted"), n)) for n in os.listdir(s.path("counted")))
s.check(proc.returncode == 0 and last.get("out_bytes") == str(on_disk),
        "--progress: out_bytes of an image sequence counts its files", (last, on_disk))

# ---- counts of one -------------------------------------------------------------------------------
got, err = run("-o", "one.avi", "one.bik")
s.check(got == 0 and "one.bik -> one.avi: 1 frame, " in err, "one frame in the singular", err)
s.finish()
