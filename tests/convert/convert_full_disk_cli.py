"""LumerinConvert onto file systems that fill up (small tmpfs mounts, made here and unmounted after):
once while the frames are written, once while the index is written at the closing. Each ends with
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


def run(*args):
    proc = subprocess.run(["wine", "LumerinConvert.exe"] + list(args), cwd=s.run_dir, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=180)
    return proc.returncode, proc.stderr.decode("cp1252", "replace").replace("\r\n", "\n")


def tiny_frames(count):
    """8x8 frames, each different: many chunks for few bytes, so that the index is large."""
    return b"".join(bytes((f * 7 + i) & 0xFF for i in range(8 * 8 * 3)) for f in range(count))


cases = [
    # name, tmpfs size, movie (width, height, frames, with sound), what fails, the message's start
    ("frames", "4m", (320, 240, 40, True), "writing frame \\d+ of 40 failed"),
    ("index", "1m", (8, 8, 5000, False), "closing the file failed"),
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
        code, err = run("-o", s.winpath(target), name + ".bik")
        said = re.search(r"^LumerinConvert: .*%s\.avi: %s: (.+); the (\d+) frames that reached the file are "
                         r"kept$" % (name, cause), err, re.M)
        s.check(code == 2 and said, name + ": exit 2, the cause and the frames kept", (code, err))
        if said:
            s.check("Disk full" in said.group(1) or "space" in said.group(1), name + ": the system's cause",
                    said.group(1))
        layout = c.avi_layout(target)
        s.check(layout["whole"], name + ": the file left is a whole AVI file by its bytes", layout)
        kept = int(said.group(2)) if said else -1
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
finally:
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    for folder in mounts:
        subprocess.run(["umount", folder])
        os.rmdir(folder)
s.finish()
