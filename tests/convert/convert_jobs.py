"""LumerinConvert.exe -j N under Wine, from a run folder with the stand-in beside it: rows of batches
run one after another (-j 1) and by workers (-j N), each with the same exit code, the same messages
and summary and the same files byte for byte (failing sources among good ones, two sources of one
target where the first fails, -n over a finished batch, a frame range); and a batch of six
sources done by exactly N worker processes."""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from lumerin_e2e import Session  # noqa: E402
import convert_e2e as c  # noqa: E402

s = Session("convert_jobs")
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), s.run_dir)
subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)


def run(*args, env=None):
    proc = subprocess.run(["wine", "LumerinConvert.exe"] + list(args), cwd=s.run_dir, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=180, env=env)
    return proc.returncode, proc.stderr.decode("utf-8", "replace").replace("\r\n", "\n")


def messages(err, folder):
    """The lines of a run in order of text, with its target folder, times, speeds and progress
    lines left out (they differ run to run)."""
    return sorted(re.sub(r", [0-9.]+ s, \d+ frames/s$", "", l).replace(folder + "\\", "OUT\\")
                  for l in err.split("\n") if l and not re.search(r": +\d+% \d+/\d+ frames", l))


def tree(folder):
    out = {}
    for root, _, files in os.walk(s.path(folder)):
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                out[os.path.relpath(os.path.join(root, name), s.path(folder))] = f.read()
    return out


