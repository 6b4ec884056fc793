"""LumerinConvert onto file systems that fill up (small tmpfs mounts, made here and unmounted after):
once while the frames are written, once while the index is written at the closing, and once while
an AVI 2.0 file is written (the RIFF switch lowered to make one of a small movie). Each ends with
exit 2 and a message whose frame count is what a reader gets from the file left, a whole AVI file
judged from its bytes and decoded by ffmpeg, its frames and sound the movie's first."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from lumerin_e2e import Session, skip  # noqa: E402
import convert_e2e as c  # noqa: E402

if os.geteuid() != 0:
    skip("mounting a tmpfs needs root")

s = Session("convert_full_disk_cli")
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), s.run_dir)


def run(*args, env=None):
    proc = subprocess.run(["wine", "LumerinConvert.exe"] + list(args), cwd=s.run_dir, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=180, env=env)
    return proc.returncode, proc.stderr.decode("cp1252", "replace").replace("\r\n", "\n")


def tiny_frames(count):
    """8x8 frames, each different: many chunks for few bytes, so that the index is large."""
    return b"".join(bytes((f * 7 + i) & 0xFF for i in range(8 * 8 * 3)) for f in range(count))


cases = [
    # name, tmpfs size, movie (width, height, frames, with sound), what fails, the message's start
    ("frames", "4m", (320, 240, 40, True), "writing failed after frame (?P<named>\\d+) of 40, the last whole frame on disk"),
    ("index", "1m", (8, 8, 5000, False), "closing the file failed"),
    ("avi2", "2m", (64, 48, 400, True), "writing failed after frame (?P<named>\\d+) of 400, the last whole frame on disk"),
]
mounts = []
try:
    for name, size, (width, height, frames, sound), cause in cases:
        folder = tempfile.mkdtemp(prefix="lumerin-full.")
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder]).returncode != 0:
            os.rmdir(folder)
            skip("a tmpfs cannot be mounted here")
        mounts.append(folder)
        if sound:
            movie = c.make_movie(s, name + ".bik", width, height, frames, (25, 1), audio_seconds=True)
        else:
            pictures = tiny_frames(frames)
            movie = (c.write_movie(s, name + ".bik", width, height, (25, 1), pictures), pictures, None)
        target = os.path.join(folder, name + ".avi")
        avi2 = name == "avi2"
        code, err = run("-o", s.winpath(target), name + ".bik",
                        env=dict(os.environ, LQ_RIFF_SWITCH_BYTES="65536") if avi2 else None)
        said = re.search(r"^LumerinConvert: .*%s\.avi: %s: (?P<cause>.+); the (?P<kept>\d+) frames that reached "
                         r"the file are kept$" % (name, cause), err, re.M)
        s.check(code == 2 and said, name + ": exit 2, the cause and the frames kept", (code, err))
        if said:
            s.check("Disk full" in said.group("cause") or "space" in said.group("cause"), name + ": the system's cause",
                    said.group("cause"))
            s.check(said.groupdict().get("named") in (None, said.group("kept")),
                    name + ": a frame named is the last one on disk", said.group(0))
        layout = c.opendml_layout(target) if avi2 else c.avi_layout(target)
        s.check(layout["whole"] and (not avi2 or layout["riffs"] > 2),
                name + ": the file left is a whole AVI %s file by its bytes" % ("2.0" if avi2 else "1.0"), layout)
        kept = int(said.group("kept")) if said else -1
        s.check(0 < kept < frames and layout["video"] == kept, name + ": the message counts the frames in the file",
                (kept, layout["video"]))
        frame_size = width * height * 3
        decoded = c.decoded_frames(target)
        s.check(len(decoded) == kept * frame_size and decoded == movie[1][:len(decoded)],
                name + ": ffmpeg decodes them, the movie's first frames", "%d bytes" % len(decoded))
        if sound:
            pcm = c.extracted_pcm(target)
            share = len(movie[2]) // frames
            s.check(pcm == movie[2][:kept * share], name + ": the sound of those frames, no more, no less",
                    "%d bytes, want %d" % (len(pcm), kept * share))
        s.check(os.listdir(folder) == [name + ".avi"], name + ": no temporary file is left", os.listdir(folder))

    # -y over an earlier file on a disk that fills up: the earlier file stays as it was.
    folder = tempfile.mkdtemp(prefix="lumerin-full.")
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", folder], check=True)
    mounts.append(folder)
    c.write_movie(s, "small.bik", 8, 8, (25, 1), tiny_frames(3))
    code, err = run("-o", "small.avi", "small.bik")
    target = os.path.join(folder, "frames.avi")
    shutil.copy(s.path("small.avi"), target)
    earlier = open(target, "rb").read()
    code, err = run("-y", "-o", s.winpath(target), "frames.bik")
    s.check(code == 2 and err.rstrip().endswith("; the earlier %s is as it was, nothing of this run is kept"
                                                % s.winpath(target)), "-y on a full disk: exit 2 and what is kept", err)
    s.check(open(target, "rb").read() == earlier and os.listdir(folder) == ["frames.avi"],
            "-y on a full disk: the earlier file is as it was, nothing of the run is left", os.listdir(folder))
finally:
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    for folder in mounts:
        subprocess.run(["umount", folder])
        os.rmdir(folder)
s.finish()
