"""LumerinConvert.exe writing AVI 2.0 under Wine, with the RIFF switch lowered
(LQ_RIFF_SWITCH_BYTES) so that a small movie passes both the AVI file interface's limit and many
RIFF chunks: a whole conversion read back by ffmpeg frame for frame and sample for sample; Ctrl+C
in the middle, a frame that cannot be read, a drive's own limit on a file's size and a movie past
AVI 2.0's own limit each leave a whole AVI 2.0 file whose frame count is the one the message gives."""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from lumerin_e2e import Session  # noqa: E402
import convert_e2e as c  # noqa: E402

s = Session("convert_avi2_cli")
ctrl_event = next((a.split("=", 1)[1] for a in s.extra if a.startswith("--ctrl-event=")), None)
if ctrl_event is None:
    sys.exit("convert_avi2_cli: --ctrl-event=PATH of ctrl_event.exe is needed")
shutil.copy(os.path.join(s.args.bin, "LumerinConvert.exe"), s.run_dir)
shutil.copy(ctrl_event, s.run_dir)
os.environ["LQ_RIFF_SWITCH_BYTES"] = "65536"
P = "LumerinConvert: "
WIDTH, HEIGHT = 64, 48
FRAME = WIDTH * HEIGHT * 3


def text(b):
    return b.decode("utf-8", "replace").replace("\r\n", "\n")


def run(*args, env=None):
    proc = subprocess.run(["wine", "LumerinConvert.exe"] + list(args), cwd=s.run_dir, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=180, env=env)
    return proc.returncode, text(proc.stderr)


def check_avi2(path, movie, what, frames):
    """The file is a whole AVI 2.0 file of the movie's first `frames` frames and their sound."""
    layout = c.opendml_layout(path)
    s.check(layout["whole"] and layout["video"] == frames, what + ": a whole AVI 2.0 file of %d frames" % frames,
            layout)
    s.check(layout["riffs"] >= min(3, frames // 6 + 1), what + ": in several RIFF chunks", layout["riffs"])
    streams = c.ffprobe(path) or []
    video = next((st for st in streams if st["codec_type"] == "video"), {})
    s.check(video.get("nb_read_frames") == str(frames), what + ": ffprobe counts every frame",
            video.get("nb_read_frames"))
    decoded = c.decoded_frames(path)
    s.check(decoded == movie[1][:frames * FRAME], what + ": ffmpeg decodes the movie's frames",
            "%d bytes, want %d" % (len(decoded), frames * FRAME))
    pcm = c.extracted_pcm(path)
    share = len(movie[2]) // (len(movie[1]) // FRAME)
    s.check(pcm == movie[2][:frames * share], what + ": and their sound, sample for sample",
            "%d bytes, want %d" % (len(pcm), frames * share))


whole = c.make_movie(s, "whole.bik", WIDTH, HEIGHT, 150, (25, 1), audio_seconds=True)
code, err = run("-o", "whole.avi", "whole.bik")
s.check(code == 0, "a movie past the switch converts: exit 0", (code, err))
check_avi2(s.path("whole.avi"), whole, "whole", 150)

# -n finds the AVI 2.0 file complete.
code, err = run("-n", "-o", "whole.avi", "whole.bik")
s.check(code == 0 and "whole.bik: skipped, whole.avi already holds its 150 frames" in err,
        "-n: a complete AVI 2.0 file is skipped", (code, err))

# A frame that cannot be decoded, past the first RIFF chunk.
code, err = run("-o", "unread.avi", "whole.bik", env=dict(os.environ, LQ_BINK_FAIL_FRAME="40"))
s.check(code == 1 and err == P + "whole.bik: reading the movie failed at frame 40 of 150; the 39 frames that "
        "reached the file are kept\n", "a frame that cannot be decoded: exit 1 and the frames kept", (code, err))
check_avi2(s.path("unread.avi"), whole, "unreadable frame", 39)

long_movie = c.make_movie(s, "long.bik", WIDTH, HEIGHT, 1500, (25, 1), audio_seconds=True)

# A drive that ends every file at a size (as FAT32 does at 4 GiB), made by a file size limit on the
# process (its signal ignored, so that the write fails instead): a write failure that names the
# cause and keeps a whole shorter file.
proc = subprocess.run(["bash", "-c", "trap '' XFSZ; ulimit -f 2048; exec wine LumerinConvert.exe -o capped.avi long.bik"],
                      cwd=s.run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
err = text(proc.stderr)
said = re.search(r"^LumerinConvert: capped\.avi: writing failed after frame \d+ of 1500, the last whole frame on "
                 r"disk: (.+); the (\d+) frames that reached the file are kept$", err, re.M)
s.check(proc.returncode == 2 and said and "4 GiB" in said.group(1), "a file size limit: exit 2, its cause named",
        (proc.returncode, err))
check_avi2(s.path("capped.avi"), long_movie, "a file size limit", int(said.group(2)) if said else -1)
s.check(os.path.getsize(s.path("capped.avi")) <= 2048 * 1024, "the file stays within the limit",
        os.path.getsize(s.path("capped.avi")))

# AVI 2.0's own limit: with RIFF chunks of 16384 bytes a frame each, the super indexes' 256
# entries hold 256 frames; the frames that fit are kept whole.
code, err = run("-o", "full.avi", "long.bik", env=dict(os.environ, LQ_RIFF_SWITCH_BYTES="16384"))
said = re.search(r"^LumerinConvert: full\.avi: stopped after frame (\d+) of 1500: the AVI file would pass its size "
                 r"limit .*256 GiB as AVI 2\.0\); the part converted so far is kept$", err, re.M)
s.check(code == 2 and said, "past AVI 2.0's own limit: exit 2 and the size limit named", (code, err))
check_avi2(s.path("full.avi"), long_movie, "AVI 2.0's limit", int(said.group(1)) if said else 256)

# Ctrl+C once the file holds 40 frames; decoding is slowed so that the event arrives mid-way.
# A frame in the file: its chunk and its sound's (3528 bytes), with their headers.
proc = subprocess.run(["wine", "ctrl_event.exe", s.winpath(s.path("~stopped.avi.lumerin-part")), str(40 * (FRAME + 3544)), "60000",
                       "LumerinConvert.exe -o stopped.avi long.bik"], cwd=s.run_dir, stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE, timeout=180, env=dict(os.environ, LQ_BINK_DECODE_MS="20"))
err = text(proc.stderr)
s.check("ctrl_event: sent Ctrl+C" in err and proc.returncode == 3, "Ctrl+C: sent once the file passed 40 frames, exit 3",
        (proc.returncode, err))
said = re.search(r"^LumerinConvert: long\.bik: stopped by Ctrl\+C after frame (\d+) of 1500; stopped\.avi holds "
                 r"the frames converted so far", err, re.M)
done = int(said.group(1)) if said else 0
s.check(said and 40 <= done < 1500, "Ctrl+C: says where it stopped", err)
check_avi2(s.path("stopped.avi"), long_movie, "Ctrl+C", done)
s.check(not os.path.exists(s.path("~stopped.avi.lumerin-part")), "Ctrl+C: no temporary file is left", os.listdir(s.run_dir))
s.finish()