def movie(name, w, h, frames, rate, sound):
    pictures = b"".join(c.frame_bytes(w, h, i) for i in range(frames))
    pcm = None
    if sound:
        samples = frames * sound[0] * rate[1] // rate[0]
        pcm = bytes((i * 5) & 0xFF for i in range(samples * sound[1] // 8 * sound[2]))
    c.write_movie(s, name, w, h, rate, pictures, sound, pcm)


movie("m1.bik", 64, 48, 8, (30000, 1001), (22050, 16, 2))
movie("m2.bik", 33, 7, 5, (15, 1), (11025, 8, 1))
movie("m3.bik", 16, 16, 6, (25, 2), None)
movie("m4.bik", 48, 32, 4, (25, 1), (8000, 16, 1))
movie("m5.bik", 8, 8, 9, (24, 1), None)
with open(s.path("notmovie.bik"), "wb") as f:
    f.write(b"not a movie\n" * 30)
for folder in ("a", "b", "c"):
    os.mkdir(s.path(folder))
with open(s.path("a/x.bik"), "wb") as f:
    f.write(b"not a movie either\n" * 30)
shutil.copy(s.path("m1.bik"), s.path("b/x.bik"))
shutil.copy(s.path("m2.bik"), s.path("c/x.bik"))
batch = ["m1.bik", "notmovie.bik", "m2.bik", "missing.bik", "m3.bik", "m4.bik", "m5.bik"]
P = "LumerinConvert: "

# label, arguments (the target folder is added), jobs, exit code, the summary line
rows = [
    ("failing sources among good ones", batch, 3, 1, P + "5 of 7 movies converted, 2 failed"),
    ("-n over that batch finished", ["-n"] + batch, 3, 1, P + "0 of 7 movies converted, 5 skipped, 2 failed"),
    ("two sources of one target, the first failing", ["a\\x.bik", "b\\x.bik", "c\\x.bik", "m3.bik"], 2, 2,
     P + "2 of 4 movies converted, 2 failed"),
    ("a frame range as PNG", ["--frames", "1-3", "-f", "png", "m1.bik", "m2.bik", "m4.bik", "m5.bik"], 4, 0,
     P + "4 of 4 movies converted"),
]
for label, args, jobs, code, summary in rows:
    results = {}
    for j in (1, jobs):
        got, err = run("-j", str(j), "-d", "j%d_%s" % (j, rows.index((label, args, jobs, code, summary))), *args)
        results[j] = (got, err)
        s.check(got == code and summary in err.split("\n"), "%s, -j %d: exit %d, %s" % (label, j, code, summary),
                (got, err))
    n = rows.index((label, args, jobs, code, summary))
    s.check(messages(results[1][1], "j1_%d" % n) == messages(results[jobs][1], "j%d_%d" % (jobs, n)),
            "%s: -j %d says what -j 1 says" % (label, jobs),
            (results[1][1], results[jobs][1]))
    t1, tn = tree("j1_%d" % n), tree("j%d_%d" % (jobs, n))
    s.check(t1 == tn and (t1 or code == 1), "%s: -j %d writes the same files, byte for byte, as -j 1" % (label, jobs),
            (sorted(t1), sorted(tn)))
    if n == 0:
        # The next row's -n runs over these folders.
        shutil.copytree(s.path("j1_0"), s.path("j1_1"))
        shutil.copytree(s.path("j3_0"), s.path("j3_1"))
s.check("LumerinConvert: j1_2\\x.avi: already the target of b\\x.bik in this batch; not overwritten"
        in run("-j", "1", "-y", "-d", "j1_2", "a\\x.bik", "b\\x.bik", "c\\x.bik")[1].split("\n"),
        "the source after the one that took the target is refused by name")

# Six sources, -j 2: two worker processes for the whole batch, each taking the next source.
for i in range(6):
    shutil.copy(s.path("m5.bik"), s.path("w%d.bik" % i))
proc = subprocess.Popen(["wine", "LumerinConvert.exe", "-j", "2", "-d", "w"] + ["w%d.bik" % i for i in range(6)],
                        cwd=s.run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                        env=dict(os.environ, LQ_BINK_DECODE_MS="60"))
# Processes of this run's prefix alone: other tests may run workers of their own at the same time.
prefix = ("WINEPREFIX=" + os.environ["WINEPREFIX"]).encode()


def prefix_processes(*words):
    """The process ids of this prefix whose command line holds every one of words."""
    found = set()
    for pid in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmd = f.read()
            if not all(w in cmd for w in words):
                continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                if prefix in f.read().split(b"\0"):
                    found.add(pid)
        except OSError:
            continue
    return found


workers, deadline = set(), time.monotonic() + 120
while proc.poll() is None and time.monotonic() < deadline:
    workers |= prefix_processes(b"LumerinConvert", b"--worker")
    time.sleep(0.05)
if proc.poll() is None:
    proc.kill()
out, err = proc.communicate()
err = err.decode("utf-8", "replace").replace("\r\n", "\n")
s.check(proc.returncode == 0 and P + "6 of 6 movies converted" in err.split("\n") and len(workers) == 2,
        "-j 2 on six sources: two worker processes for the batch (saw %d)" % len(workers), (proc.returncode, err))

# A batch whose workers started Wine's desktop process (explorer.exe /desktop, which holds their
# streams open while it runs) ends with its last source, though another program keeps the desktop
# open after it. First no desktop of this prefix: it closes a second after its last program.
deadline = time.monotonic() + 60
while prefix_processes(b"explorer.exe") and time.monotonic() < deadline:
    time.sleep(0.1)
s.check(not prefix_processes(b"explorer.exe"), "no desktop process runs before the batch", prefix_processes(b"explorer.exe"))
# Eight sources of 3.6 s each on two workers: the player comes long before the last one ends.
for i in range(8):
    shutil.copy(s.path("m5.bik"), s.path("d%d.bik" % i))
proc = subprocess.Popen(["wine", "LumerinConvert.exe", "-j", "2", "-d", "d"] + ["d%d.bik" % i for i in range(8)],
                        cwd=s.run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                        env=dict(os.environ, LQ_BINK_DECODE_MS="400"))
deadline = time.monotonic() + 60
while not prefix_processes(b"explorer.exe") and proc.poll() is None and time.monotonic() < deadline:
    time.sleep(0.05)
desktop = prefix_processes(b"explorer.exe")
# The player, a window on that desktop, keeps it open for as long as it runs.
player = s.start() if desktop and proc.poll() is None else None
s.check(desktop and player is not None and proc.poll() is None,
        "the batch's workers start the desktop, the player opens a window on it while the batch runs",
        (desktop, proc.poll(), player))
started = time.monotonic()
try:
    proc.wait(timeout=60)
except subprocess.TimeoutExpired:
    pass
ended = proc.poll() is not None
waited = time.monotonic() - started
if not ended:
    proc.kill()
out, err = proc.communicate()
err = err.decode("utf-8", "replace").replace("\r\n", "\n")
s.check(ended and proc.returncode == 0 and P + "8 of 8 movies converted" in err.split("\n"),
        "the batch ends with its last source while the desktop its workers started stays open (%.1f s after "
        "the player came)" % waited, (ended, proc.returncode, err))
s.finish()
